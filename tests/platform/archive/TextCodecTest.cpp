/*
 * Checks the conversions between stored bytes, UTF-8 and UTF-16, with malformed input included.
 * Bytes that are not valid UTF-8 are read as Windows-1252, so decoding yields valid UTF-8 in each
 * case tried here.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/archive/TextCodec.h"

namespace brisquel::archive {
namespace {

// The fallback works byte by byte, not on the whole string: in C3 A9 E9 the first two bytes stay
// as they are and the lone E9 becomes C3 A9.
TEST(TextCodec, SystemTextKeepsUtf8AndFallsBackToWindows1252) {
    const struct {
        const char* what;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"plain ASCII", "Label 1", "Label 1"},
        {"valid UTF-8 kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"Latin-1 range", "caf\xE9", "caf\xC3\xA9"},
        {"euro and quotes", "\x80\x93\x94", "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D"},
        {"undefined in 1252", "\x81\x9D", "\xC2\x81\xC2\x9D"},
        {"valid and invalid mixed", "\xC3\xA9\xE9", "\xC3\xA9\xC3\xA9"},
        {"cut-off sequence", "\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
        {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"encoded surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
        {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string decoded = DecodeSystemText(c.bytes);
        EXPECT_EQ(decoded, c.utf8);
        EXPECT_TRUE(IsValidUtf8(decoded));
        // Decoding must leave the input unchanged exactly when it was valid UTF-8 already.
        EXPECT_EQ(IsValidUtf8(c.bytes), c.bytes == c.utf8);
    }
}

TEST(TextCodec, Utf16ConversionsBothWays) {
    // One character each of one, two, three and four UTF-8 bytes; the last becomes a surrogate
    // pair.
    const std::string text = "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    const std::u16string units = u"A\u00E9\u4E2D\U0001F600";
    EXPECT_EQ(Utf8ToUtf16(text), units);
    EXPECT_EQ(Utf16ToUtf8(units), text);
    // Invalid UTF-8 is taken as Windows-1252 on the way to UTF-16, never dropped.
    EXPECT_EQ(Utf8ToUtf16("\xE9\x80"), u"\u00E9\u20AC");
    // A high surrogate without its partner has no UTF-8 form and becomes U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDBFF))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace brisquel::archive
