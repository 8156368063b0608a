/*
 * Locates and decodes a ZIP central directory through a read function supplied by the caller. The
 * search starts in the archive's tail with the end record, whose values give way to those of the
 * ZIP64 record when a locator precedes it. The directory's bytes are then cut from the tail or
 * fetched with one more read, and parsed record by record. Finding an entry's data is a separate,
 * later step, since it needs the entry's local header.
 */
#include "gamedata/zip_directory.h"

#include "platform/utf8.h"

#include <algorithm>
#include <cstring>

namespace launcher {

namespace {

constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t DIRECTORY_SIGNATURE = 0x02014b50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::uint64_t END_BYTES = 22;
constexpr std::uint64_t ZIP64_LOCATOR_BYTES = 20;
constexpr std::uint64_t ZIP64_END_BYTES = 56;
constexpr std::uint64_t DIRECTORY_RECORD_BYTES = 46;
constexpr std::uint64_t MAX_COMMENT = 65535;
constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr std::uint16_t UTF8_FLAG = 1u << 11;

// Reads a little-endian number from its highest byte down, whatever the machine's byte order: the
// bytes 50 4b 05 06 give 0x06054b50. The caller must have checked that `at + width` lies within
// `bytes`.
std::uint64_t le(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = width; i-- > 0;)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}
std::uint16_t le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(le(b, at, 2));
}
std::uint32_t le32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(le(b, at, 4));
}
std::uint64_t le64(std::string_view b, std::size_t at) {
    return le(b, at, 8);
}

// The upper half of code page 437, which ZIP names without the UTF-8 flag are written in.
constexpr char16_t CP437_HIGH[] = u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
                                  u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

// As the extraction's reader names entries: UTF-8 when flagged or already valid, CP437 otherwise.
std::string entry_name(std::string_view raw, std::uint16_t flags) {
    // A lossy conversion that changes nothing shows that the bytes were valid UTF-8 already.
    if ((flags & UTF8_FLAG) || platform::utf8_lossy(raw) == raw) return std::string(raw);
    std::string out;
    for (unsigned char c : raw) {
        const char32_t cp = c < 0x80 ? c : CP437_HIGH[c - 0x80];
        // Encodes the code point by hand. Byte 0x81 is ü, U+00FC, and becomes C3 BC; the table's
        // values fit in 16 bits, so three bytes are the longest form needed.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Fills the fields the 32-bit record marks as 0xFFFFFFFF from the ZIP64 extra field, in its order.
bool apply_zip64_extra(std::string_view extra, DirectoryEntry& e, bool size64, bool compressed64,
                       bool offset64) {
    // The extra field is a chain of blocks, each with a 2-byte id, a 2-byte length and its data;
    // blocks with other ids are stepped over.
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint16_t id = le16(extra, at);
        const std::uint16_t length = le16(extra, at + 2);
        if (at + 4 + length > extra.size()) return false;
        if (id == ZIP64_EXTRA_ID) {
            std::size_t field = at + 4;
            const std::size_t end = field + length;
            for (auto [wanted, value] :
                 {std::pair{size64, &e.size}, std::pair{compressed64, &e.compressed_size},
                  std::pair{offset64, &e.local_header_offset}}) {
                // A value that was not marked takes no room in the block: with only the size and
                // the offset marked, the offset is at byte 8, not 16.
                if (!wanted) continue;
                if (field + 8 > end) return false;
                *value = le64(extra, field);
                field += 8;
            }
            return true;
        }
        at += 4 + length;
    }
    // Having no ZIP64 block is fine only if no field was waiting for a value from it.
    return !(size64 || compressed64 || offset64);
}

Result<std::vector<DirectoryEntry>> parse_records(std::string_view bytes, std::uint64_t count) {
    std::vector<DirectoryEntry> entries;
    // The count comes from the archive, so the reservation is bounded by what the bytes can hold:
    // 920 bytes have room for at most 20 records of 46.
    entries.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() / DIRECTORY_RECORD_BYTES)));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // The fixed part must fit before its fields are read, as the readers below do no bounds
        // checks.
        if (at + DIRECTORY_RECORD_BYTES > bytes.size() || le32(bytes, at) != DIRECTORY_SIGNATURE)
            return fail<std::vector<DirectoryEntry>>("damaged central directory");
        DirectoryEntry e;
        e.flags = le16(bytes, at + 8);
        e.method = le16(bytes, at + 10);
        e.crc = le32(bytes, at + 16);
        e.compressed_size = le32(bytes, at + 20);
        e.size = le32(bytes, at + 24);
        e.name_length = le16(bytes, at + 28);
        const std::size_t name_length = e.name_length;
        e.extra_length = le16(bytes, at + 30);
        const std::size_t comment_length = le16(bytes, at + 32);
        e.local_header_offset = le32(bytes, at + 42);
        const std::size_t name_at = at + DIRECTORY_RECORD_BYTES;
        // Name, extra field and comment follow the fixed part: lengths 10, 20 and 0 put the next
        // record 76 bytes after this one.
        const std::size_t next = name_at + name_length + e.extra_length + comment_length;
        if (next > bytes.size()) return fail<std::vector<DirectoryEntry>>("damaged central directory");
        e.name = entry_name(bytes.substr(name_at, name_length), e.flags);
        if (!apply_zip64_extra(bytes.substr(name_at + name_length, e.extra_length), e, e.size == 0xFFFFFFFFu,
                               e.compressed_size == 0xFFFFFFFFu, e.local_header_offset == 0xFFFFFFFFu))
            return fail<std::vector<DirectoryEntry>>("damaged ZIP64 extra field");
        entries.push_back(std::move(e));
        at = next;
    }
    return entries;
}

} // namespace

Result<CentralDirectory> read_central_directory(std::uint64_t archive_size, const ArchiveRead& read) {
    using R = Result<CentralDirectory>;
    // Also keeps `tail_length - END_BYTES` below from wrapping around.
    if (archive_size < END_BYTES) return fail<CentralDirectory>("no end of central directory record");
    // The end record and the ZIP64 locator just before it; only when the archive has a comment are
    // the 64 KiB it may take read as well.
    std::uint64_t tail_start = 0;
    Result<std::string> tail = std::string();
    std::optional<std::size_t> end_at;
    // The two spans are 42 and 65577 bytes; the second is tried only if the first holds no end
    // record.
    for (const std::uint64_t span :
         {END_BYTES + ZIP64_LOCATOR_BYTES, END_BYTES + MAX_COMMENT + ZIP64_LOCATOR_BYTES}) {
        const std::uint64_t tail_length = std::min(archive_size, span);
        tail_start = archive_size - tail_length;
        tail = read(tail_start, tail_length);
        if (!tail) return fail<CentralDirectory>(tail.error());
        // Searches backwards from the last place where a whole record fits, which is position 20
        // in a tail of 42 bytes.
        for (std::size_t at = static_cast<std::size_t>(tail_length - END_BYTES) + 1; at-- > 0;) {
            // The signature may also occur by chance, so the comment length stored at byte 20 must
            // fit in the tail as well.
            if (le32(*tail, at) == END_SIGNATURE && at + END_BYTES + le16(*tail, at + 20) <= tail->size()) {
                end_at = at;
                break;
            }
        }
        // A tail that was already the whole archive would only be read again.
        if (end_at || tail_length == archive_size) break;
    }
    if (!end_at) return fail<CentralDirectory>("no end of central directory record");
    CentralDirectory dir;
    std::uint64_t count = le16(*tail, *end_at + 10);
    dir.size = le32(*tail, *end_at + 12);
    dir.offset = le32(*tail, *end_at + 16);
    // The locator ends where the end record starts. The first test keeps the subtraction from
    // wrapping when fewer than 20 bytes come before it.
    if (*end_at >= ZIP64_LOCATOR_BYTES &&
        le32(*tail, *end_at - ZIP64_LOCATOR_BYTES) == ZIP64_LOCATOR_SIGNATURE) {
        const std::uint64_t zip64_end = le64(*tail, *end_at - ZIP64_LOCATOR_BYTES + 8);
        if (zip64_end + ZIP64_END_BYTES > archive_size)
            return fail<CentralDirectory>("damaged ZIP64 end record");
        auto record = read(zip64_end, ZIP64_END_BYTES);
        if (!record) return fail<CentralDirectory>(record.error());
        if (le32(*record, 0) != ZIP64_END_SIGNATURE)
            return fail<CentralDirectory>("damaged ZIP64 end record");
        // The 64-bit values replace all three from the end record, whose narrower fields cannot
        // hold large ones.
        count = le64(*record, 32);
        dir.size = le64(*record, 40);
        dir.offset = le64(*record, 48);
    }
    // Compared by subtraction, because `offset + size` could overflow for damaged values.
    if (dir.offset > archive_size || dir.size > archive_size - dir.offset)
        return fail<CentralDirectory>("central directory outside the archive");
    std::string bytes;
    // A directory that starts inside the tail is in memory already, which saves a read.
    if (dir.offset >= tail_start) {
        bytes = tail->substr(static_cast<std::size_t>(dir.offset - tail_start),
                             static_cast<std::size_t>(dir.size));
    } else {
        auto fetched = read(dir.offset, dir.size);
        if (!fetched) return fail<CentralDirectory>(fetched.error());
        bytes = std::move(*fetched);
    }
    auto entries = parse_records(bytes, count);
    if (!entries) return fail<CentralDirectory>(entries.error());
    dir.entries = std::move(*entries);
    return R(std::move(dir));
}

std::optional<std::uint64_t> entry_data_offset(const DirectoryEntry& entry, std::string_view local_header) {
    if (local_header.size() < LOCAL_HEADER_BYTES || le32(local_header, 0) != LOCAL_SIGNATURE)
        return std::nullopt;
    // Both lengths come from the local header, since its extra field may differ from the
    // directory's: a header at 1000 with a name of 12 and an extra field of 20 puts the data at
    // 1062.
    return entry.local_header_offset + LOCAL_HEADER_BYTES + le16(local_header, 26) + le16(local_header, 28);
}

} // namespace launcher
