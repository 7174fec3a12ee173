// The filter's ink-low check at a page start: the warning is recorded in the printer's settings
// once per band, and its dialog goes to the monitor without holding up the page.
#include "driver/plugins/render/FilterHooks.h"

#include <gtest/gtest.h>

#include "driver/plugins/common/InkLowCheck.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

TEST(FilterHooksTest, InkLowCheckRecordsTheWarningOfALowCartridge) {
    test::TempRoot root;
    PrinterSettings settings("disc1");
    ASSERT_TRUE(settings.WriteCartridges(3, 1));  // colour, black
    ASSERT_TRUE(settings.WriteAlignNeed(0));
    ASSERT_TRUE(settings.WriteDword(kInkLowWarningMask, 0));
    InkCounters counters{};
    counters[6] = 455'000'000 / 100 * 90;  // magenta: 10 % of a colour cartridge left
    ASSERT_TRUE(settings.WriteInkCounters(counters));

    // No monitor listens on this port: the question fails on its own thread, the page goes on.
    FilterHooks hooks("disc1", "qovas:" + (root / "no-printer").string(), false, 7);
    hooks.InkLowCheck();
    const auto mask = settings.ReadDword(kInkLowWarningMask);
    ASSERT_TRUE(mask);
    EXPECT_NE(*mask, 0u);
    // The same band does not warn twice.
    hooks.InkLowCheck();
    EXPECT_EQ(settings.ReadDword(kInkLowWarningMask), mask);

    // A filter run outside the scheduler (no printer) reads and writes nothing.
    ASSERT_TRUE(settings.WriteDword(kInkLowWarningMask, 0));
    FilterHooks outside("", "", false);
    outside.InkLowCheck();
    EXPECT_EQ(settings.ReadDword(kInkLowWarningMask), 0u);
}

}  // namespace
}  // namespace brisquel::driver
