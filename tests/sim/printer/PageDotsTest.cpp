/*
 * Checks the store of printed dots, which counts how often each plane, row and column was hit and
 * holds the counts in tiles, up to a limit in bytes. Dots go in through Add; the tests read them
 * back by lookup, by iterator and by tile row and require the views to agree. Negative
 * coordinates, the limit and a move are covered too.
 */
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "sim/printer/decoder/PageDots.h"

using namespace brisquel::sim::printer;

TEST(PageDots, CountsDotsAnywhereAndListsEachOnce) {
    PageDots dots(size_t{64} << 20);
    // Tile corners on both sides of zero, far apart, every plane; some printed more than once.
    const std::map<PageDots::Key, int> printed = {
        {{0, 0, 0}, 1},      {{0, 63, 255}, 2},  {{0, 64, 256}, 1},     {{0, -1, -1}, 3}, {{0, -64, -256}, 1},
        {{0, -65, -257}, 1}, {{3, 5000, 40}, 1}, {{3, 5000, 22000}, 2}, {{6, -3, 7}, 1},  {{1, 7, 7}, 255},
        {{2, 1, 1}, 1},      {{4, 9, 9}, 1},     {{5, 0, 300}, 4},
    };
    for (const auto& [key, times] : printed)
        for (int i = 0; i < times; ++i)
            ASSERT_TRUE(dots.Add(std::get<0>(key), std::get<1>(key), std::get<2>(key)));
    ASSERT_TRUE(dots.Add(1, 7, 7));  // the count stays at its largest value
    // size counts distinct positions, so the repeated hits above do not raise it.
    EXPECT_EQ(dots.size(), printed.size());
    std::map<PageDots::Key, int> listed;
    // emplace reports false for a key seen before, so a dot listed twice fails here.
    for (const auto& [key, times] : dots) EXPECT_TRUE(listed.emplace(key, times).second);
    EXPECT_EQ(listed, printed);
    for (const auto& [key, times] : printed) {
        EXPECT_EQ(dots.Times(std::get<0>(key), std::get<1>(key), std::get<2>(key)), unsigned(times));
        EXPECT_EQ(dots.count(key), 1u);
    }
    const PageDots::Key unprinted[] = {{0, 1, 0},       {1, 0, 0}, {3, 5000, 41},
                                       {0, -100000, 5}, {7, 0, 0}, {-1, 0, 0}};
    // Lookups of unprinted positions, even far away or in a plane that does not exist, answer 0.
    for (const auto& key : unprinted) EXPECT_EQ(dots.count(key), 0u);
    // The extent spans all planes: -65 and -257 come from plane 0, 5000 and 22000 from plane 3.
    const PageDots::Extent e = dots.Bounds();
    EXPECT_EQ(std::tie(e.firstRow, e.lastRow, e.firstColumn, e.lastColumn),
              std::make_tuple(-65, 5000, -257, 22000));
}

TEST(PageDots, RefusesPlanesOutsideTheHeadsAndGrowthPastItsCap) {
    // The 1024 bytes beyond two tiles leave room for whatever else counts toward the cap, but not
    // for a third tile.
    PageDots dots(2 * PageDots::kTileBytes + 1024);
    EXPECT_FALSE(dots.Add(7, 0, 0));
    EXPECT_FALSE(dots.Add(-1, 0, 0));
    ASSERT_TRUE(dots.Add(0, 0, 0));
    ASSERT_TRUE(dots.Add(0, 0, PageDots::kTileColumns));  // a second tile
    EXPECT_FALSE(dots.Add(0, PageDots::kTileRows, 0));    // a third does not fit
    EXPECT_FALSE(dots.Add(0, 1 << 30, 0));                // nor an index reaching that far
    EXPECT_TRUE(dots.Add(0, 1, 1));                       // room in the tiles held
    // The refused calls leave no trace: only the three accepted dots count.
    EXPECT_EQ(dots.size(), 3u);
    EXPECT_LE(dots.MemoryBytes(), dots.MaxBytes());
    EXPECT_GE(dots.MemoryBytes(), 2 * PageDots::kTileBytes);
    PageDots none(0);
    EXPECT_FALSE(none.Add(0, 0, 0));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.begin(), none.end());
}

TEST(PageDots, TileRowsHoldTheDotsInTheIteratorsOrderAndAMovedPageCountsOn) {
    PageDots dots(size_t{64} << 20);
    const PageDots::Key printed[] = {{0, 63, 255},  {0, 64, 256}, {0, -1, -1}, {0, 0, 0},   {0, 0, 0},
                                     {3, 5000, 40}, {3, 70, 300}, {6, -3, 7},  {1, 200, 1}, {0, 63, 254}};
    for (const auto& [plane, row, column] : printed) ASSERT_TRUE(dots.Add(plane, row, column));
    std::vector<PageDots::value_type> listed(dots.begin(), dots.end());
    std::vector<PageDots::value_type> visited;
    for (int plane = 0; plane < PageDots::kPlanes; ++plane)
        dots.ForEachTileRow(plane, [&](int row, int firstColumn, auto counts) {
            // A tile row also carries cells that were not printed; skipping the zeros leaves just
            // what the iterators list. Cell i lies at column firstColumn + i.
            for (size_t i = 0; i < counts.size(); ++i)
                if (counts[i] != 0)
                    visited.push_back({{plane, row, firstColumn + static_cast<int>(i)}, int{counts[i]}});
        });
    EXPECT_EQ(visited, listed);
    // The page remembers the tiles it counted into last; moved, it goes on counting in them.
    PageDots moved = std::move(dots);
    ASSERT_TRUE(moved.Add(0, 0, 0));
    ASSERT_TRUE(moved.Add(3, 70, 301));
    EXPECT_EQ(moved.Times(0, 0, 0), 3u);
    EXPECT_EQ(moved.Times(3, 70, 301), 1u);
    // (0, 0, 0) was already held with a count of 2, so only (3, 70, 301) is new: 9 + 1 = 10.
    EXPECT_EQ(moved.size(), listed.size() + 1);
}
