/*
 * Checks how a page's ink usage is added to a printer's stored ink counters. Each test puts known
 * counters into the settings of queue disc1, calls UpdateInkLevels and compares the counters that
 * are not 0 with an expected map, so ink booked to a wrong counter fails as well as a wrong sum.
 * The cases cover the choice of counters, an ink set that is refused, the top of the 32-bit range
 * and several processes adding at once.
 */
#include "driver/plugins/render/InkLevels.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/settings/Key.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

using Usage = std::array<std::uint32_t, kInkUsageCount>;  // C, M, Y, K, light m, light c

class InkLevelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        spooler::PrinterInfo info;
        info.name = "disc1";
        info.makeAndModel = "Disc Printer";
        info.deviceUri = "qovas:/dev/usb/lp0";
        ASSERT_TRUE(settings_.InstallDefaults(info));
        ASSERT_TRUE(settings_.WriteInkCounters(InkCounters{}));
    }
    // Counter name -> value, for the counters that are not 0.
    std::map<std::string, std::uint32_t> NonZero() {
        // A failed read is reported as a test failure but does not stop the helper, which then
        // goes on with counters of 0.
        InkCounters counters{};
        EXPECT_TRUE(settings_.ReadInkCounters(counters));
        std::map<std::string, std::uint32_t> out;
        for (std::size_t i = 0; i < kInkCounterCount; ++i)
            if (counters[i] != 0) out[std::string(kInkCounterNames[i])] = counters[i];
        return out;
    }

    // Declared before settings_, so it is constructed first and destroyed last.
    test::TempRoot root_;
    PrinterSettings settings_{"disc1"};
};

TEST_F(InkLevelsTest, UsageGoesToTheCountersOfTheInkSetAndTheInstalledCartridges) {
    struct Case {
        InkSet inkSet;
        // Cartridge numbers count on either side: 6 selects LevelK0 both as left with Black and as
        // right with CMYK.
        std::uint32_t left, right;
        std::map<std::string, std::uint32_t> expected;
    };
    // Six different amounts, so two swapped colours show up in the result.
    const Usage usage = {1, 2, 3, 4, 5, 6};
    const Case cases[] = {
        {InkSet::Black, 0, 1, {{"LevelK", 4}}},
        {InkSet::Black, 0, 4, {{"LevelK2", 4}}},
        {InkSet::Black, 6, 0, {{"LevelK0", 4}}},
        {InkSet::CMY, 3, 0, {{"LevelC", 1}, {"LevelM", 2}, {"LevelY", 3}}},
        {InkSet::CMY, 0, 5, {{"LevelC2", 1}, {"LevelM2", 2}, {"LevelY2", 3}}},
        {InkSet::CMYK, 7, 6, {{"LevelC0", 1}, {"LevelM0", 2}, {"LevelY0", 3}, {"LevelK0", 4}}},
        // Six inks: K goes to the photo cartridge, never to a black counter.
        {InkSet::CMYKcm,
         3,
         2,
         {{"LevelC", 1},
          {"LevelM", 2},
          {"LevelY", 3},
          {"LevelPhotoK", 4},
          {"LevelPhotoC", 6},
          {"LevelPhotoM", 5}}},
    };
    for (const Case& c : cases) {
        // Usage adds up, so each case has to start from 0 again.
        ASSERT_TRUE(settings_.WriteInkCounters(InkCounters{}));
        EXPECT_TRUE(UpdateInkLevels(settings_, usage, static_cast<std::uint32_t>(c.inkSet), c.left, c.right));
        EXPECT_EQ(NonZero(), c.expected)
            << "ink set " << static_cast<int>(c.inkSet) << ", " << c.left << "/" << c.right;
    }
}

TEST_F(InkLevelsTest, AnUnknownInkSetFailsAndWritesNothing) {
    InkCounters before{};
    // A value other than 0 tells untouched counters from cleared ones.
    before[0] = 17;
    ASSERT_TRUE(settings_.WriteInkCounters(before));
    // Cartridges 7 and 6 work with CMYK above, so the refusal comes from ink set 4.
    EXPECT_FALSE(UpdateInkLevels(settings_, Usage{1, 1, 1, 1, 1, 1}, 4, 7, 6));
    EXPECT_EQ(NonZero(), (std::map<std::string, std::uint32_t>{{"LevelK", 17}}));
}

TEST_F(InkLevelsTest, CountersStopAtTheTopAndANearlyEmptyCartridgeStaysNearlyEmpty) {
    InkCounters start{};
    start[0] = 0xFFFFFF00;  // LevelK: almost used up
    start[3] = 0x80000001;  // LevelC: past 2^31, still counting
    ASSERT_TRUE(settings_.WriteInkCounters(start));
    // LevelK would pass 32 bits (0xFFFFFF00 + 0x1000) and stops at 0xFFFFFFFF instead of wrapping
    // to a small value; LevelC just gains 0x10.
    EXPECT_TRUE(UpdateInkLevels(settings_, Usage{0x10, 0, 0, 0x1000, 0, 0}, 2, 3, 1));
    EXPECT_EQ(NonZero(),
              (std::map<std::string, std::uint32_t>{{"LevelK", 0xFFFFFFFF}, {"LevelC", 0x80000011}}));
    EXPECT_TRUE(UpdateInkLevels(settings_, Usage{0, 0, 0, 0xFFFFFFFF, 0, 0}, 0, 0, 1));
    EXPECT_EQ(NonZero()["LevelK"], 0xFFFFFFFFu);
}

TEST_F(InkLevelsTest, PagesAddedByEightProcessesAtOnceAllCount) {
    constexpr int kProcesses = 8;
    constexpr int kPages = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const PrinterSettings settings("disc1");
            bool ok = true;
            const Usage usage = {1, 2, 3, static_cast<std::uint32_t>(p + 1), 5, 6};
            // The update stands before "&& ok", so the remaining pages are still added after a
            // failure.
            for (int i = 0; i < kPages; ++i) ok = UpdateInkLevels(settings, usage, 2, 3, 1) && ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // Waiting starts only after all forks, so the children can overlap; an update lost between
    // them would leave a sum short, such as LevelK below 1440.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // K: every process adds its own number per page: 40 * (1 + ... + 8).
    EXPECT_EQ(NonZero(), (std::map<std::string, std::uint32_t>{{"LevelC", 1 * kProcesses * kPages},
                                                               {"LevelM", 2 * kProcesses * kPages},
                                                               {"LevelY", 3 * kProcesses * kPages},
                                                               {"LevelK", kPages * 36}}));
}

}  // namespace
}  // namespace brisquel::driver
