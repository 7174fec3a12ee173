/*
 * Checks the byte layout of the messages exchanged with the printer monitor, in both directions. A
 * request starts with a four-byte little-endian code, followed by whatever numbers that code calls
 * for, then names as UTF-16 with a two-byte NUL, then raw data up to the end of the message. The
 * tests compare encoded bytes with literals, send requests through encoder and parser, and feed
 * the parser messages that are cut short or carry bad values. Since the data has no length of its
 * own, the parser depends on receiving exactly one whole message at a time.
 */
#include "driver/plugins/common/MonitorPipeMessage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brisquel::driver {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(MonitorPipeMessageTest, RequestsAreLittleEndianWithUtf16Names) {
    PipeRequest transaction;
    transaction.code = kPipeTransaction;
    transaction.size = 2052;
    transaction.printerName = "P\xC3\xA9";  // "Pé"
    transaction.data = {0xA5, 0x00};
    // The code 1003 is 0x03EB and the reply size 2052 is 0x0804, both stored low byte first. The
    // name follows as two-byte units with its NUL, and the data is appended as it is, without a
    // count.
    EXPECT_EQ(EncodePipeRequest(transaction),
              (Bytes{0xEB, 0x03, 0, 0, 0x04, 0x08, 0, 0, 'P', 0, 0xE9, 0, 0, 0, 0xA5, 0x00}));

    PipeRequest read;
    read.code = kPipeRead;
    read.size = 64;
    // A read carries only its code and size, eight bytes in all, and no printer name.
    EXPECT_EQ(EncodePipeRequest(read), (Bytes{0xEC, 0x03, 0, 0, 64, 0, 0, 0}));

    // A job's transaction: the job id between the reply size and the name.
    PipeRequest jobTransaction = transaction;
    jobTransaction.code = kPipeJobTransaction;
    jobTransaction.jobId = 0x0102;
    EXPECT_EQ(EncodePipeRequest(jobTransaction), (Bytes{0xF7, 0x03, 0,   0, 0x04, 0x08, 0, 0, 0x02, 0x01,
                                                        0,    0,    'P', 0, 0xE9, 0,    0, 0, 0xA5, 0x00}));

    const PipeRequest file{
        .code = kPipePrintFile, .size = 0, .printerName = "p", .path = "/f", .data = {}, .bare = false};
    // No size is written for a file print: the name follows the code directly, and the two NULs
    // are what separates name from path.
    EXPECT_EQ(EncodePipeRequest(file), (Bytes{0xEA, 0x03, 0, 0, 'p', 0, 0, 0, '/', 0, 'f', 0, 0, 0}));
}

TEST(MonitorPipeMessageTest, RequestsRoundTrip) {
    std::vector<PipeRequest> requests(6);
    requests[0] = {kPipeWriteNow, 0, "Disc Printer", "", {1, 2, 3}, false};
    requests[1] = {kPipePrintFile, 0, "Disc Printer", "/tmp/cln1.out", {}, false};
    // This character lies outside the 16-bit range, so the name passes through a surrogate pair on
    // the way and must come back as the same four UTF-8 bytes.
    requests[2] = {kPipeTransaction, 2052, "\xF0\x9F\x96\xA8 printer", "", {0xA5, 0, 5, 0x50}, false};
    requests[3] = {kPipeRead, 2048, "", "", {}, false};
    // A bare write has neither name nor data, and the parser has to restore the flag from the
    // bytes alone.
    requests[4] = {kPipeWriteNow, 0, "", "", {}, true};
    requests[5] = {kPipeJobTransaction, 2052, "Disc Printer", "", {0xA5, 0, 5, 0x50}, false, 0, 41};
    for (const auto& request : requests) {
        auto bytes = EncodePipeRequest(request);
        // Both results are optionals that are dereferenced next, so an empty one has to end the
        // test here.
        ASSERT_TRUE(bytes);
        auto parsed = ParsePipeRequest(*bytes);
        ASSERT_TRUE(parsed) << request.code;
        EXPECT_EQ(parsed->code, request.code);
        EXPECT_EQ(parsed->size, request.size);
        EXPECT_EQ(parsed->printerName, request.printerName);
        EXPECT_EQ(parsed->path, request.path);
        EXPECT_EQ(parsed->data, request.data);
        EXPECT_EQ(parsed->bare, request.bare);
        EXPECT_EQ(parsed->jobId, request.jobId);
    }
}

TEST(MonitorPipeMessageTest, MalformedRequestsAreRefused) {
    // Most entries stop inside a field. The job transaction, for example, needs bytes 8 to 11 for
    // its job id, and the entry with 11 bytes lacks the last of them. The odd name area is a
    // single byte where two-byte units are expected.
    const std::vector<Bytes> bad = {
        {},
        {0xE9, 0x03, 0},                                     // shorter than the code
        {0xE9, 0x03, 0, 0, 'p', 0},                          // name without its NUL
        {0xEA, 0x03, 0, 0, 'p', 0, 0, 0, '/', 0},            // path without its NUL
        {0xEB, 0x03, 0, 0, 8, 0, 0},                         // transaction without its reply size
        {0xEB, 0x03, 0, 0, 8, 0, 0, 0, 'p'},                 // odd name area
        {0xF7, 0x03, 0, 0, 8, 0, 0, 0, 7, 0, 0},             // job transaction without its job id
        {0xF7, 0x03, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 'p', 0},  // its name without the NUL
        {0xEC, 0x03, 0, 0},                                  // read without its size
        {0x05, 0x00, 0, 0, 0, 0, 0, 0},                      // unknown code
    };
    for (const auto& bytes : bad) EXPECT_FALSE(ParsePipeRequest(bytes)) << bytes.size();
    // One byte over the limit is refused whatever the contents.
    EXPECT_FALSE(ParsePipeRequest(Bytes(kMaxPipeMessageBytes + 1, 0)));

    PipeRequest huge;
    huge.code = kPipeWriteNow;
    // The data alone fills the limit, so the code and the name in front of it push the message
    // over.
    huge.data.assign(kMaxPipeMessageBytes, 0);
    EXPECT_FALSE(EncodePipeRequest(huge));
    // With the data gone the size is no longer the reason: the encoder refuses a code it does not
    // know, just as the parser does.
    huge.code = 77;
    huge.data.clear();
    EXPECT_FALSE(EncodePipeRequest(huge));
}

TEST(MonitorPipeMessageTest, AskUserAndCloseDialogsCarryTheirNumbersBeforeTheName) {
    PipeRequest ask;
    ask.code = kPipeAskUser;
    ask.printerName = "p";
    ask.dialogId = 268;
    ask.jobId = 5;
    const auto askBytes = EncodePipeRequest(ask);
    // Dialog 268 is 0x010C and comes first, then job 5, then the name. Swapping the two numbers
    // would still parse, so only this comparison of bytes holds their order.
    EXPECT_EQ(askBytes, (Bytes{0xED, 0x03, 0, 0, 0x0C, 0x01, 0, 0, 5, 0, 0, 0, 'p', 0, 0, 0}));
    const auto parsedAsk = ParsePipeRequest(*askBytes);
    ASSERT_TRUE(parsedAsk);
    EXPECT_EQ(parsedAsk->dialogId, 268u);
    EXPECT_EQ(parsedAsk->jobId, 5u);
    EXPECT_EQ(parsedAsk->printerName, "p");

    PipeRequest close;
    close.code = kPipeCloseDialogs;
    // Closing has no field of its own for the action; it travels in size and appears as the 2
    // after the code.
    close.size = kCloseDialogsCancel;
    close.printerName = "p";
    const auto closeBytes = EncodePipeRequest(close);
    EXPECT_EQ(closeBytes, (Bytes{0xF6, 0x03, 0, 0, 2, 0, 0, 0, 'p', 0, 0, 0}));
    ASSERT_TRUE(ParsePipeRequest(*closeBytes));
    EXPECT_EQ(ParsePipeRequest(*closeBytes)->size, kCloseDialogsCancel);

    // The action value is checked as well as the length: the third entry is complete, yet its 3 is
    // refused.
    const std::vector<Bytes> bad = {
        {0xED, 0x03, 0, 0, 0x0C, 0x01, 0, 0, 5, 0, 0},             // ask without its job id
        {0xED, 0x03, 0, 0, 0x0C, 0x01, 0, 0, 5, 0, 0, 0, 'p', 0},  // name without its NUL
        {0xF6, 0x03, 0, 0, 3, 0, 0, 0, 'p', 0, 0, 0},              // neither close nor cancel
        {0xF6, 0x03, 0, 0, 1, 0, 0, 0},                            // no name
    };
    for (const auto& bytes : bad) EXPECT_FALSE(ParsePipeRequest(bytes)) << bytes.size();
}

TEST(MonitorPipeMessageTest, PrintCheckCarriesThePrinterName) {
    PipeRequest check;
    check.code = kPipePrintCheck;
    check.printerName = "p";
    const auto bytes = EncodePipeRequest(check);
    // The name follows the code at once, as no number belongs to this request.
    EXPECT_EQ(bytes, (Bytes{0xF8, 0x03, 0, 0, 'p', 0, 0, 0}));
    const auto parsed = ParsePipeRequest(*bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->code, kPipePrintCheck);
    EXPECT_EQ(parsed->printerName, "p");
    EXPECT_FALSE(ParsePipeRequest(Bytes{0xF8, 0x03, 0, 0}));          // no name
    EXPECT_FALSE(ParsePipeRequest(Bytes{0xF8, 0x03, 0, 0, 'p', 0}));  // name without its NUL
}

TEST(MonitorPipeMessageTest, Replies) {
    // An accepted reply puts its value after the code, while a data reply puts the packet there
    // and leaves the value out. The code therefore decides how the remaining bytes are read.
    EXPECT_EQ(EncodePipeReply({kPipeAccepted, 12, {}}), (Bytes{0xEF, 0x03, 0, 0, 12, 0, 0, 0}));
    EXPECT_EQ(EncodePipeReply({kPipeReplyData, 0, {0xA5, 1}}), (Bytes{0xEE, 0x03, 0, 0, 0xA5, 1}));
    // The packet's length is what is left after the four bytes of the code, here 7 - 4 = 3.
    auto data = ParsePipeReply(Bytes{0xEE, 0x03, 0, 0, 0xA5, 1, 2});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->result, kPipeReplyData);
    EXPECT_EQ(data->data, (Bytes{0xA5, 1, 2}));
    auto accepted = ParsePipeReply(Bytes{0xEF, 0x03, 0, 0, 9, 0, 0, 0});
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->value, 9u);
    EXPECT_TRUE(accepted->data.empty());
    // Three bytes cannot hold the result code.
    EXPECT_FALSE(ParsePipeReply(Bytes{0xEF, 0x03, 0}));
}

TEST(MonitorPipeMessageTest, Utf16Conversion) {
    // The units 0xD83D and 0xDDA8 combine to U+1F5A8: 0x10000 + (0x3D << 10) + 0x1A8.
    EXPECT_EQ(DecodeUtf16(Bytes{0x3D, 0xD8, 0xA8, 0xDD}), "\xF0\x9F\x96\xA8");
    // The half pair becomes the replacement character U+FFFD and the letter after it survives. The
    // literal is split because a hex escape would otherwise take the a as another digit.
    EXPECT_EQ(DecodeUtf16(Bytes{0x00, 0xD8, 'a', 0}),
              "\xEF\xBF\xBD"
              "a");  // lone surrogate
    // The byte 0xFF cannot occur in UTF-8, so the name is converted byte by byte and 0xFF becomes
    // U+00FF.
    EXPECT_EQ(EncodeUtf16Name("\xFF"
                              "a"),
              (Bytes{0xFF, 0x00, 'a', 0, 0, 0}));  // not UTF-8: taken as Windows-1252
}

}  // namespace
}  // namespace brisquel::driver
