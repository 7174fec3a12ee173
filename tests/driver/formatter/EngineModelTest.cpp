/*
 * Checks Engine_Model directly, without producing a stream. Each case sets up a fresh model,
 * because the advances and directions depend on earlier calls, and then compares its paper
 * advances, head skews, nozzle ranges or row limit with fixed numbers.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "driver/formatter/Engine_Model.h"

using namespace brisquel::formatter;

TEST(EngineModel, AdvancesSchedulesAndModels) {
    struct Case {
        unsigned mode, raster, model;
        uint16_t a0, a1;
        std::vector<uint8_t> schedule;
    } cases[] = {
        {2, 12, 0, 29, 35, {1, 1, 1, 2}}, {2, 10, 0, 93, 99, {2}},   {2, 10, 1, 95, 97, {2}},
        {4, 11, 1, 15, 17, {1}},          {9, 11, 1, 7, 9, {1}},     {9, 10, 0, 23, 25, {2}},
        {0, 12, 0, 64, 64, {1, 2}},       {0, 10, 0, 208, 208, {2}}, {10, 15, 1, 31, 33, {1}},
    };
    for (const auto& c : cases) {
        Engine_Model m;
        m.Set_Printer_Model(c.model);
        ASSERT_TRUE(m.Setup_Mode(0, c.mode, 0, c.raster, 0, 600, false));
        EXPECT_EQ(m.Scheme().schedule, c.schedule) << c.mode << "/" << c.raster;
        // The calls form a sequence, and the two advances may differ: mode 2 with raster 12 on
        // model 0 gives 29, then 35, together 64.
        EXPECT_EQ(m.Next_Advance(0), c.a0) << c.mode << "/" << c.raster;
        EXPECT_EQ(m.Next_Advance(100), c.a1) << c.mode << "/" << c.raster;
    }
}

TEST(EngineModel, VerticalAlignmentSkews) {
    struct Case {
        unsigned value, mode, raster;
        uint16_t colour, second;
    } cases[] = {{3, 1, 12, 4, 0}, {10, 2, 12, 0, 6}, {14, 2, 12, 0, 0}, {7, 1, 12, 0, 0}, {0, 2, 15, 14, 0}};
    for (const auto& c : cases) {
        Engine_Model m;
        m.Set_Vertical_Alignment(c.value);
        m.Setup_Mode(0, c.mode, 0, c.raster, 0, 600, false);
        EXPECT_EQ(m.Head(0).Skew(), c.colour) << c.value;
        EXPECT_EQ(m.Head(1).Skew(), c.second) << c.value;
    }
}

TEST(EngineModel, ScaledPageOpensTheHeadsFromTheBottomNozzles) {
    Engine_Model m;
    ASSERT_TRUE(m.Setup_Mode(0, 2, 0, 11, 2000, 600, true));
    EXPECT_EQ(m.Peek_Advance(-1), 15);
    EXPECT_EQ(m.Head(0).First(), 32u - 7u);  // narrowed to 32-63, then up by half the edge advance
    EXPECT_EQ(m.Head(0).Last(), 63u);
    // Peeking did not use up the edge advance, so the same 15 comes back.
    EXPECT_EQ(m.Next_Advance(-1), 15);
    EXPECT_TRUE(m.Edge_Pass());
    // Between the zones the full range and the normal advances are back.
    EXPECT_EQ(m.Peek_Advance(1000), 35);
    EXPECT_EQ(m.Next_Advance(1000), 35);
    EXPECT_FALSE(m.Edge_Pass());
    EXPECT_EQ(m.Head(0).First(), 0u);
    // Black and photo heads print forward on scaled pages.
    EXPECT_EQ(m.Choose_Direction(kColourHead), 1u);
    // Two calls in a row for the colour head alternate the direction, so the order of these checks
    // matters.
    EXPECT_EQ(m.Choose_Direction(kColourHead), 2u);
}

TEST(EngineModel, RowLimitInInternalRows) {
    // Only mode 0 doubles the limit, 100 to 200; a limit of 0 stays 0.
    const std::tuple<unsigned, uint32_t, uint32_t> cases[] = {
        {0, 100, 200}, {1, 100, 100}, {2, 400, 400}, {9, 0, 0}};
    for (auto [mode, limit, internal] : cases) {
        Engine_Model m;
        m.Setup_Mode(0, mode, 0, 11, limit, 600, false);
        EXPECT_EQ(m.Converted_Row_Limit(), internal) << mode;
    }
}
