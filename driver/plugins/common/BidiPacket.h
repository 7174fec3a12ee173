#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "driver/plugins/common/BidiItem.h"

namespace brisquel::driver {

// A status packet as the printer and the host exchange it (numbers big-endian):
//   A5, u16 length (bytes after the length field), flags, kind, a selector of 0 to 3 bytes,
//   then for item-carrying selectors a u16 count and the items, or the kind's fixed payload.
// The codec builds the host's packets and parses whatever comes back; parsing never reads
// past the bytes it was given.
class BidiPacket {
public:
    static constexpr std::uint8_t kStartByte = 0xA5;
    static constexpr std::size_t kMaxBytes = 2048;
    // Item-carrying packets the host builds stay at or below this size.
    static constexpr std::size_t kMaxItemPacketBytes = 63;

    static constexpr std::uint8_t kFlagFromHost = 0x40;
    static constexpr std::uint8_t kFlagReplyWanted = 0x10;
    static constexpr std::uint8_t kFlagMoreFragments = 0x20;
    static constexpr std::uint8_t kFlagAnswersRequest = 0x80;

    static constexpr std::uint8_t kKindHello = 0x01;
    static constexpr std::uint8_t kKindSession = 0x03;
    static constexpr std::uint8_t kKindJob = 0x05;
    static constexpr std::uint8_t kKindItems = 0xE0;

    // An empty packet (what a failed parse gives).
    BidiPacket() = default;
    // The header of a packet the host builds: A5, length, flags, kind, selector.
    BidiPacket(std::uint8_t flags, std::uint8_t kind, std::span<const std::uint8_t> selector);

    // Appends a fixed payload; false (and nothing appended) past kMaxBytes.
    bool AppendBytes(std::span<const std::uint8_t> bytes);
    // Appends the u16 count and the items that keep the packet at or below
    // kMaxItemPacketBytes; the first item that does not fit and every later one are left out
    // and the call reports false. The count written is the number of items included.
    bool SetItems(std::span<const BidiItem> items);

    // Reads the packet at the start of `bytes`. An empty packet comes back when there are 4
    // bytes or fewer, the first is not A5, the declared length passes kMaxBytes, or an item's
    // size passes the bytes that remain. At most length + 3 bytes are taken; item decoding
    // stops at the count or at the end of the packet, whichever comes first.
    static BidiPacket Parse(std::span<const std::uint8_t> bytes);

    bool Empty() const { return raw_.empty(); }
    std::uint8_t flags() const { return raw_.size() > 3 ? raw_[3] : 0; }
    void SetFlags(std::uint8_t flags);
    std::uint8_t kind() const { return raw_.size() > 4 ? raw_[4] : 0; }
    std::span<const std::uint8_t> selector() const { return {selector_, selectorLength_}; }
    // The length field as it stands in the packet.
    std::uint16_t length() const;
    std::span<const std::uint8_t> bytes() const { return raw_; }
    const std::vector<BidiItem>& items() const { return items_; }
    bool IsWake() const { return wake_; }

    const BidiItem* FindItem(std::uint16_t key) const;
    // The number of the first item with `key` (sizes 1, 2, 4), or nullopt.
    std::optional<std::uint32_t> ItemValue(std::uint16_t key) const;
    std::uint32_t ItemValue(std::uint16_t key, std::uint32_t defaultValue) const;

    // True when this reply answers `request`: same kind and selector, or same kind with a
    // different selector and the 0x80 flag.
    bool Answers(const BidiPacket& request) const;

private:
    void WriteLength();

    std::vector<std::uint8_t> raw_;
    std::uint8_t selector_[3] = {};
    std::size_t selectorLength_ = 0;
    std::vector<BidiItem> items_;
    bool wake_ = false;
};

}  // namespace brisquel::driver
