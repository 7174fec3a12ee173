/*
 * Rewrites a printer command stream for one device model, in memory or in place on disk.
 * FixPrintBytes steps through the stream item by item and edits whole packets; FixPrintFile reads
 * the file, passes it through and saves the result.
 */
#include "designer/editor/print/FixPrintFile.h"

#include <algorithm>

#include "common/ReadFileBytes.h"
#include "common/SafeSave.h"
#include "driver/formatter/Stream_Walker.h"

namespace brisquel::designer {
namespace {

constexpr std::uint8_t kModeZeroPacket[8] = {0x1B, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21};

bool HeadIs(std::span<const std::uint8_t> head, const std::uint8_t (&packet)[8]) {
    return head.size() == 8 && std::equal(head.begin(), head.end(), packet);
}

}  // namespace

std::vector<std::uint8_t> FixPrintBytes(std::span<const std::uint8_t> bytes, std::string_view device) {
    if (device != kFixedPrintDevice) return {bytes.begin(), bytes.end()};
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() + 64);
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const auto item = formatter::Next_Stream_Item(bytes, offset);
        // Taking at least one byte guarantees progress, so the loop ends even if the walker
        // reports nothing available.
        const auto whole = bytes.subspan(offset, std::max<std::size_t>(item.available, 1));
        offset += whole.size();
        if (item.kind == formatter::Stream_Item_Kind::Packet && item.Head_Complete()) {
            const auto head = whole.first(8);
            // Existing fix packets are dropped wherever they stand, and one is added after each
            // mode-0 packet. A mode-0 packet followed by a fix packet, 16 bytes, therefore comes
            // out as the same 16 bytes.
            if (HeadIs(head, kFixPacket)) continue;
            out.insert(out.end(), whole.begin(), whole.end());
            if (HeadIs(head, kModeZeroPacket))
                out.insert(out.end(), std::begin(kFixPacket), std::end(kFixPacket));
            continue;
        }
        out.insert(out.end(), whole.begin(), whole.end());
    }
    return out;
}

bool FixPrintFile(const std::filesystem::path& path, std::string_view device, std::string* message) {
    // For other devices the file is not even opened, so a missing one still gives true.
    if (device != kFixedPrintDevice) return true;
    std::string bytes;
    if (!ReadFileBytes(path, &bytes)) {
        if (message != nullptr) *message = "Error Reading: " + path.string();
        return false;
    }
    const auto fixed =
        FixPrintBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), device);
    if (!SaveFileAtomically(path,
                            std::string_view(reinterpret_cast<const char*>(fixed.data()), fixed.size()))) {
        if (message != nullptr) *message = "Error Writing: " + path.string();
        return false;
    }
    return true;
}

}  // namespace brisquel::designer
