/*
 * Checks how a raw byte stream is cut into items: first the data length that a packet head
 * announces, then the kind, head, data and available bytes of the item at a given offset. Some
 * streams end inside a head or its data, and there the available count tells how much is really
 * present.
 */
#include "driver/formatter/Stream_Walker.h"

#include <gtest/gtest.h>

#include <vector>

namespace brisquel::formatter {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(StreamWalker, DataLengthsOfThePackets) {
    struct Case {
        Bytes packet;
        std::size_t length;
    };
    // For 0x46 the length has 22 bits: the low six of byte 2, then bytes 3 and 4, so 0x85, 0x00,
    // 0x01 gives 0x50001. 0x65 uses byte 3 alone, and 0x70 uses bytes 2 and 3.
    const Case cases[] = {
        {{0x1B, 0x46, 0x40, 0x12, 0x34, 0, 0, 0}, 0x1234},          // uncompressed
        {{0x1B, 0x46, 0x80 | 0x05, 0x00, 0x01, 0, 0, 0}, 0x50001},  // compression type 2: bits 6-7 ignored
        {{0x1B, 0x46, 0xFF, 0xFF, 0xFF, 0, 0, 0}, 0x3FFFFF},
        {{0x1B, 0x65, 0x01, 0x02, 0x03, 0, 0, 0}, 0x02},
        {{0x1B, 0x70, 0xFF, 0xAC, 0x01, 0, 0, 0}, 65452},
        {{0x1B, 0x70, 0x00, 0x00, 0x00, 0, 0, 0}, 0},
        {{0x1B, 0x21, 0x00, 0x00, 0x00, 0, 0, 0x21}, 0},
        {{0x1B, 0x30, 0x0C, 0x13, 0x18, 0x4B, 0x92, 0x44}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Packet_Data_Length(std::span<const std::uint8_t, 8>(c.packet.data(), 8)), c.length)
            << int(c.packet[1]);
    }
}

TEST(StreamWalker, ItemsAndTheirBoundaries) {
    struct Case {
        const char* name;
        Bytes stream;
        std::size_t offset;
        Stream_Item_Kind kind;
        std::size_t head, data, available;
    };
    // The available count runs from the offset and stops at the end of the item, so the trailing 7
    // of the first case is left out: 8 + 2 = 10. When the length bytes of a status packet are
    // themselves cut off, its data length is 0.
    const Case cases[] = {
        {"packet with data",
         {0x1B, 0x65, 0, 2, 0, 0, 0, 0x67, 9, 9, 7},
         0,
         Stream_Item_Kind::Packet,
         8,
         2,
         10},
        {"data cut short", {0x1B, 0x65, 0, 4, 0, 0, 0, 0x69, 9}, 0, Stream_Item_Kind::Packet, 8, 4, 9},
        {"head cut short", {0x00, 0x1B, 0x23, 0x00}, 1, Stream_Item_Kind::Packet, 8, 0, 3},
        {"page header", Bytes{0x1B, 0x2F, 0x81, 0x00, 0x20}, 0, Stream_Item_Kind::Page_Header, 32, 0, 5},
        {"status packet", {0xA5, 0x00, 0x03, 1, 2, 3, 4}, 0, Stream_Item_Kind::Status_Packet, 3, 3, 6},
        {"status length cut", {0xA5, 0x00}, 0, Stream_Item_Kind::Status_Packet, 3, 0, 2},
        {"loose byte", {0x00, 0x1B}, 0, Stream_Item_Kind::Loose_Byte, 1, 0, 1},
    };
    for (const Case& c : cases) {
        const Stream_Item item = Next_Stream_Item(c.stream, c.offset);
        EXPECT_EQ(item.kind, c.kind) << c.name;
        EXPECT_EQ(item.offset, c.offset) << c.name;
        EXPECT_EQ(item.head_length, c.head) << c.name;
        EXPECT_EQ(item.data_length, c.data) << c.name;
        EXPECT_EQ(item.available, c.available) << c.name;
        EXPECT_EQ(item.Complete(), c.available == c.head + c.data) << c.name;
    }
}

}  // namespace
}  // namespace brisquel::formatter
