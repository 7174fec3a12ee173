// Names of rips: the two stamps, outside text made into file names, and the clean-up of old
// master images.
#include <gtest/gtest.h>

#include <fstream>

#include "devicectl/burner/RipNames.h"
#include "tests/support/TempRoot.h"

namespace rondelinectrl {
namespace {

namespace fs = std::filesystem;

std::tm Time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // The tm structure counts years from 1900 and months from 0, so December 2026 is stored as 126
    // and 11. The weekday and day of the year stay zero, so only stamps that don't use them can be
    // tested with it.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(RipNames, Stamps) {
    EXPECT_EQ(CompactStamp(Time(2026, 12, 13, 21, 56, 25)), "21562512132026");
    // Single digits are padded, and the order is time, month, day, year: 09 05 07, 02 03, 2026.
    EXPECT_EQ(CompactStamp(Time(2026, 2, 3, 9, 5, 7)), "09050702032026");
    EXPECT_EQ(LabelStamp(Time(2026, 2, 3, 9, 5, 7)), "_09h05m07s_02-03-2026");
}

TEST(RipNames, OutsideTextBecomesOneSafeName) {
    const std::string accents = "\xC3\xA9";  // two bytes each
    struct Case {
        std::string text, name;
    };
    // Separators and control characters turn into underscores one for one, and so does a leading
    // dot. Thus "../x" gives "_._x": the first dot and the slash are replaced, the second dot
    // stays. A bare ".." shrinks to a single underscore, and empty text stays empty, so a caller
    // needing a name must supply one.
    const Case cases[] = {
        {"Plain Title (Live)", "Plain Title (Live)"},
        {"AC/DC\\Back", "AC_DC_Back"},
        {std::string("a\0b", 3), "a_b"},
        {"tab\there\nnew\x7F", "tab_here_new_"},
        {".hidden", "_hidden"},
        {".", "_"},
        {"..", "_"},
        {"../x", "_._x"},
        {"", ""},
        {std::string(300, 'a'), std::string(200, 'a')},
        // The cut never splits a character: 199 bytes plus the next two-byte one would be 201.
        {std::string(199, 'a') + accents + "b", std::string(199, 'a')},
        {std::string(198, 'a') + accents + "b", std::string(198, 'a') + accents},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeFileName(c.text), c.name) << c.text;
    }
}

TEST(RipNames, OnlyPlainNamesOfTheFolderLieInside) {
    brisquel::test::TempRoot root;
    const std::string folder = root.path().string() + "/";
    std::ofstream(root / "file.iso") << "x";
    fs::create_symlink("/etc/passwd", root / "link.iso");
    // A name that does not exist yet counts as inside, so it can be used for a new file.
    EXPECT_TRUE(LiesInside(folder, "new.iso"));
    EXPECT_TRUE(LiesInside(folder, "file.iso"));
    // The name itself is plain; it is refused because it is a link leading out of the folder.
    EXPECT_FALSE(LiesInside(folder, "link.iso"));
    EXPECT_FALSE(LiesInside(folder, "../escape.iso"));
    EXPECT_FALSE(LiesInside(folder, ".."));
    EXPECT_FALSE(LiesInside(folder, ""));
}

TEST(RipNames, OldMasterImagesGoButNothingElse) {
    brisquel::test::TempRoot root;
    const auto folder = root / "appdata";
    const auto outside = root / "keep";
    fs::create_directories(folder);
    fs::create_directories(outside);
    // The first three must go: the prefix and the extension match in either case. The last two
    // differ in the extension or in the start of the name and must stay.
    for (const char* name : {"master.iso", "Master_Track1.iso", "MASTER2.ISO", "master.txt", "amaster.iso"})
        std::ofstream(folder / name) << "x";
    std::ofstream(outside / "master9.iso") << "precious";
    fs::create_symlink(outside / "master9.iso", folder / "master-link.iso");
    // A folder stays even though its name fits the pattern.
    fs::create_directory(folder / "masterdir.iso");
    DeleteMasterImages(folder);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"amaster.iso", "master-link.iso", "master.txt", "masterdir.iso"}));
    EXPECT_TRUE(fs::exists(outside / "master9.iso"));
    DeleteMasterImages(root / "missing");  // no folder: nothing to do
}

}  // namespace
}  // namespace rondelinectrl
