#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace brisquel::monitor {

// The two small queues between the port reader and the rest of the session: status reports
// (kinds F0 to FF, at most 64 bytes each) and everything else (replies, at most 2048 bytes).
// Each holds five packets; a packet pushed into a full queue overwrites the oldest one, which
// thereby becomes the newest. One lock guards both queues; every call is thread-safe.
class PacketQueues {
public:
    static constexpr std::size_t kEntries = 5;
    static constexpr std::size_t kStatusBytes = 64;
    static constexpr std::size_t kDataBytes = 2048;

    enum class Queue { Status, Data, Dropped };

    // Sorts a whole packet into its queue by its kind byte (offset 4). Packets too large for
    // their queue, or too short to have a kind, are dropped.
    Queue Push(std::span<const std::uint8_t> packet);

    // The oldest status packet copied into `buffer` (the rest of the buffer zeroed) and
    // removed; its size, or 0 when the queue is empty.
    std::size_t PopStatus(std::span<std::uint8_t, kStatusBytes> buffer);
    // The oldest data packet copied into `buffer` and removed; its size. 0, and nothing
    // removed, when the queue is empty or the packet does not fit the buffer.
    std::size_t PopData(std::span<std::uint8_t> buffer);

    std::size_t StatusCount() const;
    std::size_t DataCount() const;
    void Clear();

private:
    template <std::size_t EntryBytes>
    struct Ring {
        std::array<std::array<std::uint8_t, EntryBytes>, kEntries> entries{};
        std::array<std::size_t, kEntries> sizes{};
        std::size_t oldest = 0;
        std::size_t count = 0;

        void Push(std::span<const std::uint8_t> packet);
        std::size_t Pop(std::span<std::uint8_t> buffer);
        void Clear();
    };

    mutable std::mutex mutex_;
    Ring<kStatusBytes> status_;
    Ring<kDataBytes> data_;
};

}  // namespace brisquel::monitor
