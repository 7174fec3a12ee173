/*
 * Cuts the host's byte stream into tokens and hands each to its handler from inside Feed. A token
 * gathers byte by byte in `pending_` until its length is known and reached, while announced data
 * is passed on in slices without being gathered. `pending_`, `dataLeft_`, `offset_` and
 * `skipping_` outlive a call, so the result does not depend on how the bytes were cut up.
 */
#include "sim/printer/socket/HostStreamSplitter.h"

#include <algorithm>
#include <cstdio>

#include "driver/plugins/common/BidiPacket.h"
#include "sim/printer/decoder/StreamTokenizer.h"

namespace brisquel::sim {

namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::size_t kPacketBytes = 8;
constexpr std::size_t kPageHeaderBytes = 32;

bool IsPageHeader(std::span<const std::uint8_t> t) {
    return t.size() >= 5 && t[1] == 0x2F && t[2] == 0x81 && t[3] == 0x00 && t[4] == 0x20;
}

// Reads t[1] and t[2] unchecked; Feed calls it only with a whole packet of eight bytes.
bool IsJobEnd(std::span<const std::uint8_t> t) {
    return t[1] == 0x2A && t[2] == 0x82;
}

}  // namespace

void HostStreamSplitter::Error(const std::string& text) {
    if (handlers_.protocolError) handlers_.protocolError(text);
}

void HostStreamSplitter::Feed(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Announced data comes before any look at token starts. With 100 bytes announced and 40 in
        // this piece, 40 go out now and 60 stay in `dataLeft_` for the next call.
        if (dataLeft_ > 0) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(dataLeft_, bytes.size() - at));
            if (handlers_.command) handlers_.command(bytes.subspan(at, n));
            dataLeft_ -= n;
            at += n;
            offset_ += n;
            continue;
        }
        if (pending_.empty()) {
            const std::uint8_t first = bytes[at];
            if (first != kEscape && first != driver::BidiPacket::kStartByte) {
                if (!skipping_) {
                    char text[96];
                    std::snprintf(text, sizeof text, "byte 0x%02X outside any packet at offset %llu", first,
                                  static_cast<unsigned long long>(offset_));
                    Error(text);
                }
                skipping_ = true;
                ++at;
                ++offset_;
                continue;
            }
            skipping_ = false;
        }
        pending_.push_back(bytes[at]);
        ++at;
        ++offset_;
        if (pending_[0] == driver::BidiPacket::kStartByte) {
            if (pending_.size() < 3) continue;
            // The length field leaves out the start byte and itself: A5 00 05 makes a packet of 8
            // bytes. Fewer than 5 would leave no room for flags and kind.
            const std::size_t whole = static_cast<std::size_t>((pending_[1] << 8) | pending_[2]) + 3;
            if (whole > driver::BidiPacket::kMaxBytes || whole < 5) {
                Error("status packet of " + std::to_string(whole) + " bytes refused");
                pending_.clear();
                // Already reported, so what follows is skipped without a second error until the
                // next byte that can start a token.
                skipping_ = true;
                continue;
            }
            if (pending_.size() < whole) continue;
            if (handlers_.statusPacket) handlers_.statusPacket(pending_);
            pending_.clear();
            continue;
        }
        // A command packet, or a page header once its first five bytes say so.
        if (pending_.size() < kPacketBytes) continue;
        if (IsPageHeader(pending_) && pending_.size() < kPageHeaderBytes) continue;
        const bool header = IsPageHeader(pending_);
        if (!header) {
            unsigned sum = 0;
            // The check byte is the low byte of the sum of bytes 1 to 6: 1B 2A 82 followed by four
            // zeros needs AC.
            for (std::size_t i = 1; i <= 6; ++i) sum += pending_[i];
            if (static_cast<std::uint8_t>(sum) != pending_[7]) {
                char text[96];
                std::snprintf(text, sizeof text, "packet 1B %02X with a wrong check byte at offset %llu",
                              pending_[1], static_cast<unsigned long long>(offset_ - kPacketBytes));
                Error(text);
            }
        }
        if (handlers_.command) handlers_.command(pending_);
        // Both values are read from `pending_`, so they must be taken before it is cleared.
        const bool jobEnd = !header && IsJobEnd(pending_);
        dataLeft_ = header ? 0 : printer::PacketDataLength(pending_);
        pending_.clear();
        if (jobEnd && handlers_.jobEnd) handlers_.jobEnd();
    }
}

}  // namespace brisquel::sim
