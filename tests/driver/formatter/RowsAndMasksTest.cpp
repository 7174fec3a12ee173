/*
 * Checks the steps between raster rows and nozzle data on inputs small enough to work out by hand.
 * Row_Ring, given a Line_Pool, splits a line into phases and holds the row until it has been used
 * once per phase and pass. Pass_Mask thins bytes for one pass, and Bit_Transposer gathers eight
 * rows into column bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "driver/formatter/Bit_Transposer.h"
#include "driver/formatter/Line_Pool.h"
#include "driver/formatter/Pass_Mask.h"
#include "driver/formatter/Printhead.h"
#include "driver/formatter/Row_Ring.h"

using namespace brisquel::formatter;

TEST(PassMask, KindsPrintEveryDotAsOftenAsIntended) {
    struct Case {
        unsigned kind, passes, timesPrinted;
    } cases[] = {{0, 1, 1}, {7, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {9, 3, 2}};
    for (const auto& c : cases) {
        auto mask = Pass_Mask::Create(c.kind);
        ASSERT_EQ(mask->Pass_Count(), c.passes) << c.kind;
        // Any run of c.passes consecutive passes must cover the byte, wherever it begins. start +
        // p therefore runs past the pass count, and the patterns have to repeat.
        for (unsigned start = 0; start < c.passes; ++start) {
            unsigned seen[8] = {};
            for (unsigned p = 0; p < c.passes; ++p) {
                uint8_t b = 0xFF;
                uint32_t dots = 0;
                mask->Apply(start + p, &b, &b + 1, &dots);
                EXPECT_EQ(dots, static_cast<uint32_t>(__builtin_popcount(b)));
                for (int i = 0; i < 8; ++i) seen[i] += (b >> i) & 1;
            }
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(seen[i], c.timesPrinted) << "kind " << c.kind << " bit " << i;
        }
    }
    auto three = Pass_Mask::Create(2);
    uint8_t row[3] = {0xFF, 0xFF, 0xFF};
    // The dot counter may be null. The three patterns 0x92, 0x49 and 0x24 share no bit and
    // together make 0xFF.
    three->Apply(0, row, row + 1, nullptr);
    three->Apply(1, row + 1, row + 2, nullptr);
    three->Apply(2, row + 2, row + 3, nullptr);
    EXPECT_EQ(row[0], 0x92);
    EXPECT_EQ(row[1], 0x49);
    EXPECT_EQ(row[2], 0x24);
    uint8_t two[2] = {0xFF, 0xFF};
    uint32_t dots = 0;
    Pass_Mask::Create(1)->Apply(1, two, two + 2, &dots);
    EXPECT_EQ(two[0], 0xAA);
    EXPECT_EQ(dots, 8u);
}

TEST(BitTransposer, ColumnsCarryOneBitPerNozzleRow) {
    uint8_t rowsData[8][2] = {};
    rowsData[0][0] = 0x80;
    const uint8_t* rows[8];
    for (int k = 0; k < 8; ++k) rows[k] = rowsData[k];
    uint8_t out[16] = {};
    // A lone first pixel of row 0 is bit 0 of output byte 0.
    EXPECT_TRUE(Bit_Transposer::Transpose(rows, out, 0, 1, 8));
    EXPECT_EQ(out[0], 0x01);
    for (int j = 1; j < 8; ++j) EXPECT_EQ(out[j], 0);
    // Every row's first pixel set gives FF in the first column.
    for (int k = 0; k < 8; ++k) rowsData[k][0] = 0x80;
    EXPECT_TRUE(Bit_Transposer::Transpose(rows, out, 0, 1, 8));
    EXPECT_EQ(out[0], 0xFF);
    for (int j = 1; j < 8; ++j) EXPECT_EQ(out[j], 0);
    // Row k, pixel j lands in bit k of byte j, with a stride.
    uint8_t strided[2 * 16] = {};
    // Moves the data to byte 1, which the call reaches with start 1. Row k has just pixel k set,
    // so output byte j must hold bit j alone.
    for (int k = 0; k < 8; ++k) rowsData[k][0] = 0, rowsData[k][1] = static_cast<uint8_t>(0x80 >> k);
    EXPECT_TRUE(Bit_Transposer::Transpose(rows, strided, 1, 2, 8));
    for (int j = 0; j < 8; ++j) EXPECT_EQ(strided[j * 2], 1 << j) << j;
    uint8_t zeroRows[8][1] = {};
    for (int k = 0; k < 8; ++k) rows[k] = zeroRows[k];
    uint8_t cleared[8];
    // Filled beforehand so that the zeros must come from Transpose, which writes blank columns
    // even when it returns false.
    std::fill(std::begin(cleared), std::end(cleared), 0xEE);
    EXPECT_FALSE(Bit_Transposer::Transpose(rows, cleared, 0, 1, 8));
    for (uint8_t b : cleared) EXPECT_EQ(b, 0);
}

TEST(Printhead, NozzleOrderReversesEachGroupOfEight) {
    // The four values fit 8 * (i / 8) + 8 - i % 8, counted from 1: index 15 gives 8 + 8 - 7 = 9.
    EXPECT_EQ(Printhead::Nozzle_Order(0), 8u);
    EXPECT_EQ(Printhead::Nozzle_Order(7), 1u);
    EXPECT_EQ(Printhead::Nozzle_Order(8), 16u);
    EXPECT_EQ(Printhead::Nozzle_Order(15), 9u);
    EXPECT_EQ(Printhead::Column_Offset(0, 300), 8u);
    EXPECT_EQ(Printhead::Column_Offset(2, 600), 16u);
    EXPECT_EQ(Printhead::Column_Offset(1, 600), 0u);
}

class RingTest : public ::testing::Test {
protected:
    // Declared before ring, which is handed its address, so it is destroyed after ring.
    Line_Pool shared;
    Row_Ring ring;
    // Hides the SetUp() without arguments that gtest calls, so nothing runs by itself: each test
    // calls this with its own sizes, and may call it again to start over.
    void SetUp(unsigned phases, unsigned lineBytes) {
        shared.Init(7800, 16, 4);
        std::vector<uint8_t> positions;
        for (unsigned p = 0; p < phases; ++p) positions.push_back(static_cast<uint8_t>(p));
        ring.Set_Up(1, 0, 32, lineBytes, phases, positions, &shared);
    }
};

TEST_F(RingTest, PhaseSplitOfTwoAndAlignment) {
    SetUp(2, 8);
    // Pixels 0-3 and 12-15 are set. Phase 0 takes 0, 2, ... 14, which gives 11000011 = 0xC3, and
    // the odd pixels of phase 1 give the same.
    const uint8_t line[8] = {0xF0, 0x0F, 0, 0, 0, 0, 0, 0};
    Raster_Row& r = ring.Store(5, line, 0, 8);
    EXPECT_EQ(r.First(), 0u);
    EXPECT_EQ(r.End(), 1u);
    EXPECT_EQ(r.Phase(0)[0], 0xC3);
    EXPECT_EQ(r.Phase(1)[0], 0xC3);

    SetUp(4, 16);
    uint8_t wide[16] = {};
    wide[5] = 0xFF;
    Raster_Row& q = ring.Store(1, wide, 5, 6);
    EXPECT_EQ(q.First(), 1u);  // X start 5 aligned down to 4
    EXPECT_EQ(q.End(), 2u);
    // Pixels 8-15 of the aligned four bytes: index 2 and 3 of every phase.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(q.Phase(p)[1], 0x30) << p;
}

TEST_F(RingTest, ZeroRangeIsEmptyAndUsesEndAfterPhasesTimesPasses) {
    SetUp(2, 8);
    const uint8_t zeros[8] = {};
    EXPECT_TRUE(ring.Store(3, zeros, 0, 8).Empty());
    EXPECT_FALSE(ring.Get_Phase_Copy(3, 0).Has_Data());

    const uint8_t line[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0};
    auto mask = Pass_Mask::Create(2);
    Raster_Row& r = ring.Store(4, line, 0, 8);
    r.Set_Mask(mask.get(), mask->Pass_Count());
    // Two phases times the three passes of kind 2 make 6 uses; the row must hold data before each
    // one and be empty after the last.
    for (int use = 0; use < 6; ++use) {
        ASSERT_FALSE(r.Empty()) << use;
        r.Use();
    }
    EXPECT_TRUE(r.Empty());
    EXPECT_EQ(ring.Get(40), nullptr);  // outside the window reads as nothing
}

TEST(LinePool, SlotsComeBackClearOverTheirClearWidthAndMargins) {
    Line_Pool pool;
    ASSERT_TRUE(pool.Init(100, 2, 4));
    // Width 0 selects the full slot width of 100.
    for (unsigned width : {0u, 20u}) {
        pool.Set_Clear_Width(width);
        const unsigned cleared = width == 0 ? 100 : width;
        // Dirty every byte a caller may touch, margins included, then take the slot again.
        for (unsigned round = 0; round < 2; ++round) {
            uint8_t* slot = pool.Next_Slot();
            // The index is made signed so that i = 0 reaches slot[-4], the first byte of the left
            // margin.
            for (unsigned i = 0; i < 2 * 4 + cleared; ++i)
                ASSERT_EQ(slot[int(i) - 4], 0) << width << " " << i;
            // Dirties this slot, then steps over the other of the two, so that the next round gets
            // this one back.
            std::fill(slot - 4, slot + cleared + 4, 0xAB);
            pool.Next_Slot();
        }
    }
}
