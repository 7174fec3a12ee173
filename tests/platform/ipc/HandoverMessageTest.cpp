/*
 * Checks the byte form of the message one start hands to another: a header of fixed size followed
 * by the text. EncodeHandover builds the bytes and HandoverReader takes them back through Feed in
 * pieces of whatever size arrives, moving from kNeedMore to kComplete or kInvalid. The message is
 * read from the reader once it is complete.
 */
#include "platform/ipc/HandoverMessage.h"

#include <gtest/gtest.h>

namespace brisquel::ipc {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HandoverMessageTest, RoundTripsInPiecesOfEverySize) {
    const HandoverMessage message{0, "/home/u/Jobs/Q1 Week.VKQ"};
    const Bytes bytes = EncodeHandover(message);
    ASSERT_EQ(bytes.size(), kHandoverHeaderSize + message.text.size());
    // The second four bytes are the length of the text, lowest byte first: the path has 24 bytes,
    // hence 24, 0, 0, 0.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0, 0, 0, 0, 24, 0, 0, 0}));
    // The sizes run from single bytes, which split the header, up to the whole message at once.
    // The last piece may be shorter, so its size is cut to what is left.
    for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
        HandoverReader reader;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            ASSERT_NE(reader.Feed(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at))),
                      HandoverReader::State::kInvalid);
        }
        ASSERT_EQ(reader.state(), HandoverReader::State::kComplete) << piece;
        EXPECT_EQ(reader.message(), message);
    }
}

TEST(HandoverMessageTest, AnEmptyCommandLineIsAMessageToo) {
    HandoverReader reader;
    EXPECT_EQ(reader.Feed(EncodeHandover({0, ""})), HandoverReader::State::kComplete);
    EXPECT_EQ(reader.message().text, "");
}

TEST(HandoverMessageTest, RefusesWhatItCannotTake) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // A header with no text behind it: the reader must refuse by the announced length, without
    // waiting for the bytes.
    Bytes tooLong{0, 0, 0, 0};
    const std::uint32_t length = kMaxHandoverText + 1;
    for (int shift = 0; shift < 32; shift += 8) tooLong.push_back(static_cast<std::uint8_t>(length >> shift));
    Bytes withZero = EncodeHandover({0, "a.vkq"});
    // The header takes 8 bytes, so index 9 is the second byte of the text, the dot.
    withZero[9] = 0;
    Bytes trailing = EncodeHandover({0, "a.vkq"});
    trailing.push_back('x');
    for (const Case& c : {Case{"announced length over the limit", tooLong}, Case{"zero byte", withZero},
                          Case{"bytes after the message", trailing}}) {
        HandoverReader reader;
        EXPECT_EQ(reader.Feed(c.bytes), HandoverReader::State::kInvalid) << c.what;
        EXPECT_FALSE(reader.error().empty()) << c.what;
    }
    EXPECT_TRUE(EncodeHandover({0, std::string(kMaxHandoverText + 1, 'a')}).empty());
    HandoverReader partial;
    EXPECT_EQ(partial.Feed(Bytes{0, 0, 0}), HandoverReader::State::kNeedMore);
}

}  // namespace
}  // namespace brisquel::ipc
