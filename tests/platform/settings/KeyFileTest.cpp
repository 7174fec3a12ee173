/*
 * Checks the text form of a key's values at three levels: a single value, a single name, and a
 * whole file of name=value lines. Encoding and decoding are tested as inverses, first on chosen
 * cases and then on random ones. Damaged text must be refused by the decoders, while Parse skips
 * the damaged line, reports it and keeps the sound values around it.
 */
#include "platform/settings/KeyFile.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace brisquel::settings::keyfile {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

TEST(KeyFileTest, EncodesEachTypeReadablyAndDecodesItBack) {
    struct Case {
        Value value;
        std::string text;
    };
    // A number becomes eight lowercase hex digits, so 42 is 0000002a. In strings, quotes,
    // backslashes and control bytes (0x7f too) are escaped, but bytes from 0x80 up stay raw even
    // when they are not valid UTF-8.
    const Case cases[] = {
        {std::uint32_t{0}, "dword:00000000"},
        {std::uint32_t{42}, "dword:0000002a"},
        {std::uint32_t{0xffffffff}, "dword:ffffffff"},
        {Bytes{}, "hex:"},
        {Bytes{0x00}, "hex:00"},
        {Bytes{0x01, 0x02, 0xff}, "hex:01,02,ff"},
        {""s, "\"\""},
        {"Disc \"A\"\\B"s, "\"Disc \\\"A\\\"\\\\B\""},
        {"a\nb\rc\td\x01\x7f"s, "\"a\\nb\\rc\\td\\x01\\x7f\""},
        {"k=v; [x] #y @z"s, "\"k=v; [x] #y @z\""},
        {"caf\xC3\xA9 \xFF raw"s, "\"caf\xC3\xA9 \xFF raw\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeValue(c.value), c.text);
        Value back;
        ASSERT_TRUE(DecodeValue(c.text, &back)) << c.text;
        EXPECT_EQ(back, c.value) << c.text;
    }
    Value v;
    ASSERT_TRUE(DecodeValue("dword:2A", &v));  // hand-edited files may use capitals and fewer digits
    EXPECT_EQ(v, Value(std::uint32_t{42}));
    ASSERT_TRUE(DecodeValue("hex:AB,cd", &v));
    EXPECT_EQ(v, Value(Bytes{0xab, 0xcd}));
}

TEST(KeyFileTest, RefusesDamagedValueText) {
    // The prefix must be lowercase although the digits need not be, and nine digits are too many
    // for 32 bits. In the case that starts with "end, the backslash escapes the last quote, which
    // leaves the string unclosed.
    const std::string bad[] = {
        "",         "text",          "dword:",    "dword:123456789", "dword:xyz",  "dword: 1",
        "dword:-1", "DWORD:1",       "hex:1",     "hex:01,",         "hex:,01",    "hex:01;02",
        "hex:0102", "hex:0g",        "\"",        "\"unterminated",  "\"bad\\q\"", "\"nul\\x00\"",
        "\"a\"b\"", "\"short\\x4\"", "\"end\\\"", "\"x\\x\"",
    };
    for (const auto& text : bad) {
        Value v;
        EXPECT_FALSE(DecodeValue(text, &v)) << text;
    }
}

TEST(KeyFileTest, EscapesOnlyWhatANameCannotHold) {
    struct Case {
        std::string name;
        std::string text;
    };
    // The empty name is written "@", so a real leading '@' must be escaped to stay distinct. '='
    // is escaped wherever it stands, but ';', '#' and '[' only in front, where they would change
    // the kind of line. The last literals are split because the 'b' of "bom" would otherwise count
    // as another hex digit of \xBF.
    const Case cases[] = {
        {"CartLeft", "CartLeft"},
        {"", "@"},
        {"@x", "\\x40x"},
        {"x@", "x@"},
        {"a=b", "a\\x3db"},
        {" lead", "\\x20lead"},
        {"trail ", "trail\\x20"},
        {"mid dle", "mid dle"},
        {";c", "\\x3bc"},
        {"#c", "\\x23c"},
        {"[c", "\\x5bc"},
        {"a;#[", "a;#["},
        {"splt\\init_v", "splt\\\\init_v"},
        {"line\nend\ttab", "line\\nend\\ttab"},
        {"\"quoted\"", "\"quoted\""},
        {"\xC3\xBC", "\xC3\xBC"},
        {"\xEF\xBB\xBF"
         "bom",
         "\\xef\xBB\xBF"
         "bom"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeName(c.name), c.text);
        std::string back;
        ASSERT_TRUE(DecodeName(c.text, &back)) << c.text;
        EXPECT_EQ(back, c.name);
    }
    // A backslash with nothing after it, an escaped NUL and an unknown escape are refused, not
    // taken literally.
    std::string name;
    EXPECT_FALSE(DecodeName("a\\", &name));
    EXPECT_FALSE(DecodeName("a\\x00", &name));
    EXPECT_FALSE(DecodeName("a\\q", &name));
}

TEST(KeyFileTest, DamagedLinesAreSkippedAndTheRestIsKept) {
    const std::string text =
        "Good=dword:00000001\n"        // 1
        "Bad=dword:zz\n"               // 2
        "Text=\"unterminated\n"        // 3
        "\xff\xfe garbage\n"           // 4
        "Good=dword:00000002\n"        // 5: given twice, the first stays
        "Bin=hex:0a\r\n"               // 6: CR LF from an editor is fine
        "Nul=\"a\0b\"\n"s              // 7
        "[Section]\n"                  // 8: key files have none
        "Hidden=dword:00000003\n"      // 9
        "Last=\"no final line end\"";  // 10 (below the section: ignored)
    std::vector<IniProblem> problems;
    Values values = Parse(text, &problems);
    EXPECT_EQ(values, (Values{{"Good", std::uint32_t{1}}, {"Bin", Bytes{0x0a}}}));
    std::vector<std::size_t> lines;
    for (const auto& p : problems) lines.push_back(p.line);
    EXPECT_EQ(lines, (std::vector<std::size_t>{2, 3, 4, 5, 7, 8}));
}

TEST(KeyFileTest, RandomValuesSurviveFormatAndParse) {
    // The fixed seed makes a failing round repeat on the next run.
    std::mt19937 random(20261214);
    auto randomBytes = [&](std::size_t maxLength, bool allowNul) {
        std::string s(random() % (maxLength + 1), '\0');
        for (auto& c : s) {
            // Draws again until the byte is allowed. Names and strings exclude NUL because their
            // text form refuses it; binary values may hold it, since they are written as hex.
            do c = static_cast<char>(random() % 256);
            while (!allowNul && c == '\0');
        }
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        Values values;
        for (int i = random() % 8; i > 0; --i) {
            // The length may be 0, which also exercises the "@" form. A name drawn twice just
            // overwrites the earlier value, so the expected set has no duplicates.
            std::string name = randomBytes(12, false);
            switch (random() % 3) {
                case 0:
                    values[name] = static_cast<std::uint32_t>(random());
                    break;
                case 1: {
                    std::string b = randomBytes(40, true);
                    values[name] = Bytes(b.begin(), b.end());
                    break;
                }
                default:
                    values[name] = randomBytes(40, false);
                    break;
            }
        }
        std::string text = Format(values);
        std::vector<IniProblem> problems;
        EXPECT_EQ(Parse(text, &problems), values) << text;
        // Equal values are not enough: a sound file must also parse without a single complaint.
        EXPECT_TRUE(problems.empty()) << text;
    }
}

}  // namespace
}  // namespace brisquel::settings::keyfile
