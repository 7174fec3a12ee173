#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brisquel::ipc {

// The hand-over from a second start to the running instance: one data word and the second
// start's command line as UTF-8 text (empty when it had no arguments). On the socket it is an
// 8-byte header, the data word and the text's length as little-endian 32-bit words, followed
// by the text without a terminating zero.
struct HandoverMessage {
    std::uint32_t dataWord = 0;
    std::string text;
    bool operator==(const HandoverMessage&) const = default;
};

// A command line is a few paths; anything longer is refused on both sides.
inline constexpr std::size_t kMaxHandoverText = 64 * 1024;
inline constexpr std::size_t kHandoverHeaderSize = 8;

// The bytes of a message; empty when the text is longer than kMaxHandoverText.
std::vector<std::uint8_t> EncodeHandover(const HandoverMessage& message);

// Reads one message from bytes that arrive in pieces (a stream socket). Feed takes the next
// piece; the reader never keeps more than the header plus the announced text, and refuses a
// text longer than kMaxHandoverText, one holding a zero byte, and bytes after the message.
class HandoverReader {
public:
    enum class State { kNeedMore, kComplete, kInvalid };

    State Feed(std::span<const std::uint8_t> bytes);
    State state() const { return state_; }
    // The message once the state is kComplete.
    const HandoverMessage& message() const { return message_; }
    // Why the bytes were refused (state kInvalid).
    const std::string& error() const { return error_; }

private:
    State Fail(std::string why);

    State state_ = State::kNeedMore;
    std::vector<std::uint8_t> header_;
    std::uint32_t length_ = 0;
    HandoverMessage message_;
    std::string error_;
};

}  // namespace brisquel::ipc
