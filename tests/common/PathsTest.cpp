/*
 * Checks where the program looks for its folders, both below a test root and by the layout of an
 * installed program, and that a manual clock moves only its own time. The last test confirms that
 * the source and build folders the tests rely on exist.
 */
#include "common/ManualClock.h"
#include "common/Paths.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

namespace brisquel {
namespace {

TEST(Paths, EverythingMovesBelowTheTestRoot) {
    test::TempRoot root;
    EXPECT_EQ(paths::MachineHiveFolder(), root.path() / "var/lib/brisquel/registry");
    EXPECT_EQ(paths::StateFolder(), root.path() / "var/lib/brisquel");
    EXPECT_EQ(paths::UserHiveFolder(), root.path() / "config/brisquel/registry");
    EXPECT_EQ(paths::RuntimeFolder(), root.path() / "run/brisquel");
    EXPECT_EQ(paths::AppDataFolder("RondelineCtrl"), root.path() / "data/Brisquel/RondelineCtrl");
}

TEST(Paths, InstalledDataPrefersTheRootOverride) {
    test::TempRoot root;
    // Without a data folder below the root a fallback is used, of which only the last name is
    // checked; creating the folder must change the very next answer.
    EXPECT_EQ(paths::InstalledDataFolder().filename(), "brisquel");
    std::filesystem::create_directories(root.path() / "share/brisquel");
    EXPECT_EQ(paths::InstalledDataFolder(), root.path() / "share/brisquel");
}

TEST(Paths, ThePrefixOfEachInstalledProgramFolder) {
    // A plain program folder loses one level and a trailing slash does not count as one, while a
    // folder below lib/cups loses three: /usr/lib/cups/filter gives /usr.
    const struct {
        const char* folder;
        const char* prefix;
    } cases[] = {
        {"/usr/bin", "/usr"},
        {"/opt/brisquel/sbin/", "/opt/brisquel"},
        {"/usr/lib/cups/filter", "/usr"},
        {"/tmp/p/lib/cups/backend", "/tmp/p"},
        {"/work/build/bin", "/work/build"},
        {"/srv/cups/filter", "/srv/cups"},  // not below lib/: an ordinary program folder
    };
    for (const auto& c : cases) EXPECT_EQ(paths::PrefixOfProgramFolder(c.folder), c.prefix) << c.folder;
}

TEST(Paths, ALibraryIsLookedForBesideTheProgramInTheBuildTree) {
    EXPECT_EQ(paths::ProgramLibrary("libnothere.so"), paths::ProgramFolder() / "libnothere.so");
}

TEST(ManualClock, SleepingAdvancesTime) {
    ManualClock clock(500);
    // Five minutes are added to the start value at once: 500 + 300000 = 300500.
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
