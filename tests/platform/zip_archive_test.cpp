/*
 * Writes small archives into a temporary folder, reads them back through ZipArchive and checks
 * both the bytes and the error texts. read_entry drains one entry for the tests that need its
 * contents. The SplitArchive fixture cuts one archive into three part files, and its tests use the
 * source's read log to see which parts a read touched. That log has to be fetched before the
 * source is moved into the archive.
 */
#include "platform/zip_archive.h"

#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <system_error>

namespace launcher::platform {
namespace {

using testing::TempDir;
using testing::ZipEntrySpec;

// The system's own text for a missing file.
#ifdef _WIN32
const std::string NO_SUCH_FILE = std::system_category().message(2);
#else
const std::string NO_SUCH_FILE = "No such file or directory";
#endif

// Reads until a call yields 0 bytes. A failed open returns an empty string, while a failed read
// returns the bytes that came before it, so a caller that cares must pass error to tell a short
// entry from a broken one.
std::string read_entry(ZipArchive& archive, std::uint64_t index, std::string* error = nullptr) {
    auto reader = archive.open_entry(index);
    if (!reader) {
        if (error) *error = reader.error();
        return {};
    }
    std::string out;
    char buf[1000]; // small on purpose: many reads per entry
    for (;;) {
        auto n = reader->read(buf);
        if (!n) {
            if (error) *error = n.error();
            return out;
        }
        if (*n == 0) return out;
        out.append(buf, *n);
    }
}

TEST(ZipArchive, ListsAndStreamsStoredAndDeflateEntries) {
    TempDir dir;
    const std::string big = testing::pseudo_random_bytes(300000, 7);
    const std::string text(200000, 'a');
    testing::write_zip(
        dir / "a.zip",
        {{"contents/", "", false}, {"contents/big.bin", big, false}, {"contents/text.txt", text, true}});
    auto archive = ZipArchive::open_file(dir / "a.zip");
    ASSERT_TRUE(archive) << archive.error();
    ASSERT_EQ(archive->entry_count(), 3u);
    EXPECT_EQ(*archive->entry_name(0), "contents/");
    EXPECT_EQ(*archive->entry_name(1), "contents/big.bin");
    // The size reported is that of the unpacked data: 200000 here, although the entry is deflated.
    EXPECT_EQ(*archive->entry_size(2), text.size());
    EXPECT_EQ(*archive->find_entry("contents/text.txt"), 2u);
    EXPECT_FALSE(archive->find_entry("nope"));
    EXPECT_EQ(read_entry(*archive, 1), big);
    EXPECT_EQ(read_entry(*archive, 2), text);
}

TEST(ZipArchive, DamagedStoredDataIsAReadError) {
    TempDir dir;
    const std::string data = "HEAD-MARK" + testing::pseudo_random_bytes(5000, 3);
    // Stored rather than deflated, so HEAD-MARK appears literally in the file for the flip to
    // find, and the changed byte still reads as data that only the checksum can expose.
    testing::write_zip(dir / "a.zip", {{"x.bin", data, false}});
    testing::flip_byte_after(dir / "a.zip", "HEAD-MARK", 100);
    auto archive = ZipArchive::open_file(dir / "a.zip");
    ASSERT_TRUE(archive) << archive.error();
    std::string error;
    read_entry(*archive, 0, &error);
    EXPECT_NE(error.find("CRC"), std::string::npos) << error;
}

TEST(ZipArchive, OpenFailuresTellTheFileFromTheFormat) {
    TempDir dir;
    auto missing = ZipByteSource::open_file(dir / "missing.zip");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), NO_SUCH_FILE);

    testing::write_file(dir / "junk.zip", std::string(5000, 'j'));
    // Opening the byte source succeeds on any readable file; the format is judged only when
    // ZipArchive::open looks for the archive's structure.
    auto source = ZipByteSource::open_file(dir / "junk.zip");
    ASSERT_TRUE(source) << source.error();
    auto archive = ZipArchive::open(std::move(*source));
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error(), "Not a zip archive");
}

TEST(ZipArchive, AnEntryStopsTheMomentItYieldsMoreThanItDeclares) {
    TempDir dir;
    testing::write_zip(dir / "a.zip",
                       {{"bomb.txt", std::string(300000, 'q'), true}, {"ok.txt", "ok", false}});
    // The entry now declares 1000 bytes but unpacks to 300000, so reading must fail by the limit
    // and not run on to the end of the data.
    testing::set_declared_size(dir / "a.zip", "bomb.txt", 1000);
    auto archive = ZipArchive::open_file(dir / "a.zip");
    ASSERT_TRUE(archive) << archive.error();
    std::string error;
    const std::string got = read_entry(*archive, 0, &error);
    EXPECT_EQ(error, "Entry is larger than its declared size");
    EXPECT_LE(got.size(), 1000u);
    // The failure belongs to that one entry; its neighbour in the same archive still reads.
    EXPECT_EQ(read_entry(*archive, 1), "ok");
}

// Three files cut exactly at the local headers of b and c: each entry lies in one file.
struct SplitArchive : ::testing::Test {
    // Must stay the first member: parts is built from it, and members are initialised in the order
    // they are declared.
    TempDir dir;
    const std::string a = "A-MARK" + testing::pseudo_random_bytes(40000, 1);
    const std::string b = "B-MARK" + testing::pseudo_random_bytes(40000, 2);
    const std::string c = "C-MARK" + testing::pseudo_random_bytes(40000, 3);
    std::vector<std::filesystem::path> parts{dir / "p.001", dir / "p.002", dir / "p.003"};

    void SetUp() override {
        testing::write_zip(dir / "whole.zip", {{"a", a, false}, {"b", b, false}, {"c", c, false}});
        const auto headers = testing::local_header_offsets(dir / "whole.zip");
        ASSERT_EQ(headers.size(), 3u);
        const std::string bytes = testing::read_file(dir / "whole.zip");
        testing::write_file(parts[0], bytes.substr(0, headers[1]));
        testing::write_file(parts[1], bytes.substr(headers[1], headers[2] - headers[1]));
        // Everything from c's header to the end goes here, so the last part also carries the
        // central directory.
        testing::write_file(parts[2], bytes.substr(headers[2]));
    }
};

TEST_F(SplitArchive, PartsAreReadBackToBackInPlaceAndTheLogTellsWhich) {
    auto source = ZipByteSource::open_parts(parts);
    ASSERT_TRUE(source) << source.error();
    // The source is moved away on the next line, yet the log keeps recording the reads made
    // through the archive.
    auto log = source->read_log();
    auto archive = ZipArchive::open(std::move(*source));
    ASSERT_TRUE(archive) << archive.error();
    // The directory lies in the last part; the search for its end record reads the tail.
    EXPECT_EQ(log->take_files_read().back(), 2u);
    EXPECT_EQ(read_entry(*archive, 2), c);
    EXPECT_EQ(read_entry(*archive, 0), a);
    // Entry 2 was read before entry 0, so the list is in order of part index and not of reading.
    // Taking it also empties the log: the next take shows part 1 alone.
    EXPECT_EQ(log->take_files_read(), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(read_entry(*archive, 1), b);
    EXPECT_EQ(log->take_files_read(), std::vector<std::size_t>{1});
    EXPECT_FALSE(log->file_error());
}

TEST_F(SplitArchive, DamageIsTracedToThePartThatHoldsIt) {
    // Offset 30000 lies well within b's 40000 random bytes, so the damage stays in the second
    // part.
    testing::flip_byte_after(parts[1], "B-MARK", 30000);
    auto source = ZipByteSource::open_parts(parts);
    ASSERT_TRUE(source) << source.error();
    auto log = source->read_log();
    auto archive = ZipArchive::open(std::move(*source));
    ASSERT_TRUE(archive) << archive.error();
    (void)log->take_files_read();
    std::string error;
    read_entry(*archive, 1, &error);
    EXPECT_NE(error.find("CRC"), std::string::npos) << error;
    EXPECT_EQ(log->take_files_read(), std::vector<std::size_t>{1});
}

TEST_F(SplitArchive, MissingPartsAreLeftOutUnlessNoneCanBeOpened) {
    // Without the middle part, the third follows the first directly, and c and the directory move
    // forward by the length of b's header and data. The parts still open; it is the archive that
    // is refused.
    std::filesystem::remove(parts[1]);
    auto source = ZipByteSource::open_parts(parts);
    ASSERT_TRUE(source) << source.error();
    auto archive = ZipArchive::open(std::move(*source));
    ASSERT_FALSE(archive) << "the directory's offsets no longer fit the bytes";

    auto none = ZipByteSource::open_parts({dir / "x.001", dir / "x.002"});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), NO_SUCH_FILE);
}

} // namespace
} // namespace launcher::platform
