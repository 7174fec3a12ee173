/*
 * Packs a hand-over into bytes and rebuilds it from pieces of any size. The reader fills its
 * header first, takes the text's length from it, then appends text until that length is reached.
 * Feed moves the state from kNeedMore to kComplete or kInvalid, and kInvalid is final.
 */
#include "platform/ipc/HandoverMessage.h"

#include <algorithm>

namespace brisquel::ipc {
namespace {

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Each byte is widened before its shift: merely promoted to int, a top byte of 0x80 or more would
// be shifted into the sign bit.
std::uint32_t GetWord(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::vector<std::uint8_t> EncodeHandover(const HandoverMessage& message) {
    // An empty result cannot be mistaken for a message, since even one without text is 8 bytes
    // long.
    if (message.text.size() > kMaxHandoverText) return {};
    std::vector<std::uint8_t> out;
    out.reserve(kHandoverHeaderSize + message.text.size());
    PutWord(out, message.dataWord);
    PutWord(out, static_cast<std::uint32_t>(message.text.size()));
    out.insert(out.end(), message.text.begin(), message.text.end());
    return out;
}

HandoverReader::State HandoverReader::Fail(std::string why) {
    error_ = std::move(why);
    return state_ = State::kInvalid;
}

HandoverReader::State HandoverReader::Feed(std::span<const std::uint8_t> bytes) {
    if (state_ == State::kInvalid) return state_;
    if (state_ == State::kComplete) return bytes.empty() ? state_ : Fail("bytes after the message");
    // For the text "ab" sent as two pieces of 5 bytes, the first leaves the header 3 short; the
    // second fills it and leaves 2 for the text.
    while (!bytes.empty() && header_.size() < kHandoverHeaderSize) {
        const std::size_t take = std::min(kHandoverHeaderSize - header_.size(), bytes.size());
        header_.insert(header_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (header_.size() == kHandoverHeaderSize) {
            message_.dataWord = GetWord(header_.data());
            length_ = GetWord(header_.data() + 4);
            // Checked before the reserve, so an announced length over the limit reserves nothing.
            if (length_ > kMaxHandoverText) return Fail("the command line is longer than the limit");
            message_.text.reserve(length_);
        }
    }
    if (header_.size() < kHandoverHeaderSize) return state_;
    const std::size_t missing = length_ - message_.text.size();
    if (bytes.size() > missing) return Fail("bytes after the message");
    if (std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) != bytes.end())
        return Fail("the command line holds a zero byte");
    message_.text.append(bytes.begin(), bytes.end());
    // With an announced length of 0 this is reached as soon as the header is full.
    if (message_.text.size() == length_) state_ = State::kComplete;
    return state_;
}

}  // namespace brisquel::ipc
