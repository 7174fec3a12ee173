/*
 * Fixes the archive's byte format by comparing what Writer produces with literal bytes and then
 * reading it back through Reader. Strings and item counts carry a length whose form grows with its
 * value, so the parameterised suites sit on the values where the form changes. Other tests feed
 * Reader bytes that Writer would not choose, such as longer length forms, broken surrogates and
 * old code page text. Most finish by checking that Reader has not failed, and many also that it
 * used up the input.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/archive/Reader.h"
#include "platform/archive/Writer.h"
#include "tests/platform/archive/ArchiveBytes.h"

namespace brisquel::archive {
namespace {

using test::Bytes;
using test::Of;
using test::operator+;
using test::Prefix;

// The expected bytes hold only the length form; a mark or the characters are added by the test
// that uses the case.
struct LengthCase {
    std::size_t length;
    Bytes expectedPrefix;  // length form as written
};

// Test names must be unique within a suite and hold only letters, digits and underscores, so a
// length may occur just once in each list.
std::string LengthName(const ::testing::TestParamInfo<LengthCase>& info) {
    return "Length" + std::to_string(info.param.length);
}

class String8Length : public ::testing::TestWithParam<LengthCase> {};

// For 255 characters the prefix is FF, then the word FF 00, so the output has 3 + 255 = 258 bytes.
TEST_P(String8Length, WritesTheLengthFormAndReadsBack) {
    const auto& c = GetParam();
    const std::string text(c.length, 'x');
    Writer writer;
    writer.WriteString8(text);
    const Bytes& bytes = writer.Bytes();
    ASSERT_EQ(bytes.size(), c.expectedPrefix.size() + c.length);
    EXPECT_EQ(Prefix(bytes, c.expectedPrefix.size()), c.expectedPrefix);

    Reader reader(bytes);
    EXPECT_EQ(reader.ReadString(), text);
    EXPECT_FALSE(reader.Failed()) << reader.Error();
    EXPECT_TRUE(reader.AtEnd());
}

// 0xFF escapes the byte form; 0xFFFE (the UTF-16 mark) and 0xFFFF escape the word form.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, String8Length,
    ::testing::Values(LengthCase{0, Of({0x00})}, LengthCase{254, Of({0xFE})},
                      LengthCase{255, Of({0xFF, 0xFF, 0x00})}, LengthCase{0xFFFD, Of({0xFF, 0xFD, 0xFF})},
                      LengthCase{0xFFFE, Of({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
                      LengthCase{0xFFFF, Of({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
                      LengthCase{0x10000, Of({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})}),
    LengthName);

class String16Length : public ::testing::TestWithParam<LengthCase> {};

// The length after the mark counts UTF-16 units, not bytes, so the text takes two bytes for each
// unit counted.
TEST_P(String16Length, WritesMarkAndLengthInCodeUnits) {
    const auto& c = GetParam();
    const std::string text(c.length, 'y');
    Writer writer;
    writer.WriteString16(text);
    const Bytes& bytes = writer.Bytes();
    const Bytes prefix = Of({0xFF, 0xFE, 0xFF}) + c.expectedPrefix;
    ASSERT_EQ(bytes.size(), prefix.size() + 2 * c.length);
    EXPECT_EQ(Prefix(bytes, prefix.size()), prefix);
    // An empty string has no bytes behind the prefix to index.
    if (c.length > 0) {
        EXPECT_EQ(bytes[prefix.size()], 'y');
        EXPECT_EQ(bytes[prefix.size() + 1], 0);
    }

    Reader reader(bytes);
    EXPECT_EQ(reader.ReadString(), text);
    EXPECT_FALSE(reader.Failed()) << reader.Error();
    EXPECT_TRUE(reader.AtEnd());
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, String16Length,
    ::testing::Values(LengthCase{0, Of({0x00})}, LengthCase{254, Of({0xFE})},
                      LengthCase{255, Of({0xFF, 0xFF, 0x00})}, LengthCase{0xFFFD, Of({0xFF, 0xFD, 0xFF})},
                      LengthCase{0xFFFE, Of({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
                      LengthCase{0xFFFF, Of({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
                      LengthCase{0x10000, Of({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})}),
    LengthName);

class CountForm : public ::testing::TestWithParam<LengthCase> {};

// A count starts directly with a word and has no one-byte form: 3 is 03 00, and from 0xFFFF on the
// word FF FF is followed by a dword.
TEST_P(CountForm, WritesWordOrEscapedDwordAndReadsBack) {
    const auto& c = GetParam();
    Writer writer;
    writer.WriteCount(c.length);
    EXPECT_EQ(writer.Bytes(), c.expectedPrefix);

    // Room for the counted items, one byte each, so the bound lets the count through.
    const Bytes bytes = writer.Bytes() + Bytes(c.length, 0);
    Reader reader(bytes);
    EXPECT_EQ(reader.ReadCount(), c.length);
    EXPECT_FALSE(reader.Failed()) << reader.Error();
}

// Unlike in a string length, 0xFFFE is an ordinary word here, since a count has no UTF-16 mark to
// be confused with.
INSTANTIATE_TEST_SUITE_P(Boundaries, CountForm,
                         ::testing::Values(LengthCase{0, Of({0x00, 0x00})}, LengthCase{3, Of({0x03, 0x00})},
                                           LengthCase{0xFFFE, Of({0xFE, 0xFF})},
                                           LengthCase{0xFFFF, Of({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
                                           LengthCase{0x10001, Of({0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00})}),
                         LengthName);

TEST(CountedString, ReadsEveryLengthFormOfBothKinds) {
    // A reader takes any of the forms, also a longer one than the writer would choose.
    const struct {
        // The first three are 8-bit strings with the length 2 as byte, word and dword; the other
        // three repeat this behind the UTF-16 mark.
        Bytes bytes;
        std::string text;
    } cases[] = {
        {Of({0x02}) + Of("ab"), "ab"},
        {Of({0xFF, 0x02, 0x00}) + Of("ab"), "ab"},
        {Of({0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00}) + Of("ab"), "ab"},
        {Of({0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 'b', 0}), "ab"},
        {Of({0xFF, 0xFE, 0xFF, 0xFF, 0x02, 0x00, 'a', 0, 'b', 0}), "ab"},
        {Of({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 'a', 0, 'b', 0}), "ab"},
    };
    for (const auto& c : cases) {
        Reader reader(c.bytes);
        EXPECT_EQ(reader.ReadString(), c.text);
        EXPECT_FALSE(reader.Failed()) << reader.Error();
        EXPECT_TRUE(reader.AtEnd());
    }
}

TEST(CountedString, VersionTagAndEmptyStringBytes) {
    Writer writer;
    writer.WriteString16("");
    writer.WriteString16("Glimmerpad_1.7");
    const Bytes& bytes = writer.Bytes();
    // The empty string is the mark and a zero length, 4 bytes. The tag has 14 characters, hence
    // 0x0E, so the total is 4 + 4 + 28.
    EXPECT_EQ(Prefix(bytes, 8), Of({0xFF, 0xFE, 0xFF, 0x00, 0xFF, 0xFE, 0xFF, 0x0E}));
    EXPECT_EQ(bytes.size(), 8u + 28u);
}

TEST(CountedString, Utf16KeepsCharactersOutsideTheBasicPlane) {
    // U+1F600 is the pair D83D DE00; U+00E9 and U+4E2D are single units.
    const std::string text = "a\xF0\x9F\x98\x80\xC3\xA9\xE4\xB8\xAD";
    Writer writer;
    writer.WriteString16(text);
    // Four characters but five units. U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D,
    // give D83D and its lower ten, 0x200, give DE00, each stored low byte first.
    EXPECT_EQ(writer.Bytes(),
              Of({0xFF, 0xFE, 0xFF, 0x05, 'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 0xE9, 0x00, 0x2D, 0x4E}));
    Reader reader(writer.Bytes());
    EXPECT_EQ(reader.ReadString(), text);
    EXPECT_FALSE(reader.Failed());
}

TEST(CountedString, UnpairedSurrogatesReadAsReplacementCharacter) {
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        Bytes units;
        std::string text;
    } cases[] = {
        {Of({0x00, 0xD8, 'A', 0}), replacement + "A"},              // high without low
        {Of({'A', 0, 0x00, 0xDC}), "A" + replacement},              // low alone
        {Of({0x00, 0xDC, 0x00, 0xD8}), replacement + replacement},  // pair reversed
        {Of({0x3D, 0xD8}), replacement},                            // high at the end
    };
    for (const auto& c : cases) {
        // The length byte counts units, so it is half the number of bytes; these cases are short
        // enough for the one-byte form.
        const Bytes bytes = Of({0xFF, 0xFE, 0xFF, static_cast<int>(c.units.size() / 2)}) + c.units;
        Reader reader(bytes);
        EXPECT_EQ(reader.ReadString(), c.text);
        EXPECT_FALSE(reader.Failed()) << reader.Error();
    }
}

TEST(CountedString, EightBitFormFallsBackToWindows1252) {
    Writer writer;
    writer.WriteString8("caf\xC3\xA9");   // written as UTF-8
    // E9 followed by a space is not valid UTF-8, so the whole string is read as Windows-1252,
    // where E9 is é and 80 is the euro sign.
    writer.WriteString8("caf\xE9 \x80");  // an old file in the Windows code page
    Reader reader(writer.Bytes());
    EXPECT_EQ(reader.ReadString(), "caf\xC3\xA9");
    EXPECT_EQ(reader.ReadString(), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_FALSE(reader.Failed());
}

TEST(Primitives, LittleEndianRoundTrip) {
    Writer writer;
    writer.WriteU8(0xAB);
    writer.WriteU16(0x1234);
    writer.WriteU32(0x89ABCDEF);
    writer.WriteI32(-2);
    writer.WriteU64(0x0102030405060708ull);
    writer.WriteFloat(1.5f);
    writer.WriteDouble(-0.25);
    // Lowest byte first throughout: -2 is FE FF FF FF in two's complement, 1.5f is 3FC00000 and
    // -0.25 is BFD0 followed by zeros in IEEE 754 form.
    EXPECT_EQ(writer.Bytes(), Of({0xAB, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0xFE, 0xFF, 0xFF, 0xFF,
                                  0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0xC0,
                                  0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0xBF}));
    // The values carry no type tags, so they must be read in the order and with the widths in
    // which they were written.
    Reader reader(writer.Bytes());
    EXPECT_EQ(reader.ReadU8(), 0xAB);
    EXPECT_EQ(reader.ReadU16(), 0x1234);
    EXPECT_EQ(reader.ReadU32(), 0x89ABCDEFu);
    EXPECT_EQ(reader.ReadI32(), -2);
    EXPECT_EQ(reader.ReadU64(), 0x0102030405060708ull);
    EXPECT_EQ(reader.ReadFloat(), 1.5f);
    EXPECT_EQ(reader.ReadDouble(), -0.25);
    EXPECT_FALSE(reader.Failed());
    EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace brisquel::archive
