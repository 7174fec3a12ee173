/*
 * Builds the packets the driver sends over the bidi channel and recognises certain packets by
 * their bytes. Most builders go through Make or SetItemsPacket, which fix the flags, kind and
 * selector. The checks for outgoing packets rebuild the packet with those same builders and
 * compare, so a change to a builder also changes what IsItemGet and IsDriverTransaction accept.
 * Replies are matched against fixed patterns instead.
 */
#include "driver/plugins/common/StatusPackets.h"

#include <algorithm>
#include <vector>

namespace brisquel::driver {
namespace {

constexpr std::uint8_t kFlagsStream = BidiPacket::kFlagFromHost;
constexpr std::uint8_t kFlagsExchange = BidiPacket::kFlagFromHost | BidiPacket::kFlagReplyWanted;

std::uint8_t Flags(bool replyWanted) {
    return replyWanted ? kFlagsExchange : kFlagsStream;
}

BidiPacket Make(std::uint8_t flags, std::uint8_t kind, std::initializer_list<std::uint8_t> selector,
                std::initializer_list<std::uint8_t> payload = {}) {
    BidiPacket packet(flags, kind, std::span<const std::uint8_t>(selector.begin(), selector.size()));
    packet.AppendBytes(std::span<const std::uint8_t>(payload.begin(), payload.size()));
    return packet;
}

// A negative pattern entry accepts any byte at its place. The size is compared first, which keeps
// the indexing in range as long as the pattern is no longer than `size`.
bool Matches(std::span<const std::uint8_t> packet, std::size_t size, std::initializer_list<int> pattern) {
    if (packet.size() != size) return false;
    std::size_t i = 0;
    for (int expected : pattern) {
        if (expected >= 0 && packet[i] != expected) return false;
        ++i;
    }
    return true;
}

// The item keys of a class's alignment values on the bidi channel, value index by key.
struct AlignKey {
    std::uint16_t key;
    std::size_t index;
};

// One value can go out under several keys: in class 2 the value at index 2 is sent as both 0x0304
// and 0x0302. An unknown class has no keys, which makes AlignmentPacket return an empty packet.
std::vector<AlignKey> BidiAlignKeys(std::uint32_t cartridgeClass) {
    switch (cartridgeClass) {
        case 0:
            return {{0x0304, 0}, {0x0302, 0}};
        case 1:
            return {{0x0305, 0}, {0x0303, 0}};
        case 2:
            return {{0x0300, 0}, {0x0301, 1}, {0x0304, 2}, {0x0305, 3}, {0x0302, 2}, {0x0303, 3}};
        case 3:
            return {{0x0320, 0}, {0x0321, 1}, {0x0322, 2}, {0x0323, 3}};
        case 4:
            return {{0x0324, 0}, {0x0325, 1}, {0x0326, 2}};
        default:
            return {};
    }
}

}  // namespace

BidiPacket WakePacket(bool replyWanted) {
    return Make(Flags(replyWanted), 0xE0, {0x83, 0x00, 0x01});
}

BidiPacket StatusReportingPacket(bool on) {
    return on ? Make(kFlagsExchange, 0xE0, {0x73, 0x01}, {0x01, 0x10})
              : Make(kFlagsStream, 0xE0, {0x73, 0x01}, {0x01, 0x00});
}

BidiPacket JobStartPacket(bool replyWanted) {
    return Make(Flags(replyWanted), 0x05, {0x00}, {0x00, 0x00, 0x00});
}
BidiPacket JobEndPacket(bool replyWanted) {
    return Make(Flags(replyWanted), 0x05, {0x01}, {0x00, 0x00, 0x01});
}

BidiPacket JobStatusQueryPacket() {
    return Make(kFlagsExchange, 0x05, {0x02}, {0x00, 0x00, 0x00, 0x00, 0x01});
}

BidiPacket SessionEndPacket() {
    BidiPacket packet(kFlagsExchange, BidiPacket::kKindSession, {});
    const std::uint8_t command = 0x04;
    packet.AppendBytes(std::span<const std::uint8_t>(&command, 1));
    packet.AppendBytes(kSessionEndPayload);
    return packet;
}

BidiPacket GetItemPacket(std::uint16_t key) {
    // The key travels high byte first, so 0x0304 becomes 0x03, 0x04. IsItemGet reads it back in
    // the same order.
    return Make(kFlagsExchange, 0xE0, {0x81, 0x00, 0x02},
                {static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key & 0xFF)});
}

BidiPacket GetAllItemsPacket() {
    return Make(kFlagsExchange, 0xE0, {0x81, 0x00, 0xFF});
}

// `complete` receives the result of SetItems. IsDriverTransaction needs it, since a set that was
// not taken over whole cannot be compared with the original bytes.
BidiPacket SetItemsPacket(std::span<const BidiItem> items, bool* complete) {
    BidiPacket packet = Make(kFlagsStream, 0xE0, {0x81, 0x00, 0x01});
    const bool all = packet.SetItems(items);
    if (complete != nullptr) *complete = all;
    return packet;
}

namespace {

// Whether the packet our own builder makes is the bytes given, whole.
bool SameBytes(const BidiPacket& built, std::span<const std::uint8_t> bytes) {
    const auto b = built.bytes();
    return std::equal(b.begin(), b.end(), bytes.begin(), bytes.end());
}

}  // namespace

bool IsItemGet(std::span<const std::uint8_t> bytes) {
    if (SameBytes(GetAllItemsPacket(), bytes)) return true;
    // Equal size guarantees the two key bytes read next exist. Any key is accepted, but rebuilding
    // the packet around it makes every other byte count.
    if (bytes.size() != GetItemPacket(0).bytes().size()) return false;
    const auto key = static_cast<std::uint16_t>(bytes[bytes.size() - 2] << 8 | bytes.back());
    return SameBytes(GetItemPacket(key), bytes);
}

// Accepts item gets, the wake and job start packets in their reply-wanting form, and sets of at
// least one item. Bytes that do not parse to a packet are refused.
bool IsDriverTransaction(std::span<const std::uint8_t> bytes) {
    const BidiPacket packet = BidiPacket::Parse(bytes);
    if (packet.Empty()) return false;
    // The packet our own builder makes of what was parsed must be the bytes given, whole.
    if (IsItemGet(bytes) || SameBytes(WakePacket(true), bytes) || SameBytes(JobStartPacket(true), bytes))
        return true;
    // A set of items comes as a stream packet or, from the device library's maintenance, as
    // one that wants the printer's reply; either flags byte, the rest exactly as built.
    bool complete = false;
    const BidiPacket set = SetItemsPacket(packet.items(), &complete);
    if (!complete || packet.items().empty()) return false;
    if (bytes.size() < 4 || (bytes[3] != kFlagsStream && bytes[3] != kFlagsExchange)) return false;
    const auto built = set.bytes();
    // Compares around byte 3, the flags, which was checked above and may differ from the stream
    // flags that SetItemsPacket writes. The size test comes first, so neither range runs past its
    // end.
    return built.size() == bytes.size() && std::equal(built.begin(), built.begin() + 3, bytes.begin()) &&
           std::equal(built.begin() + 4, built.end(), bytes.begin() + 4);
}

// The three open places are the flags and bytes 10 and 11; all else must match exactly. Byte 7 is
// 1 here and 0 in the reply IsJobActiveReply looks for, so no packet satisfies both.
bool IsJobDoneReply(std::span<const std::uint8_t> packet) {
    return Matches(packet, 26,
                   {0xA5, 0x00, 0x17, -1,   0x05, 0x02, 0x00, 0x01, 0x01, 0x00, -1,   -1,   0xFF,
                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}

bool IsJobActiveReply(std::span<const std::uint8_t> packet) {
    return Matches(packet, 9, {0xA5, 0x00, 0x06, -1, 0x05, 0x02, 0x00, 0x00, 0x01});
}

BidiPacket SetCartridgesPacket(std::uint32_t left, std::uint32_t right) {
    const BidiItem list[] = {BidiItem::Number(items::kDeclaredLeft, 1, CartridgeCode(left)),
                             BidiItem::Number(items::kDeclaredRight, 1, CartridgeCode(right)),
                             BidiItem::Number(items::kNewLeft, 1, 0),
                             BidiItem::Number(items::kNewRight, 1, 0)};
    return SetItemsPacket(list);
}

// Carries the same four items as SetCartridgesPacket, but with each side's pair together instead
// of both declared codes first. The bytes therefore differ although the values are equal.
BidiPacket SetCartridgesRawPacket(std::uint32_t left, std::uint32_t right) {
    const BidiItem list[] = {BidiItem::Number(items::kDeclaredLeft, 1, CartridgeCode(left)),
                             BidiItem::Number(items::kNewLeft, 1, 0),
                             BidiItem::Number(items::kDeclaredRight, 1, CartridgeCode(right)),
                             BidiItem::Number(items::kNewRight, 1, 0)};
    return SetItemsPacket(list);
}

// Zeroes one group of counters as 4-byte items under consecutive keys: type 2 gives three items
// from kInkPhoto on, types 1, 4 and 6 a single one. Every type not named here falls to the
// kInkColour group, so a caller with a type that has no counters must not rely on an empty packet.
BidiPacket ZeroInkCountersPacket(std::uint32_t cartridgeType) {
    std::vector<BidiItem> list;
    auto zero = [&list](std::uint16_t first, int n) {
        for (int i = 0; i < n; ++i)
            list.push_back(BidiItem::Number(static_cast<std::uint16_t>(first + i), 4, 0));
    };
    if (cartridgeType == 1 || cartridgeType == 4 || cartridgeType == 6) {
        zero(items::kInkBlack, 1);
    } else if (cartridgeType == 2) {
        zero(items::kInkPhoto, 3);
    } else if (cartridgeType == 8) {
        zero(items::kInkAlt, 3);
    } else {
        zero(items::kInkColour, 3);
    }
    return SetItemsPacket(list);
}

BidiPacket AlignmentPacket(std::uint32_t cartridgeClass, std::span<const std::uint32_t> values) {
    std::vector<BidiItem> list;
    for (const AlignKey& k : BidiAlignKeys(cartridgeClass)) {
        // Keys whose value was not supplied are left out: three values in class 2 send 0x0300,
        // 0x0301, 0x0304 and 0x0302. Only the low byte is sent, so 0x1FF goes out as 0xFF.
        if (k.index < values.size()) list.push_back(BidiItem::Number(k.key, 1, values[k.index] & 0xFF));
    }
    if (list.empty()) return {};
    return SetItemsPacket(list);
}

// Derives keys from the position of each value instead of the key table, so four values in class 2
// go to 0x0300 to 0x0303, once each. For classes 2 to 4 the number of values sets the number of
// items; the caller must pass no more than the class has. No values, or an unknown class, give an
// empty packet.
BidiPacket AlignmentRawPacket(std::uint32_t cartridgeClass, std::span<const std::uint32_t> values) {
    std::vector<BidiItem> list;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint16_t key = 0;
        switch (cartridgeClass) {
            case 0:
                key = 0x0304;
                break;
            case 1:
                key = 0x0305;
                break;
            case 2:
                key = static_cast<std::uint16_t>(0x0300 + i);
                break;
            case 3:
                key = static_cast<std::uint16_t>(0x0320 + i);
                break;
            case 4:
                key = static_cast<std::uint16_t>(0x0324 + i);
                break;
            default:
                return {};
        }
        // Classes 0 and 1 have one fixed key, so a second value would repeat it.
        if (cartridgeClass <= 1 && i > 0) break;
        list.push_back(BidiItem::Number(key, 1, values[i] & 0xFF));
    }
    if (list.empty()) return {};
    return SetItemsPacket(list);
}

}  // namespace brisquel::driver
