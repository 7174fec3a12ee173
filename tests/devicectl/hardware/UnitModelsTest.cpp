/*
 * Checks how unit model text in INI form becomes a table of models, one system-wide drive model
 * and a list of warnings. Most tests hand text straight to the parser; the last two go through the
 * loader, once with the file in the build directory and once with a path that does not exist. Bad
 * input is expected to show up as warnings beside whatever table could still be built, so the
 * tests look at both results together.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "devicectl/hardware/UnitModels.h"
#include "tests/support/TempRoot.h"

namespace {

using rondelinectrl::LoadUnitModels;
using rondelinectrl::ParseUnitModels;
using rondelinectrl::UnitModel;
using rondelinectrl::UnitModelTable;

// Matches a part of a warning, so the cases need not repeat its full wording.
bool HasWarning(const std::vector<std::string>& warnings, std::string_view text) {
    for (const auto& w : warnings)
        if (w.find(text) != std::string::npos) return true;
    return false;
}

// Identifiers come out in upper case however they were written, and Find ignores case too. The
// last field of a model is true just for discovery=system; without that key it is false, as for
// "Plain". The [drives] section sets the drive model and adds no entry to the models.
TEST(UnitModels, ReadsModelsAndTheSystemWideDriveModel) {
    std::vector<std::string> warnings;
    const UnitModelTable table = ParseUnitModels(
        "; comment\n"
        "[Plain]\nprinter=usb\\vid_abcd&pid_00ef\nburners=0\n"
        "[With burner]\nprinter=USB\\VID_1234&PID_5678\nburners=1\ndiscovery=system\n"
        "[Four]\nprinter=USB\\VID_FFFE&PID_5104\nburners=4\ndiscovery=tree\n"
        "[drives]\nmodel=DVD_RW AD-1\n",
        &warnings);
    EXPECT_TRUE(warnings.empty());
    // Fatal on a mismatch, since the lines below index the vector.
    ASSERT_EQ(table.models.size(), 3u);
    EXPECT_EQ(table.models[0], (UnitModel{"Plain", "USB\\VID_ABCD&PID_00EF", 0, false}));
    EXPECT_EQ(table.models[1], (UnitModel{"With burner", "USB\\VID_1234&PID_5678", 1, true}));
    EXPECT_EQ(table.models[2], (UnitModel{"Four", "USB\\VID_FFFE&PID_5104", 4, false}));
    EXPECT_EQ(table.systemDriveModel, "DVD_RW AD-1");
    ASSERT_NE(table.Find("usb\\vid_1234&pid_5678"), nullptr);
    EXPECT_EQ(table.Find("usb\\vid_1234&pid_5678")->name, "With burner");
    EXPECT_EQ(table.Find("USB\\VID_0000&PID_0000"), nullptr);
}

struct BadCase {
    const char* name;
    const char* text;
    std::size_t models;  // models left
    const char* warning;
};

// An unknown key costs only a warning and its model stays; a bad or absent required value, or a
// bad discovery, drops the whole model.
TEST(UnitModels, LeavesAsideWhatItCannotUse) {
    const BadCase cases[] = {
        {"unknown key kept model", "[A]\nprinter=USB\\VID_1111&PID_2222\nburners=1\ncolour=red\n", 1,
         "unknown key colour"},
        {"malformed identifier", "[A]\nprinter=USB\\VID_11&PID_2222\nburners=1\n", 0,
         "malformed printer identifier"},
        {"not usb", "[A]\nprinter=PCI\\VEN_1111&DEV_2222\nburners=1\n", 0, "malformed printer identifier"},
        {"non-hex digits", "[A]\nprinter=USB\\VID_11G1&PID_2222\nburners=1\n", 0,
         "malformed printer identifier"},
        {"five burners", "[A]\nprinter=USB\\VID_1111&PID_2222\nburners=5\n", 0, "burners must be 0 to 4"},
        {"no burners", "[A]\nprinter=USB\\VID_1111&PID_2222\n", 0, "needs printer and burners"},
        {"bad discovery", "[A]\nprinter=USB\\VID_1111&PID_2222\nburners=0\ndiscovery=bus\n", 0,
         "discovery must be tree or system"},
        {"key outside a section", "printer=USB\\VID_1111&PID_2222\n", 0, "outside a section"},
        {"unknown drives key", "[drives]\nvendor=x\n", 0, "unknown key vendor"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, as all rows share the same two checks.
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        const auto table = ParseUnitModels(c.text, &warnings);
        EXPECT_EQ(table.models.size(), c.models);
        EXPECT_TRUE(HasWarning(warnings, c.warning));
    }
}

TEST(UnitModels, KeepsAtMostThirtyTwoModels) {
    std::string text;
    for (int i = 0; i < 34; ++i) {
        char id[32];
        // Four hex digits keep each identifier well formed and distinct (i = 33 gives PID_0021),
        // so only the limit can turn a model away.
        std::snprintf(id, sizeof id, "USB\\VID_1111&PID_%04X", i);
        text += "[M" + std::to_string(i) + "]\nprinter=" + id + "\nburners=0\n";
    }
    std::vector<std::string> warnings;
    const auto table = ParseUnitModels(text, &warnings);
    ASSERT_EQ(table.models.size(), 32u);
    EXPECT_EQ(table.models.back().name, "M31");
    // One warning for each model over the limit: M32 and M33.
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(HasWarning(warnings, "[M33]: more than 32 models"));
}

TEST(UnitModels, ShippedFileHoldsTheVirtualUnit) {
    std::vector<std::string> warnings;
    const auto table =
        LoadUnitModels(brisquel::test::BuildDir() / "share/brisquel/devicectl/units.ini", &warnings);
    EXPECT_TRUE(warnings.empty());
    // Must stop the test on null, because the next line dereferences the result.
    ASSERT_NE(table.Find("USB\\VID_FFFE&PID_5101"), nullptr);
    EXPECT_EQ(table.Find("USB\\VID_FFFE&PID_5101")->burners, 1);
}

// An absent file is no fatal error: the caller gets a usable, empty table and exactly one warning.
TEST(UnitModels, MissingFileGivesAnEmptyTableAndAWarning) {
    brisquel::test::TempRoot root;
    std::vector<std::string> warnings;
    const auto table = LoadUnitModels(root / "none.ini", &warnings);
    EXPECT_TRUE(table.models.empty());
    EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
