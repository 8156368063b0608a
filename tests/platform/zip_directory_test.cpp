// The one directory reader: the shared table and reading entries at their offsets over archives cut
// in parts, and the named entries read from any source.
#include "platform/inflate.h"
#include "platform/zip_archive.h"
#include "platform/zip_directory.h"

#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace launcher::platform {
namespace {

using testing::TempDir;
using testing::ZipEntrySpec;

std::vector<ZipEntrySpec> sample_entries() {
    return {{"a/", "", false},
            {"a/stored.bin", testing::pseudo_random_bytes(150000, 3), false},
            {"a/text.txt", std::string(90000, 'x') + "tail", true},
            {"a/empty", "", false},
            {"a/small.txt", "small and deflated", true}};
}

// The archive's bytes cut at the given offsets into part files.
std::vector<std::filesystem::path> cut(const TempDir& dir, const std::string& bytes,
                                       std::vector<std::size_t> at) {
    std::vector<std::filesystem::path> parts;
    at.push_back(bytes.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < at.size(); ++i) {
        parts.push_back(dir / ("p" + std::to_string(i)));
        testing::write_file(parts.back(), bytes.substr(from, at[i] - from));
        from = at[i];
    }
    return parts;
}

std::string read_all(ZipEntryStream& stream, std::string* error) {
    std::string out;
    char buf[700];
    for (;;) {
        auto n = stream.read(buf);
        if (!n) {
            *error = n.error();
            return out;
        }
        if (*n == 0) return out;
        out.append(buf, *n);
    }
}

void put(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// One stored entry written the ZIP64 way throughout: sizes and offset in extra fields, the counts
// and the directory's place in the ZIP64 end record, 0xFFFF... in the 32-bit fields.
std::string zip64_archive(const std::string& name, const std::string& data) {
    const std::uint32_t crc = crc32_update(0, data);
    std::string z;
    put(z, 0x04034b50, 4), put(z, 45, 2), put(z, 0x0800, 2), put(z, 0, 2), put(z, 0, 4), put(z, crc, 4);
    put(z, 0xFFFFFFFF, 4), put(z, 0xFFFFFFFF, 4), put(z, name.size(), 2), put(z, 20, 2);
    z += name;
    put(z, 1, 2), put(z, 16, 2), put(z, data.size(), 8), put(z, data.size(), 8);
    z += data;
    const std::uint64_t directory = z.size();
    put(z, 0x02014b50, 4), put(z, 45, 2), put(z, 45, 2), put(z, 0x0800, 2), put(z, 0, 2), put(z, 0, 4);
    put(z, crc, 4), put(z, 0xFFFFFFFF, 4), put(z, 0xFFFFFFFF, 4), put(z, name.size(), 2), put(z, 28, 2);
    put(z, 0, 2), put(z, 0, 2), put(z, 0, 2), put(z, 0, 4), put(z, 0xFFFFFFFF, 4);
    z += name;
    put(z, 1, 2), put(z, 24, 2), put(z, data.size(), 8), put(z, data.size(), 8), put(z, 0, 8);
    const std::uint64_t directory_size = z.size() - directory;
    const std::uint64_t end64 = z.size();
    put(z, 0x06064b50, 4), put(z, 44, 8), put(z, 45, 2), put(z, 45, 2), put(z, 0, 4), put(z, 0, 4);
    put(z, 1, 8), put(z, 1, 8), put(z, directory_size, 8), put(z, directory, 8);
    put(z, 0x07064b50, 4), put(z, 0, 4), put(z, end64, 8), put(z, 1, 4);
    put(z, 0x06054b50, 4), put(z, 0, 2), put(z, 0, 2), put(z, 0xFFFF, 2), put(z, 0xFFFF, 2);
    put(z, 0xFFFFFFFF, 4), put(z, 0xFFFFFFFF, 4), put(z, 0, 2);
    return z;
}

Result<CentralDirectory> directory_of(const std::string& archive,
                                      std::vector<std::uint64_t>* reads = nullptr) {
    return read_central_directory(archive.size(),
                                  [&](std::uint64_t offset, std::uint64_t length) -> Result<std::string> {
                                      if (reads) reads->push_back(length);
                                      if (offset + length > archive.size())
                                          return fail<std::string>("beyond the end");
                                      return archive.substr(offset, length);
                                  });
}

TEST(ZipDirectory, ReadsZip64AndArchivesWithACommentAsTheZipReaderDoes) {
    testing::TempDir dir;
    const std::string payload = testing::pseudo_random_bytes(3000, 5);
    testing::write_zip(dir / "plain.zip", {{"contents/a.bin", payload, false},
                                           {"contents/t.txt", std::string(4000, 't'), true}});
    std::string commented = testing::read_file(dir / "plain.zip");
    const std::string comment(70'000 - 65'535, 'c'); // at most 65,535; its length is what counts
    commented[commented.size() - 2] = static_cast<char>(comment.size() & 0xff);
    commented[commented.size() - 1] = static_cast<char>(comment.size() >> 8);
    commented += comment;
    // A name without the UTF-8 flag that is not UTF-8: code page 437 to both readers.
    testing::write_zip(dir / "cp437.zip", {{"contents/cafX.txt", "C", false}});
    std::string cp437 = testing::read_file(dir / "cp437.zip");
    for (std::size_t at = cp437.find("cafX"); at != std::string::npos; at = cp437.find("cafX", at))
        cp437[at + 3] = '\x82';

    struct Case {
        const char* what;
        std::string archive;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"zip64", zip64_archive("contents/z.txt", "hello"), {"contents/z.txt"}},
        {"plain", testing::read_file(dir / "plain.zip"), {"contents/a.bin", "contents/t.txt"}},
        {"with a comment", commented, {"contents/a.bin", "contents/t.txt"}},
        {"a code page 437 name", cp437, {"contents/caf\xC3\xA9.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The zip reader takes the archive too, with the same sizes and CRCs.
        testing::write_file(dir / "case.zip", c.archive);
        auto zip = ZipArchive::open_file(dir / "case.zip");
        ASSERT_TRUE(zip) << zip.error();
        auto parsed = directory_of(c.archive);
        ASSERT_TRUE(parsed) << parsed.error();
        ASSERT_EQ(parsed->entries.size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const DirectoryEntry& e = parsed->entries[i];
            EXPECT_EQ(e.name, c.names[i]);
            EXPECT_EQ(e.name, zip->entry_name(i));
            EXPECT_EQ(e.size, *zip->entry_size(i));
            // The local header found from the directory leads to the data.
            const auto data =
                entry_data_offset(e, c.archive.substr(e.local_header_offset, LOCAL_HEADER_BYTES));
            ASSERT_TRUE(data);
            if (e.method == 0) {
                std::string expected(e.size, '\0');
                auto reader = zip->open_entry(i);
                ASSERT_TRUE(reader);
                ASSERT_EQ(*reader->read(expected), e.size);
                EXPECT_EQ(c.archive.substr(*data, e.compressed_size), expected);
                EXPECT_EQ(crc32_update(0, expected), e.crc);
            }
        }
    }
}

TEST(ZipDirectory, ReadsOnlyTheEndRecordsAndTheDirectoryWithoutAComment) {
    std::vector<std::uint64_t> reads;
    const std::string archive = zip64_archive("contents/z.txt", std::string(100'000, 'z'));
    ASSERT_TRUE(directory_of(archive, &reads));
    std::uint64_t total = 0;
    for (auto n : reads)
        total += n;
    EXPECT_LT(total, 300u); // end records and one directory record, never the data
}

TEST(ZipDirectory, WhatIsNotAnArchiveIsAnError) {
    const std::string good = zip64_archive("contents/z.txt", "hello");
    for (const std::string& bad : {std::string("short"), std::string(100'000, 'x'),
                                   good.substr(0, good.size() - 30), good.substr(30)}) {
        EXPECT_FALSE(directory_of(bad)) << bad.size();
    }
    // A read that fails is the reader's own text, which the repair tells apart from damage.
    // Every read fails; then only the directory's (the end records lie in the last 100 bytes).
    for (const std::uint64_t failing_below : {std::uint64_t{good.size()}, good.size() - 100}) {
        auto r = read_central_directory(good.size(), [&](std::uint64_t offset, std::uint64_t length) {
            if (offset < failing_below) return fail<std::string>("Disk error: gone");
            return Result<std::string>(good.substr(offset, length));
        });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Disk error: gone");
    }
}

TEST(ZipDirectory, AgreesWithLibzipAndReadsEveryEntryAcrossParts) {
    TempDir dir;
    auto entries = sample_entries();
    // A local header longer than the first read of a small entry takes.
    entries.push_back({"a/" + std::string(3000, 'n'), "after a long name", true});
    testing::write_zip(dir / "w.zip", entries);
    const std::string bytes = testing::read_file(dir / "w.zip");
    const auto headers = testing::local_header_offsets(dir / "w.zip");
    // One whole file; then parts cut inside a local header, inside data and right at a header.
    const std::vector<std::vector<std::size_t>> cuts = {
        {}, {headers[1] + 7, headers[1] + 80000}, {headers[3]}};
    for (const auto& at : cuts) {
        auto parts = PartsReader::open(cut(dir, bytes, at));
        ASSERT_TRUE(parts);
        auto table = read_zip_directory(*parts);
        ASSERT_TRUE(table) << table.error();
        auto archive = ZipArchive::open_file(dir / "w.zip");
        ASSERT_EQ(table->size(), archive->entry_count());
        EntryDecoder decoder;
        ZipEntryStream stream(*parts, decoder);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ((*table)[i].size, *archive->entry_size(i)) << i;
            EXPECT_EQ((*table)[i].method, entries[i].deflate ? 8 : 0) << i;
            ASSERT_TRUE(stream.open((*table)[i])) << i;
            std::string error;
            EXPECT_EQ(read_all(stream, &error), entries[i].data) << i;
            EXPECT_EQ(error, "") << i;
        }
    }
}

TEST(ZipDirectory, DamageNamesTheFilesHoldingTheEntry) {
    TempDir dir;
    const auto entries = sample_entries();
    testing::write_zip(dir / "w.zip", entries);
    std::string bytes = testing::read_file(dir / "w.zip");
    const auto headers = testing::local_header_offsets(dir / "w.zip");
    // The stored entry runs from part 0 into part 1; its data is damaged in part 1.
    bytes[headers[1] + 100000] ^= 0x55;
    auto parts = PartsReader::open(cut(dir, bytes, {headers[1] + 50000, headers[2]}));
    auto table = read_zip_directory(*parts);
    ASSERT_TRUE(table);
    EntryDecoder decoder;
    ZipEntryStream stream(*parts, decoder);
    (void)parts->take_files_read();
    ASSERT_TRUE(stream.open((*table)[1]));
    std::string error;
    (void)read_all(stream, &error);
    EXPECT_NE(error.find("CRC"), std::string::npos) << error;
    EXPECT_EQ(parts->take_files_read(), (std::vector<std::size_t>{0, 1}));
    EXPECT_FALSE(parts->file_error()) << "damaged bytes are no file error";

    // A header that is not one still names the files the directory says the entry lies in.
    bytes = testing::read_file(dir / "w.zip");
    bytes[headers[2]] = 'X';
    TempDir other; // the first parts are still open, which Windows does not let anyone overwrite
    auto broken = PartsReader::open(cut(other, bytes, {headers[2] + 10}));
    auto table2 = read_zip_directory(*broken);
    ASSERT_TRUE(table2);
    EntryDecoder decoder2;
    ZipEntryStream stream2(*broken, decoder2);
    (void)broken->take_files_read();
    EXPECT_FALSE(stream2.open((*table2)[2]));
    EXPECT_EQ(broken->take_files_read(), (std::vector<std::size_t>{0, 1}));
}

// What the table does not read for certain it refuses, so the caller goes the libzip way.
TEST(ZipDirectory, RefusesWhatItCannotReadForCertain) {
    TempDir dir;
    testing::write_zip(dir / "w.zip", sample_entries());
    const std::string bytes = testing::read_file(dir / "w.zip");
    const std::size_t end = bytes.rfind("PK\x05\x06");
    ASSERT_NE(end, std::string::npos);
    std::string more_entries = bytes;
    more_entries[end + 10] = 9; // nine entries said, five there
    more_entries[end + 8] = 9;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bytes before the archive", "SFX stub " + bytes},
        {"a count the directory does not hold", more_entries},
        {"no end record", bytes.substr(0, end)},
        {"not an archive", "just some text that is long enough to hold an end record, but has none"},
    };
    for (const auto& c : cases) {
        testing::write_file(dir / "bad.zip", c.bytes);
        auto parts = PartsReader::open({dir / "bad.zip"});
        ASSERT_TRUE(parts);
        EXPECT_FALSE(read_zip_directory(*parts)) << c.name;
        // The repair reads the directory by the same rules.
        EXPECT_FALSE(directory_of(c.bytes)) << c.name;
    }
}

} // namespace
} // namespace launcher::platform
