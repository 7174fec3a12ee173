// The ink levels the backend reports at a job's end, from the printer's stored counters.
#include <gtest/gtest.h>

#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/monitor/JobFeeder.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

TEST(MarkerLevelsTest, PercentLeftOfEachCounterTheCartridgesUse) {
    test::TempRoot root;
    const driver::PrinterSettings settings("Disc Printer");
    EXPECT_EQ(JobFeeder::MarkerLevels("Disc Printer"), std::nullopt);  // nothing stored

    ASSERT_TRUE(settings.WriteCartridges(3, 1));  // colour (C, M, Y) left, black right
    driver::InkCounters counters{};
    counters[3] = 0;                // cyan: nothing used
    counters[6] = 455'000'000 / 2;  // magenta: half
    counters[9] = 900'000'000;      // yellow: more than a cartridge holds
    counters[0] = 398'000'000 / 4;  // black: a quarter
    ASSERT_TRUE(settings.WriteInkCounters(counters));
    EXPECT_EQ(JobFeeder::MarkerLevels("Disc Printer"), "marker-levels=100,50,0,75");
}

}  // namespace
}  // namespace brisquel::monitor
