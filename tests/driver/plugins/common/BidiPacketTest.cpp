/*
 * Pins the packets that driver and printer exchange: building them byte for byte, parsing replies,
 * matching a reply to its request, the cartridge tables, and the filter for pipe transactions. A
 * packet is 0xA5, a two-byte length, flags, a kind, a selector and then data or items. The length
 * is high byte first and counts what follows the first three bytes. An item is a two-byte key, a
 * size byte and that many value bytes. Built packets are compared with literal bytes, and one is
 * parsed back to show that both directions agree.
 */
#include "driver/plugins/common/BidiPacket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/plugins/common/Cartridges.h"
#include "driver/plugins/common/StatusPackets.h"

namespace brisquel::driver {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAreArray;

// Copies the bytes, so the result outlives a temporary packet and a test can alter it.
Bytes Of(const BidiPacket& p) {
    return Bytes(p.bytes().begin(), p.bytes().end());
}

struct SentCase {
    const char* name;
    BidiPacket packet;
    Bytes bytes;
};

TEST(StatusPacketsTest, PacketsTheHostSendsAreByteExact) {
    // Wake, job start and job end differ between exchange and stream form in the flags alone: 0x50
    // against 0x40. In the raw 7/6 case, types 7 and 6 go out as codes 0x55 and 0x35. The
    // alignment value 0x106 is sent as its low byte 0x06, and the class 0 alignment sends its one
    // value, 12, under two keys.
    const std::vector<SentCase> cases = {
        {"wake exchange", WakePacket(true), {0xA5, 0x00, 0x05, 0x50, 0xE0, 0x83, 0x00, 0x01}},
        {"wake in stream", WakePacket(false), {0xA5, 0x00, 0x05, 0x40, 0xE0, 0x83, 0x00, 0x01}},
        {"status on", StatusReportingPacket(true), {0xA5, 0x00, 0x06, 0x50, 0xE0, 0x73, 0x01, 0x01, 0x10}},
        {"status off", StatusReportingPacket(false), {0xA5, 0x00, 0x06, 0x40, 0xE0, 0x73, 0x01, 0x01, 0x00}},
        {"job start stream", JobStartPacket(false), {0xA5, 0x00, 0x06, 0x40, 0x05, 0x00, 0x00, 0x00, 0x00}},
        {"job start exchange", JobStartPacket(true), {0xA5, 0x00, 0x06, 0x50, 0x05, 0x00, 0x00, 0x00, 0x00}},
        {"job end stream", JobEndPacket(false), {0xA5, 0x00, 0x06, 0x40, 0x05, 0x01, 0x00, 0x00, 0x01}},
        {"job end exchange", JobEndPacket(true), {0xA5, 0x00, 0x06, 0x50, 0x05, 0x01, 0x00, 0x00, 0x01}},
        {"job status query",
         JobStatusQueryPacket(),
         {0xA5, 0x00, 0x08, 0x50, 0x05, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"get item 0x0013",
         GetItemPacket(0x0013),
         {0xA5, 0x00, 0x07, 0x50, 0xE0, 0x81, 0x00, 0x02, 0x00, 0x13}},
        {"get all items", GetAllItemsPacket(), {0xA5, 0x00, 0x05, 0x50, 0xE0, 0x81, 0x00, 0xFF}},
        {"session end",
         SessionEndPacket(),
         {0xA5, 0x00, 0x08, 0x50, 0x03, 0x04, kSessionEndPayload[0], kSessionEndPayload[1],
          kSessionEndPayload[2], kSessionEndPayload[3], kSessionEndPayload[4]}},
        {"cartridges raw 7/6",
         SetCartridgesRawPacket(7, 6),
         {0xA5, 0x00, 0x17, 0x40, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x04, 0x01, 0x00, 0x01,
          0x55, 0x01, 0x02, 0x01, 0x00, 0x02, 0x00, 0x01, 0x35, 0x02, 0x02, 0x01, 0x00}},
        {"cartridges bidi 3/1",
         SetCartridgesPacket(3, 1),
         {0xA5, 0x00, 0x17, 0x40, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x04, 0x01, 0x00, 0x01,
          0x50, 0x02, 0x00, 0x01, 0x30, 0x01, 0x02, 0x01, 0x00, 0x02, 0x02, 0x01, 0x00}},
        {"alignment raw class 2",
         AlignmentRawPacket(2, std::vector<std::uint32_t>{5, 0x106, 10, 20}),
         {0xA5, 0x00, 0x17, 0x40, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x04, 0x03, 0x00, 0x01,
          0x05, 0x03, 0x01, 0x01, 0x06, 0x03, 0x02, 0x01, 0x0A, 0x03, 0x03, 0x01, 0x14}},
        {"alignment bidi class 0",
         AlignmentPacket(0, std::vector<std::uint32_t>{12}),
         {0xA5, 0x00, 0x0F, 0x40, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x02, 0x03, 0x04, 0x01, 0x0C, 0x03, 0x02,
          0x01, 0x0C}},
        {"zero black counter",
         ZeroInkCountersPacket(6),
         {0xA5, 0x00, 0x0E, 0x40, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x01, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00,
          0x00}},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(Of(c.packet), ElementsAreArray(c.bytes)) << c.name;
    }
}

TEST(StatusPacketsTest, AlignmentRawPacketLengthIsFourNPlusSeven) {
    const std::vector<std::uint32_t> values = {1, 2, 3, 4};
    const BidiPacket packet = AlignmentRawPacket(3, values);
    // A one-byte item takes 2 + 1 + 1 = 4 bytes. Flags, kind, three selector bytes and two count
    // bytes add 7, so four items give 23.
    EXPECT_EQ(packet.length(), 4 * 4 + 7);
    ASSERT_EQ(packet.items().size(), 4u);
    // The keys depend on the class: class 3 counts up from 0x0320, while the class 2 packet above
    // starts at 0x0300.
    EXPECT_EQ(packet.items()[3].key, 0x0323);
    // The invalid class gives an empty packet rather than one with wrong keys.
    EXPECT_TRUE(AlignmentRawPacket(kClassInvalid, values).Empty());
}

TEST(StatusPacketsTest, ZeroCountersPicksTheCartridgesKeys) {
    struct Case {
        std::uint32_t type;
        std::vector<std::uint16_t> keys;
    };
    // Types 1, 4 and 6 share one counter, 3 and 7 share three, and 2 and 8 have three each of
    // their own. A wrong key here would reset the count of another cartridge.
    const std::vector<Case> cases = {{1, {0x0400}},
                                     {4, {0x0400}},
                                     {6, {0x0400}},
                                     {2, {0x0404, 0x0405, 0x0406}},
                                     {8, {0x0407, 0x0408, 0x0409}},
                                     {3, {0x0401, 0x0402, 0x0403}},
                                     {7, {0x0401, 0x0402, 0x0403}}};
    for (const auto& c : cases) {
        std::vector<std::uint16_t> keys;
        const BidiPacket packet = ZeroInkCountersPacket(c.type);
        for (const auto& item : packet.items()) {
            keys.push_back(item.key);
            // The counters are four bytes wide even when the value is zero.
            EXPECT_EQ(item.size, 4);
            EXPECT_EQ(item.value, 0u);
        }
        EXPECT_EQ(keys, c.keys) << "type " << c.type;
    }
}

TEST(BidiPacketTest, SetItemsStopsAtSixtyThreeBytesAndReportsFailure) {
    std::vector<BidiItem> items;
    // Values run from 0 to 15 in step with the keys, so a parsed value tells which item it came
    // from.
    for (std::uint16_t k = 0; k < 16; ++k)
        items.push_back(BidiItem::Number(static_cast<std::uint16_t>(0x0400 + k), 4, k));
    bool complete = true;
    const BidiPacket packet = SetItemsPacket(items, &complete);
    EXPECT_FALSE(complete);
    // 8 header bytes, 2 count bytes and 7 items of 7 bytes: the eighth would make 66.
    EXPECT_EQ(packet.bytes().size(), 59u);
    // 59 - 3, because the length leaves out the start byte and itself.
    EXPECT_EQ(packet.length(), 56);
    // The low byte of the count gives the items that fitted, not the 16 asked for, so a parser
    // does not look for nine more.
    EXPECT_EQ(packet.bytes()[9], 7);
    const BidiPacket parsed = BidiPacket::Parse(packet.bytes());
    ASSERT_EQ(parsed.items().size(), 7u);
    EXPECT_EQ(parsed.items()[6].value, 6u);
}

TEST(BidiPacketTest, ParsesGetOneItemReply) {
    // A reply for one item has no count: the key comes right after the selector.
    const Bytes reply = {0xA5, 0x00, 0x0C, 0x00, 0xE0, 0x81, 0x00, 0x02,
                         0x00, 0x13, 0x04, 0xFF, 0xFF, 0xFF, 0xFF};
    const BidiPacket packet = BidiPacket::Parse(reply);
    ASSERT_EQ(packet.items().size(), 1u);
    EXPECT_EQ(packet.ItemValue(0x0013), 0xFFFFFFFFu);
    // A missing key gives the caller's fallback, whereas the 0xFFFFFFFF above is an ordinary
    // value.
    EXPECT_EQ(packet.ItemValue(0x0014, 7), 7u);
    EXPECT_TRUE(packet.Answers(GetItemPacket(0x0013)));
}

TEST(BidiPacketTest, ParsesGetAllReplyWithNumbersAndRawItems) {
    // Items of sizes 1, 2 and 3 take 4 + 5 + 6 bytes. With 8 header and 2 count bytes that makes
    // 25, which is 0x16 + 3.
    const Bytes reply = {0xA5, 0x00, 0x16, 0x00, 0xE0, 0x81, 0x00, 0xFF, 0x00, 0x03, 0x00, 0x11, 0x01,
                         0x03, 0x00, 0x12, 0x02, 0x12, 0x34, 0x05, 0x00, 0x03, 0x41, 0x42, 0x43};
    const BidiPacket packet = BidiPacket::Parse(reply);
    ASSERT_EQ(packet.items().size(), 3u);
    EXPECT_EQ(packet.ItemValue(0x0011), 3u);
    EXPECT_EQ(packet.ItemValue(0x0012), 0x1234u);
    // The three-byte item is kept as raw bytes, and asking for it as a number gives no value.
    EXPECT_EQ(packet.items()[2].bytes, (Bytes{0x41, 0x42, 0x43}));
    EXPECT_FALSE(packet.ItemValue(0x0500).has_value());
}

TEST(BidiPacketTest, RecognisesKindsAndSelectors) {
    struct Case {
        Bytes bytes;
        std::uint8_t kind;
        Bytes selector;
        bool wake;
    };
    // The selector's length depends on the kind and on the byte after it: three bytes for 0xE0
    // with 0x83, two for 0xE0 with 0x73, one for 0x05, none for 0x03 and 0xF0. The second case
    // differs from a wake packet in its last selector byte alone.
    const std::vector<Case> cases = {
        {{0xA5, 0x00, 0x05, 0x50, 0xE0, 0x83, 0x00, 0x01}, 0xE0, {0x83, 0x00, 0x01}, true},
        {{0xA5, 0x00, 0x05, 0x50, 0xE0, 0x83, 0x00, 0x02}, 0xE0, {0x83, 0x00, 0x02}, false},
        {{0xA5, 0x00, 0x06, 0x50, 0xE0, 0x73, 0x01, 0x01, 0x10}, 0xE0, {0x73, 0x01}, false},
        {{0xA5, 0x00, 0x06, 0x00, 0x05, 0x02, 0x00, 0x00, 0x01}, 0x05, {0x02}, false},
        {{0xA5, 0x00, 0x07, 0x40, 0x03, 0x04, 0x00, 0x00, 0x00, 0x00}, 0x03, {}, false},
        {{0xA5, 0x00, 0x05, 0x00, 0xF0, 0x73, 0x01, 0x00}, 0xF0, {}, false},
    };
    for (const auto& c : cases) {
        const BidiPacket p = BidiPacket::Parse(c.bytes);
        EXPECT_EQ(p.kind(), c.kind);
        EXPECT_EQ(Bytes(p.selector().begin(), p.selector().end()), c.selector);
        EXPECT_EQ(p.IsWake(), c.wake);
    }
}

TEST(BidiPacketTest, RejectsOrCutsBadInput) {
    // Too short, wrong start byte, a length past the packet buffer.
    EXPECT_TRUE(BidiPacket::Parse(Bytes{0xA5, 0x00, 0x01, 0x00}).Empty());
    // Apart from 0xA4 this is a whole five-byte packet, so the start byte alone causes the
    // refusal.
    EXPECT_TRUE(BidiPacket::Parse(Bytes{0xA4, 0x00, 0x02, 0x00, 0x05}).Empty());
    // The length 0x07FE announces 2046 + 3 = 2049 bytes.
    EXPECT_TRUE(BidiPacket::Parse(Bytes{0xA5, 0x07, 0xFE, 0x00, 0xE0, 0x81, 0x00, 0xFF}).Empty());
    // An item whose size passes the bytes that remain fails the packet.
    EXPECT_TRUE(
        BidiPacket::Parse(Bytes{0xA5, 0x00, 0x0A, 0x00, 0xE0, 0x81, 0x00, 0xFF, 0x00, 0x01, 0x00, 0x11, 0x09})
            .Empty());
    // A count larger than the items present: decoding stops at the end of the packet.
    const BidiPacket cut = BidiPacket::Parse(
        Bytes{0xA5, 0x00, 0x0B, 0x00, 0xE0, 0x81, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x11, 0x01, 0x04, 0x00});
    // Length 0x0B ends the packet after 14 bytes: 8 header bytes, 2 count bytes and one item of 4.
    // The fifteenth byte lies outside it.
    EXPECT_EQ(cut.items().size(), 1u);
    // Bytes past length + 3 are not part of the packet.
    const BidiPacket shorter = BidiPacket::Parse(Bytes{0xA5, 0x00, 0x02, 0x00, 0x05, 0x01, 0x02});
    EXPECT_EQ(shorter.bytes().size(), 5u);
}

TEST(BidiPacketTest, AnswersNeedKindAndSelectorOrTheAnswerFlag) {
    const BidiPacket request = GetItemPacket(0x0013);
    // The kind matches the request, but the selector ends in 0xFF where the request has 0x02.
    const Bytes otherSelector = {0xA5, 0x00, 0x0B, 0x00, 0xE0, 0x81, 0x00,
                                 0xFF, 0x00, 0x01, 0x00, 0x11, 0x01, 0x03};
    EXPECT_FALSE(BidiPacket::Parse(otherSelector).Answers(request));
    Bytes flagged = otherSelector;
    // With 0x80 in the flags a different selector is accepted. The kind must still match, as the
    // last check shows with 0x05.
    flagged[3] = 0x80;
    EXPECT_TRUE(BidiPacket::Parse(flagged).Answers(request));
    EXPECT_FALSE(
        BidiPacket::Parse(Bytes{0xA5, 0x00, 0x06, 0x80, 0x05, 0x02, 0x00, 0x00, 0x01}).Answers(request));
}

TEST(BidiPacketTest, JobStatusRepliesIgnoreFlagsAndBytesTenAndEleven) {
    Bytes done = {0xA5, 0x00, 0x17, 0x20, 0x05, 0x02, 0x00, 0x01, 0x01, 0x00, 0x12, 0x34};
    // Length 0x17 means 26 bytes in all. The 0xFF filling also covers byte 12, and changing that
    // byte below shows that it is checked.
    done.resize(26, 0xFF);
    EXPECT_TRUE(IsJobDoneReply(done));
    done[12] = 0xFE;
    EXPECT_FALSE(IsJobDoneReply(done));
    EXPECT_TRUE(IsJobActiveReply(Bytes{0xA5, 0x00, 0x06, 0x00, 0x05, 0x02, 0x00, 0x00, 0x01}));
    // Differs from the active reply above in byte 7 alone.
    EXPECT_FALSE(IsJobActiveReply(Bytes{0xA5, 0x00, 0x06, 0x00, 0x05, 0x02, 0x00, 0x01, 0x01}));
}

TEST(CartridgesTest, CodesMapBothWays) {
    // Indexed by cartridge type.
    const std::uint8_t codes[] = {0x20, 0x30, 0x70, 0x50, 0x40, 0x60, 0x35, 0x55, 0x80};
    for (std::uint32_t t = 0; t <= 8; ++t) {
        EXPECT_EQ(CartridgeCode(t), codes[t]);
        EXPECT_EQ(CartridgeTypeFromCode(codes[t]), t);
    }
    // A type past the table gets the code of type 0, so 9 does not survive the way back.
    EXPECT_EQ(CartridgeCode(9), 0x20);
    EXPECT_EQ(CartridgeTypeFromCode(0x35), 6u);
    EXPECT_EQ(CartridgeTypeFromCode(0x99), kCartridgeUnknown);
}

TEST(CartridgesTest, ClassTable) {
    struct Case {
        std::uint32_t left, right, cls;
    };
    // Types 1, 4 and 6 beside an empty side (0) give class 0, and 5 or 7 beside 0 give class 1.
    // The later rows pair two cartridges, in either order for class 4. Class 6 is the result for
    // pairs that fit no other class: 6 with 8 lands there although 1 or 4 with 8 gives class 4,
    // and so do two of the same type.
    const Case cases[] = {{0, 0, 6}, {0, 1, 0}, {6, 0, 0}, {0, 4, 0}, {7, 0, 1}, {0, 5, 1}, {7, 6, 2},
                          {3, 1, 2}, {4, 5, 2}, {2, 3, 3}, {7, 2, 3}, {1, 8, 4}, {8, 4, 4}, {6, 8, 6},
                          {2, 1, 6}, {2, 0, 6}, {1, 1, 6}, {3, 3, 6}, {9, 1, 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(CartridgeClass(c.left, c.right), c.cls) << c.left << "/" << c.right;
    }
}

TEST(CartridgesTest, AlignmentNamesAndCounts) {
    // The class chooses the prefix, and the index becomes the suffix.
    EXPECT_EQ(AlignValueName(2, 3), "AlignCMYK_3");
    EXPECT_EQ(AlignValueName(4, 0), "AlignAltCMYK_0");
    // Indexed by class; classes 5 and 6 have no alignment values.
    const std::uint32_t counts[] = {1, 1, 4, 1, 1, 0, 0};
    for (std::uint32_t cls = 0; cls < 7; ++cls) EXPECT_EQ(AlignValueCount(cls), counts[cls]) << cls;
}

// The monitor passes a pipe transaction to the printer only when it is one of the driver's
// own packets, whole.
TEST(StatusPacketsTest, OnlyTheDriversOwnTransactionsPass) {
    const BidiItem item[] = {BidiItem::Number(items::kInkBlack, 4, 7)};
    for (const BidiPacket& p :
         {GetAllItemsPacket(), GetItemPacket(0x0011), SetItemsPacket(item), SetCartridgesPacket(1, 3),
          ZeroInkCountersPacket(3), WakePacket(true), JobStartPacket(true)})
        EXPECT_TRUE(IsDriverTransaction(p.bytes())) << ::testing::PrintToString(Of(p));

    Bytes trailing = Of(GetAllItemsPacket());
    trailing.push_back(0x1B);  // a command after the packet
    Bytes set = Of(SetItemsPacket(item));
    // The filter looks at the shape of an item set, not at its values, so this one must still
    // pass.
    set[set.size() - 1] ^= 1;  // still an item set: its value changed
    Bytes countShort = Of(SetItemsPacket(item));
    // Byte 9 is the low byte of the item count.
    countShort[9] = 2;  // claims two items, holds one
    // Being a well-formed driver packet is not enough: job end, the status query, session end and
    // the stream form of wake are refused as well. So is empty input.
    const Bytes refused[] = {
        {},
        Of(JobEndPacket(true)),
        Of(JobStatusQueryPacket()),
        Of(SessionEndPacket()),
        Of(StatusReportingPacket(false)),
        Of(WakePacket(false)),
        trailing,
        countShort,
        {0x1B, 0x40, 0x1B, 0x28, 0x52},  // a raw command stream
    };
    for (const Bytes& bytes : refused)
        EXPECT_FALSE(IsDriverTransaction(bytes)) << ::testing::PrintToString(bytes);
    EXPECT_TRUE(IsDriverTransaction(set));

    // The device library's maintenance sends its item sets wanting the printer's reply (flags
    // 0x50, as the item questions); other flags are refused.
    for (const BidiPacket& p : {SetItemsPacket(item), SetCartridgesRawPacket(1, 3), AlignmentPacket(2, std::vector<std::uint32_t>{1, 2, 3, 4})}) {
        Bytes bytes = Of(p);
        // Byte 3 holds the flags. The packet carries no checksum, so it can be changed in place
        // and stays whole.
        bytes[3] = Of(GetAllItemsPacket())[3];
        EXPECT_TRUE(IsDriverTransaction(bytes)) << ::testing::PrintToString(bytes);
        bytes[3] = 0x00;
        EXPECT_FALSE(IsDriverTransaction(bytes)) << ::testing::PrintToString(bytes);
    }
}

}  // namespace
}  // namespace brisquel::driver
