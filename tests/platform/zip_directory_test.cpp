// The shared directory table and reading entries at their offsets, over archives cut in parts.
#include "platform/inflate.h"
#include "platform/zip_archive.h"
#include "platform/zip_directory.h"

#include "support/temp_dir.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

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

TEST(ZipDirectory, AgreesWithLibzipAndReadsEveryEntryAcrossParts) {
    TempDir dir;
    const auto entries = sample_entries();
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
    }
}

} // namespace
} // namespace launcher::platform
