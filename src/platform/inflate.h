#pragma once
// Decoding one ZIP entry from its raw (still compressed) bytes: stored entries pass through,
// deflated ones go through the fastest inflater the build has. Either way the bytes are checked
// against the CRC-32 and the uncompressed size the archive declares, and an entry that yields one
// byte more than it declares stops there as damaged.
#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace launcher::platform {

enum class InflateLibrary {
    Isal, // streaming, about twice zlib's speed; not in every build
    Zlib,
};

// The fastest library of this build.
InflateLibrary fastest_inflate_library();
bool inflate_library_built(InflateLibrary library);

// The ZIP CRC-32 of `data` continued from `crc` (0 to start), on the fastest path of this build
// (ISA-L's folding CRC where the build has it, zlib's otherwise).
std::uint32_t crc32_update(std::uint32_t crc, std::span<const char> data);

enum class EntryCompression { Stored, Deflated };

struct EntryFacts {
    EntryCompression compression = EntryCompression::Stored;
    std::uint64_t declared_size = 0;
    std::uint32_t crc = 0;
};

// Fills the span with the entry's next raw bytes; 0 at their end.
using RawEntryRead = std::function<Result<std::size_t>(std::span<char>)>;

// Reused entry after entry (it owns the inflater's state and an input buffer); not shared between
// threads.
class EntryDecoder {
  public:
    explicit EntryDecoder(InflateLibrary library = fastest_inflate_library());
    EntryDecoder(EntryDecoder&&) noexcept;
    EntryDecoder& operator=(EntryDecoder&&) noexcept;
    ~EntryDecoder();

    void start(const EntryFacts& facts, RawEntryRead raw);
    // Up to out.size() bytes of the entry; 0 once all came and matched. Damaged data, a CRC
    // mismatch, more or fewer bytes than declared and a failed raw read are errors.
    Result<std::size_t> read(std::span<char> out);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace launcher::platform
