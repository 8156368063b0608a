#include "platform/zip_directory.h"

#include "platform/file_copy.h"
#include "platform/inflate.h"
#include "platform/utf8.h"

#include <algorithm>
#include <cstring>

namespace launcher::platform {

namespace {

constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::size_t END_SIZE = 22, LOCATOR_SIZE = 20, ZIP64_END_SIZE = 56, CENTRAL_SIZE = 46,
                      LOCAL_SIZE = 30;
constexpr std::size_t MAX_COMMENT = 0xffff;
constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
constexpr std::uint16_t UTF8_FLAG = 1u << 11;
// An entry's local header and, for most game files, all of its data in one read.
constexpr std::size_t HEAD_BYTES = 64u * 1024u;
// What the first read takes beyond the fixed header and the data for the name and extra field,
// which only the local header tells: enough for real names, and a longer one costs one more read,
// not the next entries' bytes read along for every small entry.
constexpr std::size_t HEAD_SLACK = 1024;
// The extraction reads the directory from the disk through a window of this size; the named reader
// takes it whole up to this much, since its reads may be ranged requests (one record is at most
// 46 + 3 × 65,535 bytes, less than either).
constexpr std::size_t TABLE_WINDOW = 256u * 1024u;
constexpr std::size_t NAMED_WINDOW = 32u * 1024u * 1024u;

// Little-endian whatever the host's order and at any alignment: the bytes 34 12 give 0x1234. Going
// through unsigned char keeps bytes from 0x80 up from being sign-extended where char is signed.
std::uint16_t u16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
std::uint32_t u32(const char* p) {
    // The cast comes before the shift because a 16-bit value promotes to int, and shifting its top
    // bit up by 16 would not fit a signed int.
    return u16(p) | (static_cast<std::uint32_t>(u16(p + 2)) << 16);
}
std::uint64_t u64(const char* p) {
    return u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
}

// Exactly out.size() bytes of the archive from `offset`, or the source's own error text.
using ReadAt = std::function<Result<Done>(std::uint64_t offset, std::span<char> out)>;

// Where the directory is and how many entries it holds, from the end records.
struct DirectoryPlace {
    std::uint64_t offset = 0, size = 0, entries = 0;
};

Result<DirectoryPlace> find_directory(std::uint64_t total, const ReadAt& read) {
    constexpr const char* NO_END = "no end of central directory record";
    if (total < END_SIZE) return fail<DirectoryPlace>(NO_END);
    // The end record and the ZIP64 locator just before it; only when the archive has a comment are
    // the 64 KiB it may take read as well.
    std::vector<char> tail;
    std::uint64_t tail_start = 0;
    std::optional<std::size_t> end;
    for (const std::size_t span : {END_SIZE + LOCATOR_SIZE, END_SIZE + MAX_COMMENT + LOCATOR_SIZE}) {
        const auto tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(total, span));
        tail.resize(tail_size);
        tail_start = total - tail_size;
        if (auto got = read(tail_start, tail); !got) return fail<DirectoryPlace>(got.error());
        // The last end record whose comment runs exactly to the end of the archive.
        for (std::size_t at = tail_size - END_SIZE + 1; at-- > 0;) {
            if (u32(&tail[at]) == END_SIGNATURE && at + END_SIZE + u16(&tail[at + 20]) == tail_size) {
                end = at;
                break;
            }
        }
        if (end || tail_size == total) break;
    }
    if (!end) return fail<DirectoryPlace>(NO_END);
    const char* e = &tail[*end];
    if (u16(e + 4) != 0 || u16(e + 6) != 0 || u16(e + 8) != u16(e + 10))
        return fail<DirectoryPlace>("a split archive");
    DirectoryPlace place{u32(e + 16), u32(e + 12), u16(e + 10)};
    const std::uint64_t end_offset = tail_start + *end;
    if (*end >= LOCATOR_SIZE && u32(&tail[*end - LOCATOR_SIZE]) == ZIP64_LOCATOR_SIGNATURE) {
        const char* loc = &tail[*end - LOCATOR_SIZE];
        if (u32(loc + 4) != 0 || u32(loc + 16) > 1) return fail<DirectoryPlace>("a split archive");
        const std::uint64_t z64 = u64(loc + 8);
        char record[ZIP64_END_SIZE];
        if (z64 > end_offset || end_offset - z64 < ZIP64_END_SIZE)
            return fail<DirectoryPlace>("damaged ZIP64 end record");
        if (auto got = read(z64, record); !got) return fail<DirectoryPlace>(got.error());
        if (u32(record) != ZIP64_END_SIGNATURE) return fail<DirectoryPlace>("damaged ZIP64 end record");
        if (u32(record + 16) != 0 || u32(record + 20) != 0 || u64(record + 24) != u64(record + 32))
            return fail<DirectoryPlace>("a split archive");
        place = {u64(record + 48), u64(record + 40), u64(record + 32)};
        if (place.offset > z64 || place.size > z64 - place.offset)
            return fail<DirectoryPlace>("central directory outside the archive");
    } else if (place.offset + place.size != end_offset) {
        // Data before the archive or a directory elsewhere: libzip knows what to make of it.
        return fail<DirectoryPlace>("the directory is not where the end record says");
    }
    // Each record takes at least 46 bytes: a count the directory cannot hold is a lie.
    if (place.entries > place.size / CENTRAL_SIZE)
        return fail<DirectoryPlace>("more entries than the directory holds");
    return place;
}

// One directory record as it is stored, its ZIP64 fields filled in; the name is valid during the visit.
struct DirectoryRecord {
    ZipEntryLocation location;
    std::string_view raw_name;
    std::uint16_t extra_length = 0;
};

// Reads the directory through a window of `window_bytes` and hands each record to `visit` in order.
template <class Visit>
Result<Done> walk_directory(const DirectoryPlace& place, const ReadAt& read, std::size_t window_bytes,
                            Visit&& visit) {
    std::vector<char> window(static_cast<std::size_t>(std::min<std::uint64_t>(window_bytes, place.size)));
    std::uint64_t window_start = place.offset;
    std::size_t window_length = 0;
    const std::uint64_t directory_end = place.offset + place.size;
    std::optional<std::string> read_error;
    // The `length` bytes at `at` inside the window, read in if need be.
    auto bytes = [&](std::uint64_t at, std::size_t length) -> const char* {
        if (at < window_start || at + length > window_start + window_length) {
            if (length > window.size() || at + length > directory_end) return nullptr;
            window_start = at;
            window_length =
                static_cast<std::size_t>(std::min<std::uint64_t>(window.size(), directory_end - at));
            if (auto got = read(at, std::span<char>(window.data(), window_length)); !got) {
                read_error = got.error();
                window_length = 0;
                return nullptr;
            }
        }
        return window.data() + (at - window_start);
    };
    auto damaged = [&](const char* what) { return fail<Done>(read_error ? *read_error : std::string(what)); };
    std::uint64_t at = place.offset;
    for (std::uint64_t i = 0; i < place.entries; ++i) {
        const char* h = bytes(at, CENTRAL_SIZE);
        if (!h || u32(h) != CENTRAL_SIGNATURE) return damaged("damaged central directory");
        const std::size_t name = u16(h + 28), extra = u16(h + 30), comment = u16(h + 32);
        DirectoryRecord record;
        ZipEntryLocation& e = record.location;
        e.flags = u16(h + 8);
        e.method = u16(h + 10);
        e.crc = u32(h + 16);
        e.compressed = u32(h + 20);
        e.size = u32(h + 24);
        e.header_offset = u32(h + 42);
        const bool start_disk_far = u16(h + 34) == 0xffff;
        if (!start_disk_far && u16(h + 34) != 0) return fail<Done>("a split archive");
        const std::size_t length = CENTRAL_SIZE + name + extra + comment;
        const char* r = bytes(at, length);
        if (!r) return damaged("damaged central directory");
        // ZIP64: the fields that read all ones come, in this order, from the 0x0001 extra block.
        const bool big_size = e.size == 0xffffffffu, big_compressed = e.compressed == 0xffffffffu,
                   big_offset = e.header_offset == 0xffffffffu;
        if (big_size || big_compressed || big_offset || start_disk_far) {
            bool found = false;
            for (std::size_t x = 0; x + 4 <= extra;) {
                const char* block = r + CENTRAL_SIZE + name + x;
                const std::size_t id = u16(block), block_length = u16(block + 2);
                if (x + 4 + block_length > extra) break;
                if (id == ZIP64_EXTRA_ID) {
                    std::size_t f = 0;
                    auto field = [&](std::uint64_t& v) {
                        if (f + 8 > block_length) return false;
                        v = u64(block + 4 + f);
                        f += 8;
                        return true;
                    };
                    found = (!big_size || field(e.size)) && (!big_compressed || field(e.compressed)) &&
                            (!big_offset || field(e.header_offset));
                    break;
                }
                x += 4 + block_length;
            }
            if (!found) return fail<Done>("damaged ZIP64 extra field");
        }
        if (e.header_offset >= place.offset) return fail<Done>("an entry inside the directory");
        record.raw_name = std::string_view(r + CENTRAL_SIZE, name);
        record.extra_length = static_cast<std::uint16_t>(extra);
        visit(record);
        at += length;
    }
    if (at != directory_end) return fail<Done>("the directory holds more than its count");
    return Done{};
}

// The upper half of code page 437, which ZIP names without the UTF-8 flag are written in.
constexpr char16_t CP437_HIGH[] = u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
                                  u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

// As the extraction's reader names entries: UTF-8 when flagged or already valid, CP437 otherwise.
std::string entry_name(std::string_view raw, std::uint16_t flags) {
    if ((flags & UTF8_FLAG) || utf8_lossy(raw) == raw) return std::string(raw);
    std::string out;
    for (unsigned char c : raw) {
        const char32_t cp = c < 0x80 ? c : CP437_HIGH[c - 0x80];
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

} // namespace

// Parts are kept in ascending order of start with no gaps, which the binary search in read_exact
// relies on. The index can differ from the position in parts_, since some files are left out.
struct PartsReader::Part {
    InputFile file;
    std::uint64_t start = 0; // offset of its first byte in the whole
    std::size_t index = 0;   // in the list the reader was opened with
};

// Defined here because Part is incomplete in the header, and moving or destroying the vector needs
// the full type.
PartsReader::PartsReader(PartsReader&&) noexcept = default;
PartsReader& PartsReader::operator=(PartsReader&&) noexcept = default;
PartsReader::~PartsReader() = default;

Result<PartsReader> PartsReader::open(const std::vector<std::filesystem::path>& paths) {
    PartsReader r;
    r.read_.assign(paths.size(), false);
    std::optional<std::string> first_error;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        auto file = InputFile::open(paths[i]);
        if (!file) {
            if (!first_error) first_error = file.error();
            continue;
        }
        const std::uint64_t length = file->size();
        // An empty part would share its start with the next one and hold no byte to read. Files of
        // 100, 0 and 50 bytes give parts starting at 0 and 100, with indexes 0 and 2.
        if (length == 0) continue;
        r.parts_.push_back({std::move(*file), r.size_, i});
        r.size_ += length;
    }
    // An empty list, or one of only empty files, is no error here: it gives a reader of size 0.
    if (r.parts_.empty() && first_error) return fail<PartsReader>(*first_error);
    return r;
}

Result<Done> PartsReader::read_exact(std::uint64_t offset, std::span<char> out) {
    // Compared by subtraction so that a huge offset plus length cannot wrap round and pass.
    if (offset > size_ || out.size() > size_ - offset) return fail<Done>("read past the end of the archive");
    while (!out.empty()) {
        // Finds the first part starting after offset; the one before it holds the byte. There is
        // always one before, as the first part starts at 0. With parts of 100 and 50 bytes, 30
        // bytes at 90 become 10 from the first part and 20 from the second.
        auto after = std::upper_bound(parts_.begin(), parts_.end(), offset,
                                      [](std::uint64_t o, const Part& p) { return o < p.start; });
        Part& part = *(after - 1);
        const std::uint64_t inside = offset - part.start;
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), part.file.size() - inside));
        auto got = part.file.read_at(inside, out.first(want));
        if (!got || *got < want) {
            const std::string text = got ? "file shorter than when it was opened" : got.error();
            // Only the first failure is kept, so later ones do not hide the original cause.
            if (!file_error_) file_error_ = text;
            return fail<Done>(text);
        }
        out = out.subspan(want);
        offset += want;
    }
    return Done{};
}

void PartsReader::note_range(std::uint64_t offset, std::uint64_t length) {
    for (const Part& part : parts_) {
        // Half-open ranges overlap when each starts before the other ends, so an entry spanning
        // several files marks all of them.
        if (part.start < offset + length && offset < part.start + part.file.size()) read_[part.index] = true;
    }
}

std::vector<std::size_t> PartsReader::take_files_read() {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < read_.size(); ++i) {
        if (read_[i]) out.push_back(i);
        read_[i] = false;
    }
    return out;
}

Result<std::vector<ZipEntryLocation>> read_zip_directory(PartsReader& reader) {
    using Table = std::vector<ZipEntryLocation>;
    const ReadAt read = [&reader](std::uint64_t offset, std::span<char> out) {
        return reader.read_exact(offset, out);
    };
    auto place = find_directory(reader.size(), read);
    if (!place) return fail<Table>(place.error());
    Table table;
    table.reserve(static_cast<std::size_t>(place->entries));
    auto walked = walk_directory(*place, read, TABLE_WINDOW,
                                 [&](const DirectoryRecord& r) { table.push_back(r.location); });
    if (!walked) return fail<Table>(walked.error());
    return table;
}

Result<CentralDirectory> read_central_directory(std::uint64_t archive_size, const ArchiveRead& read) {
    const ReadAt read_at = [&read](std::uint64_t offset, std::span<char> out) -> Result<Done> {
        auto got = read(offset, out.size());
        if (!got) return fail<Done>(got.error());
        if (got->size() != out.size()) return fail<Done>("read past the end of the archive");
        std::memcpy(out.data(), got->data(), out.size());
        return Done{};
    };
    auto place = find_directory(archive_size, read_at);
    if (!place) return fail<CentralDirectory>(place.error());
    CentralDirectory dir;
    dir.offset = place->offset;
    dir.size = place->size;
    dir.entries.reserve(static_cast<std::size_t>(place->entries));
    auto walked = walk_directory(*place, read_at, NAMED_WINDOW, [&](const DirectoryRecord& r) {
        const ZipEntryLocation& at = r.location;
        dir.entries.push_back({entry_name(r.raw_name, at.flags), at.flags, at.method, at.crc, at.compressed,
                               at.size, at.header_offset, static_cast<std::uint16_t>(r.raw_name.size()),
                               r.extra_length});
    });
    if (!walked) return fail<CentralDirectory>(walked.error());
    return dir;
}

std::optional<std::uint64_t> entry_data_offset(const DirectoryEntry& entry, std::string_view local_header) {
    if (local_header.size() < LOCAL_HEADER_BYTES || u32(local_header.data()) != LOCAL_SIGNATURE)
        return std::nullopt;
    return entry.local_header_offset + LOCAL_HEADER_BYTES + u16(local_header.data() + 26) +
           u16(local_header.data() + 28);
}

ZipEntryStream::ZipEntryStream(PartsReader& reader, EntryDecoder& decoder)
    : reader_(reader), decoder_(decoder), head_(std::make_unique<char[]>(HEAD_BYTES)) {}

ZipEntryStream::~ZipEntryStream() = default;

Result<Done> ZipEntryStream::open(const ZipEntryLocation& entry) {
    if (!entry.decodable()) return fail<Done>("Compression method not supported");
    const std::uint64_t total = reader_.size();
    // Damage found in the entry names the files that hold it: its header and data as the directory
    // tells them, whatever its own header says.
    reader_.note_range(entry.header_offset, LOCAL_SIZE + entry.compressed);
    if (entry.header_offset + LOCAL_SIZE > total) return fail<Done>("Entry is past the end of the archive");
    const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(
        {HEAD_BYTES, total - entry.header_offset, LOCAL_SIZE + HEAD_SLACK + entry.compressed}));
    if (auto read = reader_.read_exact(entry.header_offset, std::span<char>(head_.get(), first)); !read)
        return fail<Done>(read.error());
    if (u32(head_.get()) != LOCAL_SIGNATURE) return fail<Done>("Not a local file header");
    const std::uint64_t data =
        entry.header_offset + LOCAL_SIZE + u16(head_.get() + 26) + u16(head_.get() + 28);
    if (data > total || entry.compressed > total - data)
        return fail<Done>("Entry is past the end of the archive");
    reader_.note_range(data, entry.compressed);
    const std::uint64_t in_head = data - entry.header_offset;
    head_at_ = static_cast<std::size_t>(std::min<std::uint64_t>(in_head, first));
    head_end_ = static_cast<std::size_t>(std::min<std::uint64_t>(first, in_head + entry.compressed));
    next_ = data + (head_end_ - head_at_);
    left_ = entry.compressed - (head_end_ - head_at_);
    const EntryFacts facts{entry.method == 8 ? EntryCompression::Deflated : EntryCompression::Stored,
                           entry.size, entry.crc};
    decoder_.start(facts, [this](std::span<char> raw) -> Result<std::size_t> {
        if (head_at_ < head_end_) {
            const std::size_t n = std::min(raw.size(), head_end_ - head_at_);
            std::memcpy(raw.data(), head_.get() + head_at_, n);
            head_at_ += n;
            return n;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(raw.size(), left_));
        if (n == 0) return std::size_t{0};
        if (auto read = reader_.read_exact(next_, raw.first(n)); !read)
            return fail<std::size_t>(read.error());
        next_ += n;
        left_ -= n;
        return n;
    });
    return Done{};
}

Result<std::size_t> ZipEntryStream::read(std::span<char> out) {
    return decoder_.read(out);
}

} // namespace launcher::platform
