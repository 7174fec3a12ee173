#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace brisquel::sim {

// Splits the bytes a host writes to the printer's port, as they come in pieces of any size,
// into the status packets (for the printer's status side) and everything else (the command
// stream), by the command stream's own item boundaries: a start byte inside swath data is
// data. Every byte goes to exactly one side, in order.
class HostStreamSplitter {
public:
    using Sink = std::function<void(std::span<const std::uint8_t>)>;

    HostStreamSplitter(Sink statusPacket, Sink commandBytes)
        : statusPacket_(std::move(statusPacket)), commandBytes_(std::move(commandBytes)) {}

    void Feed(std::span<const std::uint8_t> bytes);
    // The host went away: an item cut short goes on as command bytes.
    void Finish();
    // Bytes of an item whose end has not come yet (kept until it does).
    std::size_t Held() const { return pending_.size(); }

private:
    Sink statusPacket_;
    Sink commandBytes_;
    std::vector<std::uint8_t> pending_;
    std::size_t passThrough_ = 0;  // data bytes of the current command packet still to come
};

}  // namespace brisquel::sim
