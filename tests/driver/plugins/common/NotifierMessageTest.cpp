/*
 * Checks the notifier's message format: six little-endian four-byte fields followed by the printer
 * name as counted UTF-8. One message is compared byte by byte and parsed back, then a valid
 * message is damaged in one place at a time to show that the parser refuses it. The encoder has to
 * refuse the names the parser would not take.
 */
#include "driver/plugins/common/NotifierMessage.h"

#include <gtest/gtest.h>

namespace brisquel::driver {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(NotifierMessageTest, AShowIsItsNumbersThenTheCountedName) {
    const NotifierMessage show{NotifierKind::Show, 7, 255, 12, 0, "P\xC3\xA9"};
    const auto bytes = EncodeNotifierMessage(show);
    // The fields are kind, sequence, dialog, job, value and name length. The length is 3 although
    // the name has two characters, because the accented letter takes two bytes.
    EXPECT_EQ(bytes, (Bytes{2, 0, 0, 0, 7, 0, 0, 0, 0xFF, 0, 0,   0,    12,  0,
                            0, 0, 0, 0, 0, 0, 3, 0, 0,    0, 'P', 0xC3, 0xA9}));
    const auto parsed = ParseNotifierMessage(*bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->kind, NotifierKind::Show);
    EXPECT_EQ(parsed->sequence, 7u);
    EXPECT_EQ(parsed->dialogId, 255u);
    EXPECT_EQ(parsed->jobId, 12u);
    EXPECT_EQ(parsed->printerName, "P\xC3\xA9");

    // The value is signed and has to come back as -1, not as a large positive number.
    const auto answer = ParseNotifierMessage(*EncodeNotifierMessage({NotifierKind::Answer, 9, 0, 0, -1, {}}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value, -1);
}

TEST(NotifierMessageTest, MalformedMessagesAreRefused) {
    Bytes good = *EncodeNotifierMessage({NotifierKind::Ask, 1, 268, 3, 0, "ab"});
    // Works on a copy, so each entry differs from the good message in one byte. Offset 0 is the
    // kind, 20 the low byte of the name length and 24 the first byte of the name.
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    const std::vector<Bytes> bad = {
        {},
        Bytes(good.begin(), good.begin() + 23),  // shorter than the header
        Bytes(good.begin(), good.end() - 1),     // the name cut short
        with(20, 1),                             // a length that does not match
        with(20, 0xFF),
        with(0, 0),   // kind 0
        with(0, 7),   // unknown kind
        with(24, 0),  // a NUL in the name
    };
    for (const auto& bytes : bad) EXPECT_FALSE(ParseNotifierMessage(bytes)) << bytes.size();
    Bytes longer = good;
    // The length still says 2 while three bytes follow, so surplus bytes are refused too.
    longer.push_back('c');
    EXPECT_FALSE(ParseNotifierMessage(longer));

    // The explicit length 3 keeps the NUL inside the string; a plain literal would end at the a.
    EXPECT_FALSE(EncodeNotifierMessage({NotifierKind::Show, 1, 0, 0, 0, std::string("a\0b", 3)}));
    EXPECT_FALSE(
        EncodeNotifierMessage({NotifierKind::Show, 1, 0, 0, 0, std::string(kMaxNotifierMessageBytes, 'x')}));
}

}  // namespace
}  // namespace brisquel::driver
