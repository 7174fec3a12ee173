/*
 * Splits a printer command stream into items by looking only at the bytes where an item starts.
 * Next_Stream_Item picks the kind from those bytes and, for an ordinary packet, asks
 * Packet_Data_Length how much data follows. A caller can go on from the item's announced end, so
 * data bytes are stepped over rather than searched.
 */
#include "driver/formatter/Stream_Walker.h"

#include <algorithm>

namespace brisquel::formatter {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kStatusStart = 0xA5;
constexpr std::size_t kPacketBytes = 8;
constexpr std::size_t kPageHeaderBytes = 32;
constexpr std::uint8_t kPageHeaderStart[] = {0x1B, 0x2F, 0x81, 0x00, 0x20};

}  // namespace

std::size_t Packet_Data_Length(std::span<const std::uint8_t, 8> p) {
    switch (p[1]) {
        case 0x46:
            // With p1 = 0x41, p2 = 0x02 and p3 = 0x10, the top two bits of p1 drop out and the
            // length is 65536 + 512 + 16 = 66064.
            return (std::size_t{p[2] & 0x3Fu} << 16) | (std::size_t{p[3]} << 8) | p[4];
        case 0x65:
            return p[3];
        case 0x70:
            return (std::size_t{p[2]} << 8) | p[3];
        default:
            return 0;
    }
}

Stream_Item Next_Stream_Item(std::span<const std::uint8_t> s, std::size_t offset) {
    Stream_Item item;
    item.offset = offset;
    const auto rest = s.subspan(offset);
    auto finish = [&](std::size_t head, std::size_t data) {
        item.head_length = head;
        item.data_length = data;
        item.available = std::min(rest.size(), head + data);
        return item;
    };
    if (rest[0] == kStatusStart) {
        item.kind = Stream_Item_Kind::Status_Packet;
        if (rest.size() < 3) return finish(3, 0);
        return finish(3, (std::size_t{rest[1]} << 8) | rest[2]);
    }
    if (rest[0] != kEscape) return finish(1, 0);

    item.kind = Stream_Item_Kind::Packet;
    // A page header cut before its fifth byte stays a Packet, and its head counts as incomplete
    // under either kind.
    const std::size_t known = std::min(rest.size(), std::size(kPageHeaderStart));
    if (std::equal(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(known), kPageHeaderStart) &&
        known == std::size(kPageHeaderStart)) {
        item.kind = Stream_Item_Kind::Page_Header;
        return finish(kPageHeaderBytes, 0);
    }
    if (rest.size() < kPacketBytes) return finish(kPacketBytes, 0);
    return finish(kPacketBytes, Packet_Data_Length(rest.first<kPacketBytes>()));
}

}  // namespace brisquel::formatter
