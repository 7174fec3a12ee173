#include "common/Clock.h"
#include "common/Paths.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

namespace brisquel {
namespace {

TEST(Paths, EverythingMovesBelowTheTestRoot) {
    test::TempRoot root;
    EXPECT_EQ(paths::MachineHiveFolder(), root.path() / "var/lib/brisquel/registry");
    EXPECT_EQ(paths::UserHiveFolder(), root.path() / "config/brisquel/registry");
    EXPECT_EQ(paths::RuntimeFolder(), root.path() / "run/brisquel");
    EXPECT_EQ(paths::AppDataFolder("RondelineCtrl"), root.path() / "data/Brisquel/RondelineCtrl");
}

TEST(Paths, InstalledDataPrefersTheRootOverride) {
    test::TempRoot root;
    EXPECT_EQ(paths::InstalledDataFolder().filename(), "brisquel");
    std::filesystem::create_directories(root.path() / "share/brisquel");
    EXPECT_EQ(paths::InstalledDataFolder(), root.path() / "share/brisquel");
}

TEST(ManualClock, SleepingAdvancesTime) {
    ManualClock clock(500);
    clock.SleepFor(std::chrono::milliseconds(300000));
    EXPECT_EQ(clock.NowMs(), 300500u);
}

}  // namespace
}  // namespace brisquel

namespace brisquel {
namespace {

TEST(TestSupport, FoldersOfTheTestAreKnown) {
    EXPECT_TRUE(std::filesystem::exists(test::SourceDir() / "PathsTest.cpp"));
    EXPECT_TRUE(std::filesystem::is_directory(test::BuildDir() / "bin"));
}

}  // namespace
}  // namespace brisquel
