/*
 * Gives libzip one or more files as a single seekable source and reads archive entries from it. A
 * ZipByteSource wraps the libzip source until ZipArchive::open takes it over; the archive then
 * hands out an entry reader per opened entry. Plain stored or deflated entries are fetched raw
 * through libzip and decoded by an EntryDecoder borrowed from a pool, while the rest are decoded
 * by libzip. Ownership moves along this chain, and each handle is nulled when it is passed on, so
 * that it is freed once.
 */
#include "platform/zip_archive.h"

#include "platform/file_copy.h"
#include "platform/inflate.h"
#include "platform/zip_directory.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>
#include <utility>

namespace launcher::platform {

namespace {

// Reads smaller than this are served from one read-ahead of this size: the inflater asks for a few
// KiB at a time.
constexpr std::size_t READ_AHEAD_BYTES = 256u * 1024u;

// The text can belong to the error object, so it is copied before the object is finished. The
// caller must not finish the error again.
std::string error_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

// Several files seen as one run of bytes; libzip reads it through the callback below.
struct PartsSource {
    // Members are set up in the order of their declaration: reader comes before size, so the size
    // is asked of the reader already moved into place.
    explicit PartsSource(PartsReader r) : reader(std::move(r)), size(reader.size()) {}
    PartsReader reader;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    // Shared with the ZipByteSource and set right after construction; reads depend on it being
    // there.
    std::shared_ptr<ZipReadLog> log;
    zip_error_t error{};
    std::unique_ptr<char[]> ahead = std::make_unique<char[]>(READ_AHEAD_BYTES);
    // The buffer holds the bytes from ahead_start up to, but not including, ahead_start +
    // ahead_length. A length of 0 means that it holds nothing.
    std::uint64_t ahead_start = 0;
    std::size_t ahead_length = 0;

    // Exactly `length` bytes from `offset` (which the caller keeps inside the whole); false on a
    // file error, which is set as the source's error.
    bool read_exact(char* out, std::uint64_t offset, std::size_t length) {
        if (reader.read_exact(offset, std::span<char>(out, length))) return true;
        if (reader.file_error()) log->note_error(*reader.file_error());
        zip_error_set(&error, ZIP_ER_READ, 0);
        return false;
    }

    // Serves libzip's read at the current position: the number of bytes delivered, 0 at the end,
    // or -1 with the error set. A request that runs past the end is shortened to what is left.
    zip_int64_t read(char* out, zip_uint64_t asked) {
        if (position >= size) return 0;
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(asked, size - position));
        // The range noted is the one libzip asked for, not the wider one that a read-ahead may
        // fetch below.
        reader.note_range(position, length);
        for (std::size_t file : reader.take_files_read())
            log->note_read(file);

        // Large reads go straight to the caller's memory and leave the read-ahead as it was, still
        // valid for later small reads.
        if (length >= READ_AHEAD_BYTES) {
            if (!read_exact(out, position, length)) return -1;
        } else {
            std::size_t done = 0;
            // A read may straddle the buffer's end. With 0 to 256 KiB buffered, 8 KiB asked at 250
            // KiB copies 6 KiB, refills from 256 KiB and copies the last 2 KiB.
            while (done < length) {
                const std::uint64_t at = position + done;
                if (at < ahead_start || at >= ahead_start + ahead_length) {
                    const std::size_t fill =
                        static_cast<std::size_t>(std::min<std::uint64_t>(READ_AHEAD_BYTES, size - at));
                    // Emptied before the fill, so a failed read that has overwritten part of the
                    // buffer cannot pass for good data later.
                    ahead_length = 0;
                    if (!read_exact(ahead.get(), at, fill)) return -1;
                    ahead_start = at;
                    ahead_length = fill;
                }
                const std::size_t from = static_cast<std::size_t>(at - ahead_start);
                const std::size_t n = std::min(length - done, ahead_length - from);
                std::memcpy(out + done, ahead.get() + from, n);
                done += n;
            }
        }
        // Reached only on success; a failed read leaves the position where it was.
        position += length;
        return static_cast<zip_int64_t>(length);
    }
};

// Answers libzip's commands for a PartsSource, which arrives as the user pointer. Failures return
// -1 and leave their reason in the source's error, which libzip then fetches with
// ZIP_SOURCE_ERROR.
zip_int64_t parts_source_callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* src = static_cast<PartsSource*>(user);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Only the position starts over; the read-ahead is tied to absolute offsets and stays
        // usable.
        src->position = 0;
        return 0;
    case ZIP_SOURCE_READ:
        return src->read(static_cast<char*>(data), length);
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = src->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&src->error, data, length);
    // Once the source has been handed to libzip, this is where it is deleted; nothing may use it
    // afterwards.
    case ZIP_SOURCE_FREE:
        zip_error_fini(&src->error);
        delete src;
        return 0;
    case ZIP_SOURCE_SEEK: {
        // The helper handles offsets from the start, the current position or the end, and refuses
        // a target outside the data with the error set.
        const zip_int64_t to =
            zip_source_seek_compute_offset(src->position, src->size, data, length, &src->error);
        if (to < 0) return -1;
        src->position = static_cast<std::uint64_t>(to);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(src->position);
    case ZIP_SOURCE_SUPPORTS:
        // Seek and tell must be listed: a zip's directory lies at its end, so libzip has to jump
        // about in the source. The -1 ends the argument list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

// Decoders kept for reuse between entries. The archive and its readers share the pool; it grows to
// as many decoders as were in use at once.
struct DecoderPool {
    std::vector<std::unique_ptr<EntryDecoder>> spare;

    std::unique_ptr<EntryDecoder> take() {
        if (spare.empty()) return std::make_unique<EntryDecoder>();
        auto decoder = std::move(spare.back());
        spare.pop_back();
        return decoder;
    }
};

// Returns the indexes of the files read since the last call, in ascending order, and clears their
// marks.
std::vector<std::size_t> ZipReadLog::take_files_read() {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < read_.size(); ++i) {
        if (read_[i]) out.push_back(i);
        read_[i] = false;
    }
    return out;
}

Result<ZipByteSource> ZipByteSource::open_file(const std::filesystem::path& path) {
    return open_parts({path});
}

Result<ZipByteSource> ZipByteSource::open_parts(const std::vector<std::filesystem::path>& paths) {
    auto reader = PartsReader::open(paths);
    if (!reader) return fail<ZipByteSource>(reader.error());
    auto src = std::make_unique<PartsSource>(std::move(*reader));
    src->log = std::make_shared<ZipReadLog>(paths.size());
    zip_error_init(&src->error);
    // Our own share of the log, taken while src can still be reached; it goes into the returned
    // object.
    std::shared_ptr<ZipReadLog> log = src->log;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&parts_source_callback, src.get(), &error);
    // On failure src still belongs to the unique_ptr, which deletes it; only its libzip error has
    // to be finished by hand.
    if (!source) {
        zip_error_fini(&src->error);
        return fail<ZipByteSource>(error_text(&error));
    }
    zip_error_fini(&error);
    src.release(); // freed by ZIP_SOURCE_FREE
    return ZipByteSource(source, std::move(log));
}

ZipByteSource::ZipByteSource(ZipByteSource&& other) noexcept
    : source_(std::exchange(other.source_, nullptr)), log_(std::move(other.log_)) {}
// Swaps, so the source held before is freed when the other object is destroyed.
ZipByteSource& ZipByteSource::operator=(ZipByteSource&& other) noexcept {
    std::swap(source_, other.source_);
    std::swap(log_, other.log_);
    return *this;
}
ZipByteSource::~ZipByteSource() {
    if (source_) zip_source_free(source_);
}

ZipEntryReader::ZipEntryReader(zip_file* file, std::uint64_t declared) : file_(file), left_(declared) {}

// Reads through the pooled decoder if the entry has one, else through libzip with the declared
// size enforced here.
Result<std::size_t> ZipEntryReader::read(std::span<char> out) {
    if (decoder_) return decoder_->read(out);
    // Asking for one byte more than may come is how a lying entry is caught at its declared end.
    const std::size_t want = left_ < out.size() ? static_cast<std::size_t>(left_) + 1 : out.size();
    zip_int64_t n = zip_fread(file_, out.data(), want);
    if (n < 0) return fail<std::size_t>(zip_file_strerror(file_));
    if (static_cast<std::uint64_t>(n) > left_)
        return fail<std::size_t>("Entry is larger than its declared size");
    left_ -= static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
}

// The reader moved from keeps neither file nor decoder, so its destructor closes and returns
// nothing.
ZipEntryReader::ZipEntryReader(ZipEntryReader&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), left_(other.left_), decoder_(std::move(other.decoder_)),
      pool_(std::move(other.pool_)) {}
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&& other) noexcept {
    std::swap(file_, other.file_);
    std::swap(left_, other.left_);
    std::swap(decoder_, other.decoder_);
    std::swap(pool_, other.pool_);
    return *this;
}
ZipEntryReader::~ZipEntryReader() {
    if (file_) zip_fclose(file_);
    // The decoder goes back after its file was closed, so whoever takes it next must call start()
    // before reading, as open_entry does.
    if (decoder_ && pool_) pool_->spare.push_back(std::move(decoder_));
}

// Takes the source by value: on failure its destructor frees it, on success the archive does.
Result<ZipArchive> ZipArchive::open(ZipByteSource source) {
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(source.source_, ZIP_RDONLY, &error);
    if (!archive) return fail<ZipArchive>(error_text(&error)); // the source is still ours and freed
    zip_error_fini(&error);
    source.source_ = nullptr; // the archive owns it now
    return ZipArchive(archive);
}

Result<ZipArchive> ZipArchive::open_file(const std::filesystem::path& path) {
    auto source = ZipByteSource::open_file(path);
    if (!source) return fail<ZipArchive>(source.error());
    return open(std::move(*source));
}

// libzip reports a missing archive as -1, which counts as no entries.
std::uint64_t ZipArchive::entry_count() const {
    zip_int64_t n = zip_get_num_entries(archive_, 0);
    return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

std::optional<std::string> ZipArchive::entry_name(std::uint64_t index) const {
    const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_GUESS);
    if (!name) return std::nullopt;
    return std::string(name);
}

Result<std::uint64_t> ZipArchive::entry_size(std::uint64_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, index, 0, &st) != 0) return fail<std::uint64_t>(zip_strerror(archive_));
    if (!(st.valid & ZIP_STAT_SIZE)) return fail<std::uint64_t>("entry size unknown");
    return static_cast<std::uint64_t>(st.size);
}

Result<std::uint64_t> ZipArchive::find_entry(const std::string& name) const {
    // The same name flag as in entry_name, so a name obtained there is looked up under the same
    // encoding rule.
    zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0) return fail<std::uint64_t>(zip_strerror(archive_));
    return static_cast<std::uint64_t>(index);
}

// Chooses who decodes the entry, then ties the file handle, and the decoder if there is one, to
// the reader returned.
Result<ZipEntryReader> ZipArchive::open_entry(std::uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, index, 0, &st) != 0) return fail<ZipEntryReader>(zip_strerror(archive_));
    // The decoder is given the method, size and CRC, and must know that nothing is encrypted. If
    // one of these fields is missing, libzip decodes the entry.
    constexpr zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
    if ((st.valid & ZIP_STAT_SIZE) == 0) return fail<ZipEntryReader>("entry size unknown");
    const bool ours = (st.valid & needed) == needed && st.encryption_method == ZIP_EM_NONE &&
                      (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE);
    // Other methods and encrypted entries are libzip's to decode (or to refuse).
    zip_file_t* file = zip_fopen_index(archive_, index, ours ? ZIP_FL_COMPRESSED : 0);
    if (!file) return fail<ZipEntryReader>(zip_strerror(archive_));
    // From here the reader owns the file and closes it however this function ends.
    ZipEntryReader reader(file, st.size);
    if (ours) {
        reader.pool_ = decoders_;
        reader.decoder_ = decoders_->take();
        const EntryFacts facts{st.comp_method == ZIP_CM_DEFLATE ? EntryCompression::Deflated
                                                                : EntryCompression::Stored,
                               st.size, st.crc};
        // The callback captures the file handle itself, not the reader, so it still works after
        // the reader is moved to the caller.
        reader.decoder_->start(facts, [file](std::span<char> raw) -> Result<std::size_t> {
            const zip_int64_t n = zip_fread(file, raw.data(), raw.size());
            if (n < 0) return fail<std::size_t>(zip_file_strerror(file));
            return static_cast<std::size_t>(n);
        });
    }
    return reader;
}

ZipArchive::ZipArchive(zip* archive) : archive_(archive), decoders_(std::make_shared<DecoderPool>()) {}
ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)), decoders_(std::move(other.decoders_)) {}
ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
    std::swap(archive_, other.archive_);
    std::swap(decoders_, other.decoders_);
    return *this;
}
ZipArchive::~ZipArchive() {
    // Closes without writing anything back and also releases the source the archive took over.
    if (archive_) zip_discard(archive_);
}

} // namespace launcher::platform
