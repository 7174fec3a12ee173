/*
 * Checks how folder names are turned into paths with a closing slash, and how the desktop's
 * user-dirs text is parsed. The GetShellFolder tests depend on the environment and files under the
 * temporary root, while UserDirFromText gets its text and home folder as arguments.
 */
#include "common/ShellFolder.h"

#include "common/Paths.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace brisquel {
namespace {

TEST(GetShellFolder, MapsTheKnownNames) {
    test::TempRoot root;
    const std::string home = (root / "home").string();
    // The order of the steps matters, as each adds a source that outranks the one before:
    // "Personal" is first the bare home, then Documents once that folder exists, then the folder
    // named in user-dirs.dirs, although this test never creates Papers.
    EXPECT_EQ(GetShellFolder("AppData", false), (root / "data").string() + "/");
    EXPECT_EQ(GetShellFolder("Personal", false), home + "/");
    std::filesystem::create_directories(root / "home/Documents");
    EXPECT_EQ(GetShellFolder("Personal", false), home + "/Documents/");
    std::ofstream(root / "config/user-dirs.dirs")
        << "# written by the desktop\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    EXPECT_EQ(GetShellFolder("Personal", false), home + "/Papers/");
    // A name that is not mapped gives an empty string, without the slash.
    EXPECT_EQ(GetShellFolder("Cookies", false), "");
}

TEST(GetShellFolder, DoublesEveryBackslash) {
    test::TempRoot root;
    ::setenv("XDG_DATA_HOME", "/tmp/odd\\name\\", 1);
    // The literals are escaped: the real value holds two backslashes, which become four when the
    // flag is true. The added slash stays single.
    EXPECT_EQ(GetShellFolder("AppData", false), "/tmp/odd\\name\\/");
    EXPECT_EQ(GetShellFolder("AppData", true), "/tmp/odd\\\\name\\\\/");
}

TEST(UserDirFromText, ReadsTheDesktopSessionsFolderNames) {
    struct Case {
        const char* text;
        std::optional<std::filesystem::path> expected;
    };
    // $HOME counts only as a whole path component, so $HOMEWORK is refused. A last line without a
    // newline is accepted; a relative path, a missing closing quote or a longer key gives no
    // value.
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "/h/Papers"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"", "/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/h"},
        {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", std::nullopt},
        {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", std::nullopt},
        {"XDG_DOCUMENTS_DIRX=\"/no\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paths::UserDirFromText(c.text, "XDG_DOCUMENTS_DIR", "/h"), c.expected) << c.text;
}

}  // namespace
}  // namespace brisquel
