#include "platform/inflate.h"

#include "platform/inflate_backend.h"

#include <optional>
#include <string>
#include <utility>

namespace launcher::platform {

namespace {

// Raw bytes are pulled in pieces of this size: large enough that each pull is one read of the
// archive's files, small enough to stay in the cache beside the inflater's window.
constexpr std::size_t RAW_BUFFER_BYTES = 256u * 1024u;

constexpr std::string_view DAMAGED = "Compressed data invalid";
constexpr std::string_view CRC_MISMATCH = "CRC error";
constexpr std::string_view TOO_LARGE = "Entry is larger than its declared size";
constexpr std::string_view TOO_SMALL = "Entry is smaller than its declared size";

std::unique_ptr<RawInflater> make_inflater(InflateLibrary library) {
#ifdef ORVEL_HAVE_ISAL
    if (library == InflateLibrary::Isal) return make_isal_inflater();
#else
    (void)library;
#endif
    return make_zlib_inflater();
}

} // namespace

InflateLibrary fastest_inflate_library() {
#ifdef ORVEL_HAVE_ISAL
    return InflateLibrary::Isal;
#else
    return InflateLibrary::Zlib;
#endif
}

bool inflate_library_built(InflateLibrary library) {
    return library == InflateLibrary::Zlib || fastest_inflate_library() == InflateLibrary::Isal;
}

std::uint32_t crc32_update(std::uint32_t crc, std::span<const char> data) {
    // The inflaters' own CRC of stored bytes is the fastest this build has. Their crc_of keeps no
    // state, so one serves every thread. Not thread_local: in the static Windows build a thread-local
    // object with a destructor crashes the thread that used it as that thread ends.
    static const std::unique_ptr<RawInflater> inflater = make_inflater(fastest_inflate_library());
    return inflater->crc_of(crc, data);
}

struct EntryDecoder::State {
    std::unique_ptr<RawInflater> inflater;
    std::unique_ptr<char[]> raw_buffer = std::make_unique<char[]>(RAW_BUFFER_BYTES);
    std::span<const char> pending; // raw bytes pulled but not yet inflated
    EntryFacts facts;
    RawEntryRead raw;
    std::uint64_t produced = 0;
    std::uint32_t stored_crc = 0;
    bool raw_ended = false;
    bool finishing = false; // the stream ended; the next read checks the whole entry
    bool done = false;
    std::optional<std::string> error; // once set, every later read repeats it

    Result<std::size_t> failed(std::string_view text) {
        error = std::string(text);
        return fail<std::size_t>(*error);
    }

    // The entry's last byte came: it must be the declared last byte and the CRC must match.
    Result<std::size_t> finish(std::uint32_t crc) {
        if (produced < facts.declared_size) return failed(TOO_SMALL);
        if (crc != facts.crc) return failed(CRC_MISMATCH);
        done = true;
        return std::size_t{0};
    }

    Result<std::size_t> read_stored(std::span<char> out) {
        auto n = raw(out);
        if (!n) return failed(n.error());
        if (*n == 0) return finish(stored_crc);
        produced += *n;
        if (produced > facts.declared_size) return failed(TOO_LARGE);
        stored_crc = inflater->crc_of(stored_crc, out.first(*n));
        return *n;
    }

    Result<std::size_t> read_deflated(std::span<char> out) {
        for (;;) {
            if (pending.empty() && !raw_ended) {
                auto n = raw(std::span<char>(raw_buffer.get(), RAW_BUFFER_BYTES));
                if (!n) return failed(n.error());
                raw_ended = *n == 0;
                pending = std::span<const char>(raw_buffer.get(), *n);
            }
            const InflateStep step = inflater->run(pending, out);
            pending = pending.subspan(step.consumed);
            produced += step.produced;
            if (step.damaged) return failed(DAMAGED);
            if (produced > facts.declared_size) return failed(TOO_LARGE);
            if (step.finished) {
                if (step.produced == 0) return finish(inflater->crc());
                finishing = true;
                return step.produced;
            }
            if (step.produced > 0) return step.produced;
            // No progress with room to write: the stream wants bytes the entry does not have.
            if (step.consumed == 0 && (raw_ended || !pending.empty())) return failed(DAMAGED);
        }
    }
};

EntryDecoder::EntryDecoder(InflateLibrary library) : state_(std::make_unique<State>()) {
    state_->inflater = make_inflater(library);
}
EntryDecoder::EntryDecoder(EntryDecoder&&) noexcept = default;
EntryDecoder& EntryDecoder::operator=(EntryDecoder&&) noexcept = default;
EntryDecoder::~EntryDecoder() = default;

void EntryDecoder::start(const EntryFacts& facts, RawEntryRead raw) {
    State& s = *state_;
    s.facts = facts;
    s.raw = std::move(raw);
    s.pending = {};
    s.produced = 0;
    s.stored_crc = 0;
    s.raw_ended = false;
    s.done = false;
    s.finishing = false;
    s.error.reset();
    s.inflater->reset();
}

Result<std::size_t> EntryDecoder::read(std::span<char> out) {
    State& s = *state_;
    if (s.error) return fail<std::size_t>(*s.error);
    if (s.done || out.empty()) return std::size_t{0};
    if (s.finishing) return s.finish(s.inflater->crc());
    // One byte more than may come is how an entry that lies about its size is caught at its end.
    const std::uint64_t left = s.facts.declared_size - s.produced;
    if (left < out.size()) out = out.first(static_cast<std::size_t>(left) + 1);
    return s.facts.compression == EntryCompression::Stored ? s.read_stored(out) : s.read_deflated(out);
}

} // namespace launcher::platform
