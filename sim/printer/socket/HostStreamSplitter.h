#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace brisquel::sim {

// Splits the bytes a host writes to the printer's port into the two channels that share it:
// status packets (A5, u16 length, body) and the command stream (8-byte packets, 32-byte page
// headers, and the data some packets announce). A status packet can only start where a
// command token ends, so data bytes that happen to be A5 stay in the command stream.
//
// Bytes may arrive in pieces of any size; a token cut short waits for the rest. One thread.
class HostStreamSplitter {
public:
    struct Handlers {
        std::function<void(std::span<const std::uint8_t>)> statusPacket{};
        std::function<void(std::span<const std::uint8_t>)> command{};
        // After the job-end packet (1B 2A 82 ...) has gone to `command`.
        std::function<void()> jobEnd{};
        // A byte outside any token (the run of such bytes is skipped and reported once), a
        // status packet longer than any the printer takes, or a command packet whose check
        // byte is wrong (it still goes to `command`, as the printer would take it).
        std::function<void(const std::string&)> protocolError{};
    };

    explicit HostStreamSplitter(Handlers handlers) : handlers_(std::move(handlers)) {}

    void Feed(std::span<const std::uint8_t> bytes);
    // Bytes taken so far.
    std::uint64_t Offset() const { return offset_; }

private:
    void Error(const std::string& text);

    Handlers handlers_;
    std::vector<std::uint8_t> pending_;  // the start of a token that is not whole yet
    std::uint64_t dataLeft_ = 0;         // announced data still to pass to the command stream
    std::uint64_t offset_ = 0;
    bool skipping_ = false;
};

}  // namespace brisquel::sim
