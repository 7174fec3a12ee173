/*
 * Checks how label template text is parsed and how a folder of templates is loaded. Most tests
 * hand text straight to Parse and look at the fields it fills, or at its refusal. The last one
 * writes files to a temporary folder and lets LoadTemplates read, order and report them. Layout is
 * positional: a value is known by its line, so one missing or extra line shifts what follows.
 */
#include "designer/document/TemplateFile.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// The header lines are kind, name, description, two sizes, area count and origin. Each object
// block then opens with its area number and name and closes with ENDOBJECT.
const char* const kSheet =
    "SHEET\r\nTwo labels\r\nA sheet\r\n8.5\r\n11\r\n2\r\n0.125\r\n-0.25\r\n"
    "DISC\r\n1\r\nTop\r\n4.25\r\n3\r\n4.6\r\n1.6\r\nENDOBJECT\r\n"
    "RECT\r\n2\r\nSpine\r\n2\r\n3\r\n1\r\n2\r\n90\r\n"
    "PERF\r\n0\r\n0.1\r\n0.2\r\n0.1\r\n1.2\r\nENDPERF\r\nENDOBJECT\r\n"
    "BUSDISC\r\n2\r\nCard\r\n4\r\n8\r\n3.2\r\n0.6\r\n0\r\n2.3\r\nENDOBJECT\r\nEND\r\n";

TEST(TemplateFile, ParsesASheetWithEveryBlock) {
    CTemplateFile t;
    ASSERT_TRUE(t.Parse(kSheet));
    EXPECT_EQ(t.kind, CTemplateFile::Sheet);
    EXPECT_EQ(t.name, "Two labels");
    EXPECT_EQ(t.description, "A sheet");
    EXPECT_EQ(t.areaCount, 2);
    EXPECT_DOUBLE_EQ(t.originX, 0.125);
    EXPECT_DOUBLE_EQ(t.originY, -0.25);
    ASSERT_EQ(t.objects.size(), 3u);

    const auto& disc = t.objects[0];
    EXPECT_EQ(disc.shape, CTemplateFile::Disc);
    // DISC has no line for band height or rotation, so these two checks pin the defaults. BUSDISC
    // below does carry a band height, 2.3.
    EXPECT_DOUBLE_EQ(disc.bandHeight, 4.72);  // not in the file
    EXPECT_DOUBLE_EQ(disc.rotation, 0);

    const auto& rect = t.objects[1];
    EXPECT_EQ(rect.shape, CTemplateFile::Rectangle);
    EXPECT_DOUBLE_EQ(rect.rotation, 90);
    ASSERT_EQ(rect.perforations.size(), 1u);
    // Perforations are stored in sheet coordinates, although the text gives them from the object's
    // top left corner. The rectangle is centred on (2, 3) and measures 1 by 2, so its corner is
    // (1.5, 2). Adding (0.1, 0.2) gives (1.6, 2.2), and adding (0.1, 1.2) gives (1.6, 3.2). The
    // rotation of 90 is not applied to them.
    EXPECT_NEAR(rect.perforations[0].x1, 1.6, 1e-12);
    EXPECT_NEAR(rect.perforations[0].y1, 2.2, 1e-12);
    EXPECT_NEAR(rect.perforations[0].x2, 1.6, 1e-12);
    EXPECT_NEAR(rect.perforations[0].y2, 3.2, 1e-12);

    const auto& card = t.objects[2];
    EXPECT_DOUBLE_EQ(card.bandHeight, 2.3);
    for (const auto& o : t.objects) EXPECT_EQ(o.printFlag, 1);
}

TEST(TemplateFile, PrinterTemplateHasOneAreaAndNoCountLine) {
    CTemplateFile t;
    // The text goes from the origin straight to DISC, and the empty third line is an empty
    // description that still has to be there. Bare line feeds are accepted as well as the CRLF
    // used in kSheet.
    ASSERT_TRUE(
        t.Parse("PRINTER\nDisc "
                "printer\n\n4.72\n4.72\n0\n0\nDISC\n1\nDisc\n2.36\n2.36\n4.72\n0.85\nENDOBJECT\nEND\n"));
    EXPECT_EQ(t.kind, CTemplateFile::Printer);
    EXPECT_EQ(t.areaCount, 1);
    ASSERT_EQ(t.objects.size(), 1u);
    EXPECT_DOUBLE_EQ(t.objects[0].heightOrHoleDiameter, 0.85);
}

struct Broken {
    const char* name;
    std::string text;
};

class TemplateFileBroken : public ::testing::TestWithParam<Broken> {};

TEST_P(TemplateFileBroken, IsRefused) {
    CTemplateFile t;
    EXPECT_FALSE(t.Parse(GetParam().text));
}

// Declares two areas, so area numbers 1 and 2 are in range for the cases built on it.
const std::string kHeader = "SHEET\nn\nd\n8.5\n11\n2\n0\n0\n";

// Each case differs from readable text in one respect. An area must lie from 1 to the declared
// count, and area 4 is refused even where the header declares 4. An END after a broken object does
// not make the text acceptable.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateFileBroken,
    ::testing::Values(Broken{"TrailingSpace", "SHEET \nn\nd\n8.5\n11\n2\n0\n0\nEND\n"},
                      Broken{"LowerCase", "sheet\nn\nd\n8.5\n11\n2\n0\n0\nEND\n"},
                      Broken{"AreaAboveCount", kHeader + "DISC\n3\nx\n1\n1\n1\n1\nENDOBJECT\nEND\n"},
                      Broken{"AreaZero", kHeader + "DISC\n0\nx\n1\n1\n1\n1\nENDOBJECT\nEND\n"},
                      Broken{"AreaNegative", kHeader + "DISC\n-1\nx\n1\n1\n1\n1\nENDOBJECT\nEND\n"},
                      Broken{"FourthAreaOfTheDocument",
                             "SHEET\nn\nd\n8.5\n11\n4\n0\n0\nDISC\n4\nx\n1\n1\n1\n1\nENDOBJECT\nEND\n"},
                      Broken{"BrokenObjectThenEnd", kHeader + "RECT\n0\nEND\n"},
                      Broken{"NoEnd", kHeader + "DISC\n1\nx\n1\n1\n1\n1\nENDOBJECT\n"},
                      Broken{"HeaderCutShort", "SHEET\nn\nd\n8.5\n"},
                      Broken{"KeywordOfAnotherLevel", kHeader + "ENDOBJECT\nEND\n"}, Broken{"Empty", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TemplateFile, RoundsHalfAwayFromZeroToThreeDecimals) {
    // Ties move away from zero: 4.7205 becomes 4.721 and -0.0005 becomes -0.001. Text after a
    // leading number is ignored, and a line without a number reads as 0.
    const std::pair<const char*, double> cases[] = {
        {"4.7205", 4.721}, {"-0.0005", -0.001}, {"4.7204", 4.72}, {"0", 0}, {"abc", 0}, {"2.5 inches", 2.5}};
    for (const auto& [line, expected] : cases)
        EXPECT_DOUBLE_EQ(CTemplateFile::ReadNumber(line, 3), expected) << line;
}

TEST(TemplateFile, DefaultComesFirstThenTheOthersByNameWithoutCase) {
    test::TempRoot root;
    const auto folder = root / "Templates";
    std::filesystem::create_directories(folder);
    auto write = [&](const char* file, const char* name) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // LoadTemplates runs. A template without objects is valid.
        std::ofstream(folder / file) << "PRINTER\n" << name << "\n\n1\n1\n0\n0\nEND\n";
    };
    write("Default.tmp", "default");
    // Needs a file system that tells case apart; otherwise this overwrites the file above. Of the
    // two defaults, the one named "copy" is left out of the result.
    write("DEFAULT.TMP", "copy");
    write("b.TMP", "b");
    write("A.tmp", "a");
    write("c.txt", "not a template");
    std::ofstream(folder / "broken.tmp") << "nonsense\n";
    std::vector<std::string> errors;
    const auto templates = LoadTemplates(folder, [&](const std::string& e) { errors.push_back(e); });
    std::vector<std::string> names;
    for (const auto& t : templates) names.push_back(t.name);
    // By name alone "default" would come after "a" and "b". The .txt file is passed over without
    // an error, while broken.tmp is reported once and adds no template.
    EXPECT_EQ(names, (std::vector<std::string>{"default", "a", "b"}));
    EXPECT_EQ(errors, std::vector<std::string>{"Error opening " + (folder / "broken.tmp").string() +
                                               " template file."});
}

}  // namespace
}  // namespace brisquel::designer
