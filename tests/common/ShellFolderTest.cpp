#include "common/ShellFolder.h"

#include "common/Paths.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace brisquel {
namespace {

TEST(GetShellFolder, MapsTheKnownNames) {
    test::TempRoot root;
    const std::string home = (root / "home").string();
    EXPECT_EQ(GetShellFolder("AppData", false), (root / "data").string() + "/");
    EXPECT_EQ(GetShellFolder("Personal", false), home + "/");
    std::filesystem::create_directories(root / "home/Documents");
    EXPECT_EQ(GetShellFolder("Personal", false), home + "/Documents/");
    std::ofstream(root / "config/user-dirs.dirs")
        << "# written by the desktop\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    EXPECT_EQ(GetShellFolder("Personal", false), home + "/Papers/");
    EXPECT_EQ(GetShellFolder("Cookies", false), "");
}

TEST(GetShellFolder, DoublesEveryBackslash) {
    test::TempRoot root;
    ::setenv("XDG_DATA_HOME", "/tmp/odd\\name\\", 1);
    EXPECT_EQ(GetShellFolder("AppData", false), "/tmp/odd\\name\\/");
    EXPECT_EQ(GetShellFolder("AppData", true), "/tmp/odd\\\\name\\\\/");
}

}  // namespace
}  // namespace brisquel
