/*
 * Builds, reads and matches status packets, keeping the wire bytes in raw_ beside the decoded
 * selector and items. A packet to send starts in the constructor and grows through AppendBytes or
 * SetItems, which rewrite the length field after each change. Parse goes the other way: it finds
 * the selector in a table, which tells whether items follow and whether they are counted. Answers
 * then compares kind and selector to pair a reply with its request.
 */
#include "driver/plugins/common/BidiPacket.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace brisquel::driver {
namespace {

enum class Body { None, OneItem, CountedItems };

// Only the first `length` bytes are compared, so the 73 01 entry matches whatever its third byte
// is.
struct Selector {
    std::array<std::uint8_t, 3> bytes;
    std::size_t length;
    Body body;
    bool wake;
};

// In the order the parser tries them.
constexpr Selector kItemSelectors[] = {
    {{0x81, 0x00, 0x02}, 3, Body::OneItem, false},      {{0x81, 0x00, 0xFF}, 3, Body::CountedItems, false},
    {{0x81, 0x00, 0x01}, 3, Body::CountedItems, false}, {{0x73, 0x01, 0x00}, 2, Body::None, false},
    {{0x83, 0x00, 0x01}, 3, Body::None, true},          {{0x83, 0x00, 0x02}, 3, Body::None, false},
};

// The caller must have checked that bytes at and at + 1 exist.
std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

}  // namespace

// Selector bytes past the third are dropped. With three of them raw_ holds 8 bytes, and the length
// field reads 5.
BidiPacket::BidiPacket(std::uint8_t flags, std::uint8_t kind, std::span<const std::uint8_t> selector) {
    selectorLength_ = std::min<std::size_t>(selector.size(), 3);
    std::copy_n(selector.begin(), selectorLength_, selector_);
    raw_.reserve(kMaxItemPacketBytes);
    raw_ = {kStartByte, 0, 0, flags, kind};
    for (std::size_t i = 0; i < selectorLength_; ++i) raw_.push_back(selector_[i]);
    // The same selector that the table marks as wake, so built and parsed packets agree.
    wake_ = kind == kKindItems && selectorLength_ == 3 && selector_[0] == 0x83 && selector_[1] == 0 &&
            selector_[2] == 1;
    WriteLength();
}

void BidiPacket::WriteLength() {
    // The start byte and the two length bytes do not count themselves.
    const std::size_t length = raw_.size() - 3;
    raw_[1] = static_cast<std::uint8_t>(length >> 8);
    raw_[2] = static_cast<std::uint8_t>(length & 0xFF);
}

std::uint16_t BidiPacket::length() const {
    return raw_.size() >= 3 ? ReadU16(raw_, 1) : 0;
}

void BidiPacket::SetFlags(std::uint8_t flags) {
    if (raw_.size() > 3) raw_[3] = flags;
}

// All or nothing: bytes that would pass the limit leave the packet unchanged.
bool BidiPacket::AppendBytes(std::span<const std::uint8_t> bytes) {
    if (Empty() || raw_.size() + bytes.size() > kMaxBytes) return false;
    raw_.insert(raw_.end(), bytes.begin(), bytes.end());
    WriteLength();
    return true;
}

bool BidiPacket::SetItems(std::span<const BidiItem> items) {
    if (Empty()) return false;
    // The count is not known until the items are in, so two bytes are held for it and filled
    // afterwards.
    const std::size_t countAt = raw_.size();
    raw_.push_back(0);
    raw_.push_back(0);
    std::size_t included = 0;
    for (const BidiItem& item : items) {
        // Stops at the first item that does not fit, without trying smaller ones after it. The
        // packet stays well formed with the items so far, and false tells the caller that some
        // were left out.
        if (raw_.size() + item.WireSize() > kMaxItemPacketBytes) break;
        item.AppendTo(raw_);
        items_.push_back(item);
        ++included;
    }
    raw_[countAt] = static_cast<std::uint8_t>(included >> 8);
    raw_[countAt + 1] = static_cast<std::uint8_t>(included & 0xFF);
    WriteLength();
    return included == items.size();
}

BidiPacket BidiPacket::Parse(std::span<const std::uint8_t> bytes) {
    BidiPacket packet;
    if (bytes.size() <= 4 || bytes[0] != kStartByte) return packet;
    const std::size_t whole = static_cast<std::size_t>(ReadU16(bytes, 1)) + 3;
    if (whole > kMaxBytes) return packet;
    // Bytes after the announced end are ignored, and a packet cut short is parsed as far as it
    // goes.
    const std::span<const std::uint8_t> data = bytes.first(std::min(whole, bytes.size()));
    packet.raw_.assign(data.begin(), data.end());

    const std::uint8_t kind = data[4];
    std::size_t at = 5;
    Body body = Body::None;
    if (kind == kKindJob && data.size() > 5 && data[5] <= 0x02) {
        packet.selector_[0] = data[5];
        packet.selectorLength_ = 1;
    } else if (kind == kKindItems) {
        // The first matching entry wins. With no match the selector stays empty and no items are
        // read, but the raw bytes are kept.
        for (const Selector& s : kItemSelectors) {
            if (data.size() < at + s.length || std::memcmp(data.data() + at, s.bytes.data(), s.length) != 0)
                continue;
            std::copy_n(s.bytes.begin(), s.length, packet.selector_);
            packet.selectorLength_ = s.length;
            packet.wake_ = s.wake;
            body = s.body;
            break;
        }
    }
    at += packet.selectorLength_;
    if (body == Body::None) return packet;

    // A OneItem body has no count field, so its item starts right after the selector.
    std::size_t count = 1;
    if (body == Body::CountedItems) {
        if (data.size() < at + 2) return packet;
        count = ReadU16(data, at);
        at += 2;
    }
    while (packet.items_.size() < count && data.size() >= at + 3) {
        const std::uint8_t size = data[at + 2];
        // An item whose data is cut off discards the whole packet, whereas input that ends before
        // an item's three-byte head just ends the list.
        if (data.size() - (at + 3) < size) return BidiPacket();
        packet.items_.push_back(BidiItem::Raw(ReadU16(data, at), data.subspan(at + 3, size)));
        at += 3u + size;
    }
    return packet;
}

// With duplicate keys the first item wins. The pointer refers into items_, so it must not be used
// after the packet is changed or destroyed.
const BidiItem* BidiPacket::FindItem(std::uint16_t key) const {
    auto it = std::find_if(items_.begin(), items_.end(), [key](const BidiItem& i) { return i.key == key; });
    return it == items_.end() ? nullptr : &*it;
}

std::optional<std::uint32_t> BidiPacket::ItemValue(std::uint16_t key) const {
    const BidiItem* item = FindItem(key);
    if (item == nullptr || !item->IsNumber()) return std::nullopt;
    return item->value;
}

// The default covers both a missing key and an item that holds raw bytes instead of a number.
std::uint32_t BidiPacket::ItemValue(std::uint16_t key, std::uint32_t defaultValue) const {
    return ItemValue(key).value_or(defaultValue);
}

bool BidiPacket::Answers(const BidiPacket& request) const {
    if (Empty() || kind() != request.kind()) return false;
    const auto mine = selector();
    const auto theirs = request.selector();
    if (std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end())) return true;
    // With a different selector, a packet of the same kind still counts as the answer if it
    // carries this flag.
    return (flags() & kFlagAnswersRequest) != 0;
}

}  // namespace brisquel::driver
