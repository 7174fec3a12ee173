/*
 * Tests the low-ink check, which works out the percentage left in a slot, sorts it into a band of
 * 25, 15 or 5 percent and records the band as a mask bit in the printer's settings. A bit that is
 * already set suppresses the warning, so state carries over from one call to the next. The
 * InkLowBands tests are pure tables, while the fixture tests start from stored settings with an
 * empty mask and drive the check through the counters.
 */
#include "driver/plugins/common/InkLowCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "driver/plugins/common/ModelProfile.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

constexpr std::uint32_t kColor = 3;
constexpr std::uint32_t kBlack = 1;
constexpr std::uint32_t kColorCapacity = 455'000'000;

// Counters that leave `percent` of a full colour cartridge (its fullest of C, M, Y decides).
std::uint32_t ColorUsedFor(std::uint32_t percent) {
    // Dividing first keeps the product within 32 bits: 4,550,000 x 75 = 341,250,000 for 25 percent
    // left. The capacity is a multiple of 100, so nothing is lost. A percentage above 100 would
    // wrap around.
    return kColorCapacity / 100 * (100 - percent);
}

class InkLowCheckTest : public ::testing::Test {
protected:
    // Starts with both cartridges full, no alignment pending and nothing warned yet. The last
    // warned percentage and cartridge are not written, so a test can tell from their absence that
    // no dialog was recorded.
    void SetUp() override {
        ASSERT_TRUE(settings_.WriteCartridges(kColor, kBlack));
        ASSERT_TRUE(settings_.WriteAlignNeed(0));
        ASSERT_TRUE(settings_.WriteDword(kInkLowWarningMask, 0));
        InkCounters counters{};
        ASSERT_TRUE(settings_.WriteInkCounters(counters));
    }

    // Half and a third of the count go to the other two inks, so the value passed in decides the
    // level. A failed assertion in here leaves only this helper, and the calling test goes on.
    void SetColorUsed(std::uint32_t used) {
        ASSERT_TRUE(settings_.UpdateInkCounters([used](InkCounters& c) {
            c[3] = used / 2;  // C
            c[6] = used;      // M: the largest of the three counts
            c[9] = used / 3;  // Y
        }));
    }

    // Members are built in this order and destroyed in reverse, so the temporary root is in place
    // for the whole life of the settings.
    test::TempRoot root_;
    PrinterSettings settings_{"disc1"};
};

TEST(InkLowBands, PercentAndBandTable) {
    struct Case {
        std::uint32_t capacity, used;
        std::optional<std::int64_t> percent;
        std::uint32_t band;
    };
    // The bands include their upper edge: 25 is in the 25 band, 26 in none. The percentage is cut
    // towards zero: 45,000,000 over the capacity is -9.89 and gives -9. That needs signed 64-bit
    // arithmetic.
    const Case cases[] = {
        {kColorCapacity, 0, 100, 0},
        {kColorCapacity, ColorUsedFor(26), 26, 0},
        {kColorCapacity, ColorUsedFor(25), 25, kInkLowBand25},
        {kColorCapacity, ColorUsedFor(16), 16, kInkLowBand25},
        {kColorCapacity, ColorUsedFor(15), 15, kInkLowBand15},
        // (capacity - used) x 100 is 6.37e9 here: beyond 32 bits.
        {kColorCapacity, 391'300'000, 14, kInkLowBand15},
        {kColorCapacity, ColorUsedFor(6), 6, kInkLowBand15},
        {kColorCapacity, ColorUsedFor(5), 5, kInkLowBand5},
        {kColorCapacity, 454'999'999, 0, kInkLowBand5},
        {kColorCapacity, kColorCapacity, 0, kInkLowBand5},
        {kColorCapacity, 500'000'000, -9, 0},  // beyond the capacity: no band
        {kColorCapacity, 0xFFFFFFFFu, -843, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        EXPECT_EQ(InkPercentLeft(c.capacity, c.used), c.percent);
        EXPECT_EQ(InkLowBand(*c.percent), c.band);
    }
    // A capacity of zero has no percentage. It stands outside the table because the loop
    // dereferences the expected value.
    EXPECT_EQ(InkPercentLeft(0, 0), std::nullopt);
}

TEST(InkLowBands, MaskPositionsAndCartridgeByType) {
    struct Case {
        std::uint32_t type, bit, cart;
    };
    // Each cartridge position has its own group of eight bits: the 15 band is 0x2 for position 1,
    // 0x200 for position 2 and 0x20000 for position 3. Types 0, 8 and 10 have no position and so
    // no bit.
    const Case cases[] = {
        {1, 0x2, 1},   {4, 0x2, 1},     {6, 0x2, 1}, {3, 0x200, 2}, {5, 0x200, 2},
        {7, 0x200, 2}, {2, 0x20000, 3}, {8, 0, 0},   {0, 0, 0},     {10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(InkLowMaskBit(c.type, kInkLowBand15), c.bit);
        EXPECT_EQ(InkLowCartOf(c.type), c.cart);
    }
}

TEST_F(InkLowCheckTest, EachBandWarnsOncePerCartridge) {
    std::vector<InkLowWarning> shown;
    auto show = [&shown](const InkLowWarning& w) { shown.push_back(w); };

    SetColorUsed(391'300'000);  // 14 % left
    EXPECT_EQ(InkLowWarningDialog("disc1", show), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].cartridge, kInkLowCartColor);
    // The warning carries the band's upper edge, 15, and not the measured 14.
    EXPECT_EQ(shown[0].percent, 15u);
    EXPECT_EQ(settings_.ReadDword(kInkLowWarningMask), 0x200u);
    EXPECT_EQ(settings_.ReadDword(kInkLowWarningPercent), 15u);
    EXPECT_EQ(settings_.ReadDword(kInkLowWarningCart), kInkLowCartColor);

    // The next page at the same level shows nothing.
    EXPECT_EQ(InkLowWarningDialog("disc1", show), 1);
    EXPECT_EQ(shown.size(), 1u);

    // With 4 percent left the next band is reached. Its bit 0x100 joins the 0x200 already stored,
    // which gives 0x300.
    SetColorUsed(ColorUsedFor(4));
    EXPECT_EQ(InkLowWarningDialog("disc1", show), 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].percent, 5u);
    EXPECT_EQ(settings_.ReadDword(kInkLowWarningMask), 0x300u);
}

TEST_F(InkLowCheckTest, TheFirstSlotWithANewBandIsTaken) {
    // Left colour at 14 %, right black at 20 %: the colour is warned first, the black on the
    // next page.
    SetColorUsed(391'300'000);
    // The black capacity is 398,000,000, so 318,400,000 used leaves 20 percent, which is in the 25
    // band. One call gives at most one warning, so this band waits for the second call.
    ASSERT_TRUE(settings_.UpdateInkCounters([](InkCounters& c) { c[0] = 398'000'000 / 100 * 80; }));
    auto first = CheckInkLow(settings_);
    ASSERT_TRUE(first.warning);
    EXPECT_EQ(first.warning->cartridge, kInkLowCartColor);
    auto second = CheckInkLow(settings_);
    ASSERT_TRUE(second.warning);
    EXPECT_EQ(second.warning->cartridge, kInkLowCartBlack);
    EXPECT_EQ(second.warning->percent, 25u);
    // 0x200 is the colour cartridge's 15 band and 0x4 the black one's 25 band.
    EXPECT_EQ(settings_.ReadDword(kInkLowWarningMask), 0x204u);
    EXPECT_FALSE(CheckInkLow(settings_).warning);
}

TEST_F(InkLowCheckTest, PendingAlignmentRecordsTheBandButAsksForNoDialog) {
    ASSERT_TRUE(settings_.WriteAlignNeed(1));
    SetColorUsed(391'300'000);
    int shown = 0;
    EXPECT_EQ(InkLowWarningDialog("disc1", [&shown](const InkLowWarning&) { ++shown; }), 1);
    EXPECT_EQ(shown, 0);
    // The bit is set although nothing was shown, so this band counts as warned. The percentage and
    // cartridge values stay absent because they belong to a warning that was given.
    EXPECT_EQ(settings_.ReadDword(kInkLowWarningMask), 0x200u);
    EXPECT_EQ(settings_.ReadDword(kInkLowWarningPercent), std::nullopt);
    EXPECT_EQ(settings_.ReadDword(kInkLowWarningCart), std::nullopt);
}

TEST_F(InkLowCheckTest, NoBandBeyondTheCapacityAndNoneForTypesWithoutOne) {
    // 500,000,000 used comes to -9 percent. The settings still count as readable, but a negative
    // percentage is in no band.
    SetColorUsed(500'000'000);
    EXPECT_TRUE(CheckInkLow(settings_).readable);
    EXPECT_FALSE(CheckInkLow(settings_).warning);
    // No cartridge in the left slot (capacity 0), a full black one on the right.
    ASSERT_TRUE(settings_.WriteCartridges(0, kBlack));
    EXPECT_FALSE(CheckInkLow(settings_).warning);
    EXPECT_EQ(settings_.ReadDword(kInkLowWarningMask), 0u);
}

TEST_F(InkLowCheckTest, UnreadableSettingsGiveZeroAndWriteNothing) {
    int shown = 0;
    // One missing cartridge value makes the whole check fail with 0, even though the left slot
    // alone would be due for a warning at 14 percent.
    ASSERT_TRUE(settings_.DeleteValue("CartRight"));
    SetColorUsed(391'300'000);
    EXPECT_EQ(InkLowWarningDialog("disc1", [&shown](const InkLowWarning&) { ++shown; }), 0);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(settings_.ReadDword(kInkLowWarningMask), 0u);
}

// The threads stand for jobs that each open the same printer's settings on their own. Looking at
// the mask and setting the bit has to be one step: if two jobs could both read 0 before either
// wrote, both would warn.
TEST_F(InkLowCheckTest, JobsPrintingAtOnceWarnOnceForABand) {
    SetColorUsed(391'300'000);
    std::atomic<int> warnings{0};
    std::vector<std::thread> jobs;
    for (int i = 0; i < 8; ++i) {
        jobs.emplace_back([&warnings] {
            PrinterSettings own("disc1");
            if (CheckInkLow(own).warning) ++warnings;
        });
    }
    for (std::thread& job : jobs) job.join();
    EXPECT_EQ(warnings.load(), 1);
    EXPECT_EQ(settings_.ReadDword(kInkLowWarningMask), 0x200u);
}

}  // namespace
}  // namespace brisquel::driver
