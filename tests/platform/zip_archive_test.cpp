#include "platform/zip_archive.h"

#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

namespace launcher::platform {
namespace {

using testing::TempDir;
using testing::ZipEntrySpec;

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
    EXPECT_EQ(*archive->entry_size(2), text.size());
    EXPECT_EQ(*archive->find_entry("contents/text.txt"), 2u);
    EXPECT_FALSE(archive->find_entry("nope"));
    EXPECT_EQ(read_entry(*archive, 1), big);
    EXPECT_EQ(read_entry(*archive, 2), text);
}

TEST(ZipArchive, DamagedStoredDataIsAReadError) {
    TempDir dir;
    const std::string data = "HEAD-MARK" + testing::pseudo_random_bytes(5000, 3);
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
    EXPECT_EQ(missing.error(), "No such file or directory");

    testing::write_file(dir / "junk.zip", std::string(5000, 'j'));
    auto source = ZipByteSource::open_file(dir / "junk.zip");
    ASSERT_TRUE(source) << source.error();
    auto archive = ZipArchive::open(std::move(*source));
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error(), "Not a zip archive");
}

} // namespace
} // namespace launcher::platform
