/*
 * Pins the fixed data of one printer model and the lookups in the driver's ini files. The model
 * tests compare constants, command packets and ranges with literal values, so a changed table
 * entry fails here. The file tests write small ini files below a temporary root and then ask for
 * strings, options and paths, which exercises the search order: which file is chosen first, then
 * which section inside it, then the fallback. Files written by one test are replaced or added to
 * in the course of that test, so the order of its steps matters.
 */
#include "driver/plugins/common/ModelProfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "common/Paths.h"
#include "driver/plugins/common/DriverFiles.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

TEST(ModelProfileTest, FeaturesOfThisModel) {
    // Going through the whole range also checks the gaps between the four supported ids, and the
    // largest 32-bit value below checks that an id far outside it is answered with 0.
    for (std::uint32_t id = 0; id <= 20; ++id) {
        const bool supported = id == 2 || id == 5 || id == 9 || id == 14;
        EXPECT_EQ(IsFeatureSupported(id), supported ? 1u : 0u) << id;
    }
    EXPECT_EQ(IsFeatureSupported(0xFFFFFFFF), 0u);
}

TEST(ModelProfileTest, CommandPacketsCarryTheirChecksums) {
    // The last byte is the low byte of the sum of the six bytes after the leading 0x1B: 0x22 +
    // 0x80 + 0x41 + 0xA0 is 0x183, which leaves 0x83. The 0x1B itself is not counted.
    EXPECT_THAT(OEMEjectPageCmd(), ElementsAre(0x1B, 0x22, 0x80, 0x41, 0xA0, 0x00, 0x00, 0x83));
    EXPECT_THAT(OEMEndPrintJobCmd(), ElementsAre(0x1B, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00, 0x62));
    EXPECT_THAT(OEMFormFeedCmd(), ElementsAre(0x1B, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21));
    // The sum wraps modulo 256.
    EXPECT_EQ(MakeCommandPacket(0xFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF})[7], 0xFA);
}

TEST(ModelProfileTest, ConstantsOfThisModel) {
    EXPECT_EQ(GetOEMPrefix(), "qova");
    EXPECT_EQ(GetCartridgeCaps().left, 0x89u);
    EXPECT_EQ(GetCartridgeCaps().right, 0x43u);
    EXPECT_THAT(OEMGetNumAlignValues(), ElementsAre(1, 1, 4, 0, 0));
    EXPECT_EQ(CartridgeCapacity(1), 398'000'000u);
    EXPECT_EQ(CartridgeCapacity(3), 455'000'000u);
    EXPECT_EQ(CartridgeCapacity(6), 200'000'000u);
    EXPECT_EQ(CartridgeCapacity(7), 230'000'000u);
    // A type without a capacity yields 0 instead of an error, so a caller that divides by the
    // capacity has to check for 0 first.
    for (std::uint32_t t : {0u, 2u, 4u, 5u, 8u, 9u}) EXPECT_EQ(CartridgeCapacity(t), 0u) << t;
    EXPECT_EQ(AlignValueRange(2, 1).maximum, 14u);
    EXPECT_EQ(AlignValueRange(2, 2).maximum, 20u);
    EXPECT_EQ(AlignValueRange(0, 0).maximum, 20u);
    std::uint32_t value = 0;
    EXPECT_TRUE(DefaultAlignValue(2, 0, &value));
    EXPECT_EQ(value, 5u);
    // The return value is the only sign of a missing default; value still holds the 5 of the call
    // before if the function leaves it alone.
    EXPECT_FALSE(DefaultAlignValue(3, 0, &value));
}

TEST(DriverFilesTest, ColourTableByDiallingCode) {
    struct Case {
        int code, table;
    };
    // The tables do not follow one rising threshold: 34 gives 2, 35 and 42 give 1, 43 gives 2
    // again, and 359, 360 and 852 give 2, 1 and 3. The neighbours are listed to hold those borders
    // in place.
    const Case cases[] = {{0, 1},   {1, 1},   {7, 2},   {30, 2},  {34, 2},  {35, 1},  {42, 1},  {43, 2},
                          {49, 2},  {60, 3},  {61, 2},  {62, 3},  {81, 3},  {86, 3},  {91, 3},  {359, 2},
                          {360, 1}, {852, 3}, {886, 3}, {961, 2}, {968, 2}, {970, 1}, {981, 2}, {44, 2}};
    for (const auto& c : cases) EXPECT_EQ(ColorTableNumber(c.code), c.table) << c.code;
}

TEST(DriverFilesTest, LanguageIdsOfLocaleNames) {
    // Codeset and modifier, the parts after the dot or the at sign, do not affect the id. A full
    // id is the region part shifted left by ten bits plus the language, so de_DE is 0x0400 + 7;
    // de_LU yields the bare language 7, and names without a language yield 0.
    EXPECT_EQ(LanguageIdOfLocale("en_US.UTF-8"), 0x0409);
    EXPECT_EQ(LanguageIdOfLocale("de_DE@euro"), 0x0407);
    EXPECT_EQ(LanguageIdOfLocale("de_LU.UTF-8"), 0x0007);
    EXPECT_EQ(LanguageIdOfLocale("C.UTF-8"), 0);
    EXPECT_EQ(LanguageIdOfLocale(""), 0);
}

class DriverFilesFolderTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root_.path() / "share/brisquel/driver/3"); }

    void Write(const fs::path& file, const std::string& text) {
        // An output stream does not create folders, so they have to exist first. Opening the file
        // cuts it to nothing, which lets a test write the same ini file a second time with new
        // contents.
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    test::TempRoot root_;
};

TEST_F(DriverFilesFolderTest, ColourDataPathNamesACtbFile) {
    // Country code 886 belongs to colour table 3, and that number goes into the file name.
    EXPECT_EQ(ColorDataPathForCountry(886), DriverDataFolder() / "clr3.ctb");
    EXPECT_EQ(DriverDataFolder(), paths::InstalledDataFolder() / "driver" / "3");
    EXPECT_EQ(GetColorDataDLLPath().parent_path(), DriverDataFolder());
}

TEST_F(DriverFilesFolderTest, OemStringsComeFromTheDriversFileThenLanguageSections) {
    // Comes first by name but belongs to another driver; its CART_BLK would surface if the search
    // took the first file without comparing OEMDriverName.
    Write(DriverDataFolder() / "a-other.ini", "[OEMFiles]\nOEMDriverName=Other Driver\nCART_BLK=wrong\n");
    Write(DriverDataFolder() / "b-ours.ini",
          "[OEMFiles]\nOEMDriverName=Disc Printer\nCART_BLK=Black\n"
          "[Strings.0409]\nCART_STD=Colour (US)\n[Strings.0007]\nCART_PHO=Foto\n");
    // Also names our driver, but comes later. Its CART_STD must not be used even where the chosen
    // file has no answer.
    Write(DriverDataFolder() / "c-ours-too.ini",
          "[OEMFiles]\nOEMDriverName=Disc Printer\nCART_STD=later file\n");

    EXPECT_EQ(FindOemSettingsFile("Disc Printer"), DriverDataFolder() / "b-ours.ini");
    EXPECT_EQ(LookupOemString("Disc Printer", "CART_BLK", {0x0409, 0}), "Black");
    // CART_STD is not in the [OEMFiles] section of the chosen file, so the answer comes from the
    // section of the exact language id.
    EXPECT_EQ(LookupOemString("Disc Printer", "CART_STD", {0x0409, 0}), "Colour (US)");
    // Neither a section 0407 nor CART_STD in section 0007 exists. The lookup then gives up: it
    // does not borrow the US text, nor the entry of the later file.
    EXPECT_EQ(LookupOemString("Disc Printer", "CART_STD", {0x0407, 0}), std::nullopt);
    // The primary language of the user's, then of the system's locale.
    EXPECT_EQ(LookupOemString("Disc Printer", "CART_PHO", {0x0407, 0}), "Foto");
    // The user's id 0x0409 finds no CART_PHO. The low ten bits of the system's 0x0C07 are 7, which
    // leads to [Strings.0007].
    EXPECT_EQ(LookupOemString("Disc Printer", "CART_PHO", {0x0409, 0x0C07}), "Foto");
    EXPECT_EQ(LookupOemString("No Such Driver", "CART_BLK", {0x0409, 0}), std::nullopt);
}

TEST_F(DriverFilesFolderTest, OptionsFileFromPlcEntryOrDefault) {
    Write(DriverFolder() / "qovaPLC.INI", "[Options]\nDefaultPrinter=0\nPostInstallDialogs=yes\n");
    EXPECT_EQ(OptionsFilePath("Disc Printer"), DriverFolder() / "qovaPLC.INI");
    // The stored 0 beats the caller's default of true.
    EXPECT_FALSE(ReadOption("Disc Printer", "DefaultPrinter", true));
    // The word yes is not taken as a value: the result follows the caller's default both times,
    // exactly as for the missing key below.
    EXPECT_TRUE(ReadOption("Disc Printer", "PostInstallDialogs", true));
    EXPECT_FALSE(ReadOption("Disc Printer", "PostInstallDialogs", false));
    EXPECT_TRUE(ReadOption("Disc Printer", "Missing", true));

    const fs::path custom = root_.path() / "custom.ini";
    Write(custom, "[Options]\nDefaultPrinter=1\n");
    // The default file still exists at this point, so the next checks show that an existing PLC
    // file takes precedence over it.
    Write(DriverDataFolder() / "ours.ini",
          "[OEMFiles]\nOEMDriverName=Disc Printer\nPLC=" + custom.string() + "\n");
    EXPECT_EQ(OptionsFilePath("Disc Printer"), custom);
    EXPECT_TRUE(ReadOption("Disc Printer", "DefaultPrinter", false));
    // A PLC entry naming a missing file falls back to the default file.
    Write(DriverDataFolder() / "ours.ini", "[OEMFiles]\nOEMDriverName=Disc Printer\nPLC=/no/such/file.ini\n");
    EXPECT_EQ(OptionsFilePath("Disc Printer"), DriverFolder() / "qovaPLC.INI");
}

}  // namespace
}  // namespace brisquel::driver
