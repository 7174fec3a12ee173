#include "driver/plugins/monitor/StreamBoundary.h"

#include <algorithm>

#include "driver/formatter/Stream_Walker.h"

namespace brisquel::monitor {

namespace {

constexpr std::size_t kPacketBytes = 8;
// The job-end command: a job-control packet, 1B 2A 82.
constexpr std::uint8_t kJobControl = 0x2A;
constexpr std::uint8_t kJobEnd = 0x82;
// A page header's, the longest head of any item.
constexpr std::size_t kLongestHead = 32;

}  // namespace

void StreamBoundary::Reset() {
    head_.clear();
    dataLeft_ = 0;
    began_ = false;
    insideJob_ = false;
}

void StreamBoundary::Feed(std::span<const std::uint8_t> bytes) {
    began_ = began_ || !bytes.empty();
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (dataLeft_ > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(dataLeft_, bytes.size() - at));
            dataLeft_ -= n;
            at += n;
            continue;
        }
        head_.push_back(bytes[at++]);
        const formatter::Stream_Item item = formatter::Next_Stream_Item(head_, 0);
        if (item.kind == formatter::Stream_Item_Kind::Loose_Byte) {
            head_.clear();
        } else if (item.Head_Complete()) {
            if (item.kind == formatter::Stream_Item_Kind::Packet)
                insideJob_ = !(head_[1] == kJobControl && head_[2] == kJobEnd);
            else if (item.kind == formatter::Stream_Item_Kind::Page_Header)
                insideJob_ = true;
            dataLeft_ = item.data_length;
            head_.clear();
        }
    }
}

StreamBoundary::Fit StreamBoundary::Fitting(std::span<const std::uint8_t> bytes, std::uint64_t room) const {
    std::uint64_t left = dataLeft_;
    std::size_t at = 0;
    std::vector<std::uint8_t> head = head_;
    for (;;) {
        if (left > 0) {
            // Inside announced data: it goes, its item having fit when its head went.
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size() - at));
            left -= n;
            room -= std::min<std::uint64_t>(room, n);
            at += n;
            if (left > 0) return {at, false};
        }
        if (at == bytes.size()) return {at, false};
        // The next item's head, from the bytes of it that went before (if any) and these.
        const std::size_t known = head.size();
        const std::size_t more = std::min(kLongestHead, bytes.size() - at);
        head.insert(head.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + more));
        const formatter::Stream_Item item = formatter::Next_Stream_Item(head, 0);
        if (item.kind != formatter::Stream_Item_Kind::Loose_Byte && !item.Head_Complete()) return {at, false};
        const std::uint64_t whole = item.head_length + item.data_length - known;
        if (whole > room) return {at, true};
        room -= item.head_length - known;
        at += item.head_length - known;
        left = item.data_length;
        head.clear();
    }
}

std::vector<std::uint8_t> StreamBoundary::Completion() const {
    if (dataLeft_ > 0) return std::vector<std::uint8_t>(static_cast<std::size_t>(dataLeft_), 0);
    if (head_.empty()) return {};
    std::vector<std::uint8_t> whole = head_;
    const formatter::Stream_Item item = formatter::Next_Stream_Item(whole, 0);
    if (item.kind == formatter::Stream_Item_Kind::Packet) {
        // A page header is told from a packet by its first five bytes: with fewer, the head is
        // ended as a packet, which the zeros make a command with no effect.
        whole.resize(kPacketBytes, 0);
        unsigned sum = 0;
        for (std::size_t i = 1; i + 1 < kPacketBytes; ++i) sum += whole[i];
        whole[kPacketBytes - 1] = static_cast<std::uint8_t>(sum);
    } else {
        whole.resize(std::max(whole.size(), item.head_length), 0);
    }
    const formatter::Stream_Item ended = formatter::Next_Stream_Item(whole, 0);
    whole.resize(whole.size() + ended.data_length, 0);
    return {whole.begin() + static_cast<std::ptrdiff_t>(head_.size()), whole.end()};
}

}  // namespace brisquel::monitor
