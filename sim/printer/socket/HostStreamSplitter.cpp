#include "sim/printer/socket/HostStreamSplitter.h"

#include <algorithm>

#include "driver/formatter/Stream_Walker.h"

namespace brisquel::sim {

using formatter::Stream_Item_Kind;

void HostStreamSplitter::Feed(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        if (passThrough_ > 0) {
            // Swath data goes straight through, however large.
            const std::size_t take = std::min(passThrough_, bytes.size());
            commandBytes_(bytes.first(take));
            passThrough_ -= take;
            bytes = bytes.subspan(take);
            continue;
        }
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        bytes = {};
        std::size_t pos = 0;
        std::size_t loose = 0;  // loose bytes not yet handed on, ending at pos
        const auto flushLoose = [&] {
            if (loose > 0) commandBytes_(std::span<const std::uint8_t>(pending_).subspan(pos - loose, loose));
            loose = 0;
        };
        while (pos < pending_.size()) {
            const auto item = formatter::Next_Stream_Item(pending_, pos);
            if (item.kind == Stream_Item_Kind::Loose_Byte) {
                ++pos;
                ++loose;
                continue;
            }
            flushLoose();
            if (!item.Head_Complete()) break;
            if (item.kind == Stream_Item_Kind::Packet) {
                commandBytes_(std::span<const std::uint8_t>(pending_).subspan(pos, item.available));
                passThrough_ = item.head_length + item.data_length - item.available;
                pos += item.available;
                continue;
            }
            if (!item.Complete()) break;
            const auto whole = std::span<const std::uint8_t>(pending_).subspan(pos, item.Announced_End() - pos);
            (item.kind == Stream_Item_Kind::Status_Packet ? statusPacket_ : commandBytes_)(whole);
            pos = item.Announced_End();
        }
        flushLoose();
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
    }
}

void HostStreamSplitter::Finish() {
    if (!pending_.empty()) commandBytes_(pending_);
    pending_.clear();
    passThrough_ = 0;
}

}  // namespace brisquel::sim
