// Status packets as they come from the printer: the parser must stay inside the bytes it is
// given whatever the length field, the count or the item sizes say.
#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/plugins/common/BidiPacket.h"
#include "driver/plugins/common/StatusPackets.h"

using brisquel::driver::BidiPacket;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const BidiPacket packet = BidiPacket::Parse(bytes);
    if (packet.Empty()) return 0;
    if (packet.bytes().size() > size || packet.bytes().size() > BidiPacket::kMaxBytes) __builtin_trap();
    std::size_t itemBytes = 0;
    for (const auto& item : packet.items()) {
        itemBytes += item.WireSize();
        if (!item.IsNumber() && item.bytes.size() != item.size) __builtin_trap();
    }
    if (itemBytes > packet.bytes().size()) __builtin_trap();
    (void)packet.ItemValue(0x0013, 0);
    (void)packet.Answers(brisquel::driver::GetItemPacket(0x0013));
    (void)packet.Answers(brisquel::driver::JobStatusQueryPacket());
    (void)brisquel::driver::IsJobDoneReply(bytes);
    // A packet copied keeps its items.
    const BidiPacket copy = packet;
    if (copy.items().size() != packet.items().size()) __builtin_trap();
    return 0;
}
