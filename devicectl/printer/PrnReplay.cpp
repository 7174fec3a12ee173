/*
 * Rewrites a recorded printer stream while it arrives in pieces. Input that cannot be walked yet
 * waits in one buffer, output gathers in another until a chunk is full and goes to the sink. After
 * a refused chunk nothing more is sent. Feed may be called many times, but Finish must follow, or
 * the held bytes and the last partial chunk are lost.
 */
#include "devicectl/printer/PrnReplay.h"

#include <algorithm>

#include "driver/formatter/Stream_Walker.h"

namespace brisquel::devicectl {
namespace {

using formatter::Stream_Item_Kind;

bool Equals(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, 8>& packet) {
    return bytes.size() == packet.size() && std::equal(bytes.begin(), bytes.end(), packet.begin());
}

}  // namespace

// A chunk size of 0 is raised to 1; with 0 Emit could never take a byte and would loop forever.
PrnReplay::PrnReplay(Sink sink, std::size_t chunkBytes)
    : sink_(std::move(sink)), chunkBytes_(std::max<std::size_t>(chunkBytes, 1)) {
    out_.reserve(chunkBytes_);
}

void PrnReplay::Emit(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && !failed_) {
        // With chunks of 4, ten bytes leave as 4 and 4, and 2 stay for later.
        const std::size_t n = std::min(bytes.size(), chunkBytes_ - out_.size());
        out_.insert(out_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
        if (out_.size() == chunkBytes_) Flush();
    }
}

bool PrnReplay::Flush() {
    if (!failed_ && !out_.empty()) {
        failed_ = !sink_(out_);
        out_.clear();
    }
    return !failed_;
}

bool PrnReplay::Feed(std::span<const std::uint8_t> input) {
    if (failed_) return false;
    // Data that passes unchanged does not need to be walked: it goes out without a copy into
    // the pending buffer.
    while (pending_.empty() && !input.empty() && (copyRest_ || copyLeft_ > 0)) {
        // Going around `pending_` is right only while it is empty, or these bytes would overtake
        // older ones.
        const std::size_t n = copyRest_ ? input.size() : std::min(copyLeft_, input.size());
        Emit(input.first(n));
        input = input.subspan(n);
        if (!copyRest_) copyLeft_ -= n;
    }
    pending_.insert(pending_.end(), input.begin(), input.end());
    Walk(false);
    return !failed_;
}

bool PrnReplay::Finish() {
    if (failed_) return false;
    Walk(true);
    return Flush();
}

void PrnReplay::Walk(bool final) {
    const std::span<const std::uint8_t> s(pending_);
    std::size_t pos = 0;
    while (pos < s.size() && !failed_) {
        if (copyRest_ || copyLeft_ > 0) {
            const std::size_t n = copyRest_ ? s.size() - pos : std::min(copyLeft_, s.size() - pos);
            Emit(s.subspan(pos, n));
            pos += n;
            if (!copyRest_) copyLeft_ -= n;
            continue;
        }
        const formatter::Stream_Item item = formatter::Next_Stream_Item(s, pos);
        if (!item.Head_Complete()) {
            if (!final) break;     // the rest of the head is still to come
            Emit(s.subspan(pos));  // cut by the end of the file: passed on as it stands
            pos = s.size();
            break;
        }
        const auto head = s.subspan(pos, item.head_length);
        pos += item.head_length;
        // The data after the head is only counted here; the next round, or the next Feed, copies
        // it.
        copyLeft_ = item.data_length;
        if (item.kind == Stream_Item_Kind::Packet && Equals(head, kPrintModePacket)) continue;
        Emit(head);
        if (item.kind == Stream_Item_Kind::Packet && Equals(head, kPageLoadPacket)) {
            // Sent even if the stream held no print mode packet before. Without a page-load
            // packet, print mode packets are dropped and not put back.
            Emit(kPrintModePacket);
            copyRest_ = true;
        }
    }
    // Erased only after the loop, because `s` and `head` look into this buffer.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
}

std::vector<std::uint8_t> ReplayPrn(std::span<const std::uint8_t> input) {
    std::vector<std::uint8_t> output;
    PrnReplay replay([&output](std::span<const std::uint8_t> chunk) {
        output.insert(output.end(), chunk.begin(), chunk.end());
        return true;
    });
    // The results can be ignored, as this sink accepts every chunk.
    replay.Feed(input);
    replay.Finish();
    return output;
}

}  // namespace brisquel::devicectl
