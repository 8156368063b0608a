/*
 * Checks the list of half-open byte ranges that says which parts of a download are held. The first
 * test adds ranges to plain lists, the second turns a map into text and back and tries texts that
 * must be refused, and the third works out what a part file on disk holds. The third test rewrites
 * one part's map step by step, so its order matters.
 */
#include "core/part_ranges.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace launcher {
namespace {

TEST(PartRanges, AddingMergesNeighboursAndOverlaps) {
    struct Case {
        std::vector<ByteRange> before;
        ByteRange added;
        std::vector<ByteRange> after;
    };
    // Ends are exclusive: {10, 20} and {20, 30} share no byte but leave no gap, so they become
    // {10, 30}. {22, 28} touches neither neighbour and stays apart, in sorted place.
    const Case cases[] = {
        {{}, {10, 20}, {{10, 20}}},
        {{{10, 20}}, {20, 30}, {{10, 30}}},           // touching
        {{{10, 20}, {30, 40}}, {15, 35}, {{10, 40}}}, // bridging two
        {{{10, 20}, {30, 40}}, {22, 28}, {{10, 20}, {22, 28}, {30, 40}}},
        {{{10, 20}}, {0, 5}, {{0, 5}, {10, 20}}},
        {{{10, 20}}, {12, 18}, {{10, 20}}}, // inside
        {{{10, 20}}, {5, 5}, {{10, 20}}},   // empty
        {{{0, 4}, {8, 12}, {16, 20}}, {2, 17}, {{0, 20}}},
    };
    for (const Case& c : cases) {
        auto ranges = c.before;
        add_range(ranges, c.added);
        EXPECT_EQ(ranges, c.after) << c.added.first << "-" << c.added.end;
    }
}

TEST(PartRanges, TheMapReadsBackAndRefusesWhatNoWriterLeaves) {
    const PartRanges map{1000, {{0, 100}, {200, 1000}}};
    EXPECT_EQ(parse_part_ranges(part_ranges_text(map)), map);
    EXPECT_TRUE(part_complete(PartRanges{1000, {{0, 1000}}}));
    EXPECT_FALSE(part_complete(map));
    // 100 bytes from the first range plus 800 from the second; the prefix stops at the first gap,
    // at 100.
    EXPECT_EQ(written_bytes(map), 900u);
    EXPECT_EQ(written_prefix(map), 100u);
    for (const char* bad : {"", "orvel-part-ranges 2\nsize 10\n", "orvel-part-ranges 1\nsize x\n",
                            "orvel-part-ranges 1\nsize 10\n5 3\n",      // backwards
                            "orvel-part-ranges 1\nsize 10\n0 5\n4 8\n", // overlapping
                            "orvel-part-ranges 1\nsize 10\n6 8\n0 2\n", // out of order
                            "orvel-part-ranges 1\nsize 10\n0 11\n",     // past the size
                            "orvel-part-ranges 1\nsize 10\n0 5"})       // no end of line: fine
    {
        // True just for the last text: the overlapping one also contains "0 5" but goes on after
        // it.
        const bool readable = std::string(bad).ends_with("0 5");
        EXPECT_EQ(parse_part_ranges(bad).has_value(), readable) << bad;
    }
}

TEST(PartRanges, WhatIsOnDiskComesFromTheMapOrTheFilesLength) {
    testing::TempDir dir;
    const auto part = dir / "p.001";
    testing::write_file(part, std::string(500, 'a'));
    // An older launcher's part: the file's bytes from 0.
    EXPECT_EQ(part_on_disk(part), (PartRanges{0, {{0, 500}}}));
    // A map never claims more than the file holds.
    ASSERT_TRUE(write_part_ranges(part, PartRanges{1000, {{0, 100}, {300, 800}, {900, 1000}}}));
    // The file is 500 bytes long, so {300, 800} is cut to {300, 500} and {900, 1000} drops out;
    // the size 1000 stays.
    EXPECT_EQ(part_on_disk(part), (PartRanges{1000, {{0, 100}, {300, 500}}}));
    // A damaged map claims nothing: the bytes are fetched again, never trusted.
    testing::write_file(part_ranges_path(part), "orvel-part-ranges 1\nsize 1000\n9 1\n");
    EXPECT_EQ(part_on_disk(part), PartRanges{});
    EXPECT_EQ(part_on_disk(dir / "missing"), PartRanges{});
}

} // namespace
} // namespace launcher
