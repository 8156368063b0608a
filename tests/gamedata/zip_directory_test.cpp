/*
 * Checks that a ZIP central directory can be found and parsed through a callback that serves byte
 * ranges, without handing over the whole archive. Archives come from a hand-written ZIP64 builder
 * or from the shared ZIP writer, and stay in memory as strings. Each goes through directory_of,
 * which answers range requests from the string and can log their lengths. The parsed entries are
 * then compared with what the platform's own ZIP reader reports for the same bytes, while the
 * other tests bound how much is read and feed in damaged input.
 */
#include "gamedata/zip_directory.h"

#include "platform/inflate.h"
#include "platform/zip_archive.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace launcher {
namespace {

// Appends the low width bytes of value, least significant first, as ZIP stores its numbers:
// put(out, 0x0800, 2) adds 00 then 08. A width above 8 would shift past the 64-bit value, which is
// undefined.
void put(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// One stored entry written the ZIP64 way throughout: sizes and offset in extra fields, the counts
// and the directory's place in the ZIP64 end record, 0xFFFF... in the 32-bit fields.
std::string zip64_archive(const std::string& name, const std::string& data) {
    const std::uint32_t crc = platform::crc32_update(0, data);
    std::string z;
    put(z, 0x04034b50, 4), put(z, 45, 2), put(z, 0x0800, 2), put(z, 0, 2), put(z, 0, 4), put(z, crc, 4);
    // The extra length 20 is a 4-byte tag and size plus two 8-byte sizes, and must match what
    // follows the name.
    put(z, 0xFFFFFFFF, 4), put(z, 0xFFFFFFFF, 4), put(z, name.size(), 2), put(z, 20, 2);
    z += name;
    put(z, 1, 2), put(z, 16, 2), put(z, data.size(), 8), put(z, data.size(), 8);
    z += data;
    // Taken before the directory is written, since the end record needs its start. With
    // "contents/z.txt" and "hello" it is 30 + 14 + 20 + 5 = 69.
    const std::uint64_t directory = z.size();
    put(z, 0x02014b50, 4), put(z, 45, 2), put(z, 45, 2), put(z, 0x0800, 2), put(z, 0, 2), put(z, 0, 4);
    // Here the extra field is 28 bytes, 8 more than in the local header, because it also carries
    // the entry's offset.
    put(z, crc, 4), put(z, 0xFFFFFFFF, 4), put(z, 0xFFFFFFFF, 4), put(z, name.size(), 2), put(z, 28, 2);
    put(z, 0, 2), put(z, 0, 2), put(z, 0, 2), put(z, 0, 4), put(z, 0xFFFFFFFF, 4);
    z += name;
    put(z, 1, 2), put(z, 24, 2), put(z, data.size(), 8), put(z, data.size(), 8), put(z, 0, 8);
    const std::uint64_t directory_size = z.size() - directory;
    const std::uint64_t end64 = z.size();
    // The 44 counts only the bytes after this size field, so the whole record takes 56.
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
                                      // The length is logged before this check, so refused
                                      // requests count too.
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
    // Without a comment the archive ends in its two-byte comment length, low byte first. 4,465 is
    // 0x1171, so these become 71 and 11.
    commented[commented.size() - 2] = static_cast<char>(comment.size() & 0xff);
    commented[commented.size() - 1] = static_cast<char>(comment.size() >> 8);
    commented += comment;

    struct Case {
        const char* what;
        std::string archive;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"zip64", zip64_archive("contents/z.txt", "hello"), {"contents/z.txt"}},
        {"plain", testing::read_file(dir / "plain.zip"), {"contents/a.bin", "contents/t.txt"}},
        {"with a comment", commented, {"contents/a.bin", "contents/t.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The zip reader takes the archive too, with the same sizes and CRCs.
        testing::write_file(dir / "case.zip", c.archive);
        auto zip = platform::ZipArchive::open_file(dir / "case.zip");
        ASSERT_TRUE(zip) << zip.error();
        auto parsed = directory_of(c.archive);
        ASSERT_TRUE(parsed) << parsed.error();
        // Must stop the test on a mismatch, because the loop below indexes both lists by position.
        ASSERT_EQ(parsed->entries.size(), c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const DirectoryEntry& e = parsed->entries[i];
            EXPECT_EQ(e.name, c.names[i]);
            EXPECT_EQ(e.size, *zip->entry_size(i));
            // The local header found from the directory leads to the data.
            const auto data =
                entry_data_offset(e, c.archive.substr(e.local_header_offset, LOCAL_HEADER_BYTES));
            ASSERT_TRUE(data);
            // Only a stored entry has its content verbatim in the archive, so only there can the
            // raw bytes be compared.
            if (e.method == 0) {
                std::string expected(e.size, '\0');
                auto reader = zip->open_entry(i);
                ASSERT_TRUE(reader);
                ASSERT_EQ(*reader->read(expected), e.size);
                EXPECT_EQ(c.archive.substr(*data, e.compressed_size), expected);
                EXPECT_EQ(platform::crc32_update(0, expected), e.crc);
            }
        }
    }
}

TEST(ZipDirectory, ReadsOnlyTheEndRecordsAndTheDirectoryWithoutAComment) {
    std::vector<std::uint64_t> reads;
    // The expected reads are small: 22 + 20 + 56 bytes of end records and 46 + 14 + 28 of
    // directory, 186 in total. The large payload makes any read that strays into it break the
    // limit.
    const std::string archive = zip64_archive("contents/z.txt", std::string(100'000, 'z'));
    ASSERT_TRUE(directory_of(archive, &reads));
    std::uint64_t total = 0;
    for (auto n : reads)
        total += n;
    EXPECT_LT(total, 300u); // end records and one directory record, never the data
}

TEST(ZipDirectory, WhatIsNotAnArchiveIsAnError) {
    const std::string good = zip64_archive("contents/z.txt", "hello");
    // In order: too short for the 22-byte end record, no signature at all, the end record and part
    // of the ZIP64 locator cut off, and an intact ending whose stored offsets are 30 too high.
    for (const std::string& bad : {std::string("short"), std::string(100'000, 'x'),
                                   good.substr(0, good.size() - 30), good.substr(30)}) {
        EXPECT_FALSE(directory_of(bad)) << bad.size();
    }
}

} // namespace
} // namespace launcher
