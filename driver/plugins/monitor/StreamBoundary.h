#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brisquel::monitor {

// Where the printer stands in the command stream of the job a port writes: at an item's
// boundary, or inside a packet, page header or the data a packet announced. A job cut short
// (its unit hung or lost, the job stopped) ends inside an item; what completes that item, and
// nothing more, lets the printer read the job-end exchange and the next job as commands again
// without ever reading a byte outside a packet.
class StreamBoundary {
public:
    void Reset();
    // The job's bytes as they went to the printer, in order.
    void Feed(std::span<const std::uint8_t> bytes);
    // The bytes that end the item the stream stopped in: the rest of a head (zeros, and a
    // packet's check byte), then zeros for its announced data. Empty at a boundary.
    std::vector<std::uint8_t> Completion() const;
    // Whether any of the job's bytes went to the printer since the last Reset.
    bool Began() const { return began_; }
    // Whether the printer was given a command since the last Reset or the last job-end
    // command: it is inside a job, which takes every command that comes until a job end.
    bool InsideJob() const { return insideJob_; }
    // Whether the stream stopped inside an item (Completion is not empty).
    bool InsideItem() const { return dataLeft_ > 0 || !head_.empty(); }

    // How much of `bytes`, the stream's next ones, may go to the printer so that every item
    // they start ends within `room` bytes from here: a head the bytes do not hold whole (what
    // it announces is not known yet) and an item that would end past `room` are left out,
    // with what follows them. `tooLong` tells which of the two stopped it.
    struct Fit {
        std::size_t bytes = 0;
        bool tooLong = false;
    };
    Fit Fitting(std::span<const std::uint8_t> bytes, std::uint64_t room) const;

private:
    std::vector<std::uint8_t> head_;  // the start of an item whose head is not whole yet
    std::uint64_t dataLeft_ = 0;      // announced data still to come
    bool began_ = false;
    bool insideJob_ = false;
};

}  // namespace brisquel::monitor
