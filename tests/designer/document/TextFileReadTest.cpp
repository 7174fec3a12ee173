/*
 * Checks how text files in several encodings are turned into UTF-16 lines. The parameterised test
 * writes raw bytes to a temporary file, reads them back line by line and compares the detected
 * encoding and the lines. The separate tests cover joining, long lines, a missing file and the
 * reported length.
 */
#include "designer/document/TextFileRead.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

struct Case {
    const char* name;
    std::string bytes;
    CTextFileBase::Encoding encoding;
    std::vector<std::u16string> lines;
};

class TextFileReadTest : public ::testing::TestWithParam<Case> {
protected:
    // Binary mode keeps the bytes and line breaks exactly as the case gives them. The stream is
    // closed before the path is returned, so the reader sees the whole file.
    std::filesystem::path Write(const std::string& bytes) {
        auto path = root_ / "file.txt";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    test::TempRoot root_;
};

TEST_P(TextFileReadTest, ReadsEveryLine) {
    const Case& c = GetParam();
    CTextFileRead file(Write(c.bytes));
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetEncoding(), c.encoding);
    std::vector<std::u16string> lines;
    std::u16string line;
    while (file.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(file.IsEof());
}

// The explicit length is needed because the text holds zero bytes, at which a plain literal would
// end. The literal is split so that the "a" is not taken as part of the hex escape before it.
const std::string kUtf16LeAB(
    "\xFF\xFE"
    "a\0\r\0\n\0b\0",
    10);
const std::string kUtf16BeAB("\xFE\xFF\0a\0\n\0b", 8);

// Without a byte order mark the encoding is reported as Ansi, yet C3 A9 and a lone E9 both become
// é. A carriage return followed by a line feed is one break, while two carriage returns enclose an
// empty line. With the UTF-8 mark, each stray byte becomes its own U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Encodings, TextFileReadTest,
    ::testing::Values(
        Case{"Utf16LittleEndianCrLf", kUtf16LeAB, CTextFileBase::Utf16LittleEndian, {u"a", u"b"}},
        Case{"Utf16BigEndianLf", kUtf16BeAB, CTextFileBase::Utf16BigEndian, {u"a", u"b"}},
        Case{"Utf8WithMark", "\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F\xE2\x82\xAC", CTextFileBase::Utf8, {u"grüß€"}},
        Case{"BrokenMarkIsEightBitText",
             "\xEF\xBB"
             "A",
             CTextFileBase::Ansi,
             {u"ï»A"}},
        Case{"EightBitUtf8AndWindows1252", "caf\xC3\xA9\r\ncaf\xE9", CTextFileBase::Ansi, {u"café", u"café"}},
        Case{"MixedBreaksAndEmptyLine",
             "a\rb\nc\r\nd\r\re",
             CTextFileBase::Ansi,
             {u"a", u"b", u"c", u"d", u"", u"e"}},
        Case{"FinalBreakGivesEmptyLine", "x\r\n", CTextFileBase::Ansi, {u"x", u""}},
        Case{"StrayContinuationBytes",
             "\xEF\xBB\xBF"
             "a\x80\x80"
             "b",
             CTextFileBase::Utf8,
             {u"a\uFFFD\uFFFDb"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextFileRead, WholeFileJoinsLinesWithTheSeparator) {
    test::TempRoot root;
    std::ofstream(root / "f", std::ios::binary) << "x\r\ny\r\n";
    CTextFileRead file(root / "f");
    std::u16string text;
    ASSERT_TRUE(file.Read(text, u"\r\n"));
    // The final break counts as opening an empty third line, so three lines are joined by two
    // separators and the text ends in one.
    EXPECT_EQ(text, u"x\r\ny\r\n");
}

TEST(TextFileRead, LinesLongerThanOneBlock) {
    test::TempRoot root;
    const std::string longLine(5000, 'q');
    std::ofstream(root / "f", std::ios::binary) << longLine << "\n" << longLine;
    CTextFileRead file(root / "f");
    std::u16string line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line, std::u16string(5000, u'q'));
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_EQ(line.size(), 5000u);
    // The second line ends with the file and not with a break, so no empty line follows it.
    EXPECT_FALSE(file.ReadLine(line));
}

TEST(TextFileRead, MissingFileIsClosedAndAtTheEnd) {
    test::TempRoot root;
    CTextFileRead file(root / "absent.txt");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.IsEof());
    std::u16string text;
    EXPECT_FALSE(file.Read(text, u","));
}

TEST(TextFileRead, LengthIsHalvedForUtf16) {
    test::TempRoot root;
    std::ofstream(root / "f", std::ios::binary) << kUtf16LeAB;
    // The ten bytes give 5 units: the byte order mark, a, carriage return, line feed and b. The
    // mark is counted.
    EXPECT_EQ(CTextFileRead(root / "f").GetLength(), 5u);
}

}  // namespace
}  // namespace brisquel::designer
