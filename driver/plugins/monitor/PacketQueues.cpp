/*
 * Sorts packets by the high half of their kind byte into two fixed rings of five slots, one for
 * status and one for the rest. The public methods take the mutex and check sizes; the rings do
 * neither, so they must be reached only through those methods.
 */
#include "driver/plugins/monitor/PacketQueues.h"

#include <algorithm>

namespace brisquel::monitor {

template <std::size_t EntryBytes>
void PacketQueues::Ring<EntryBytes>::Push(std::span<const std::uint8_t> packet) {
    std::size_t slot = 0;
    if (count == kEntries) {
        // Full: the oldest entry is overwritten and the next one becomes the oldest.
        slot = oldest;
        oldest = (oldest + 1) % kEntries;
    } else {
        // The first free slot follows the newest entry and wraps: with oldest 3 and count 2, slots
        // 3 and 4 are in use and the packet goes to (3 + 2) % 5 = 0.
        slot = (oldest + count) % kEntries;
        ++count;
    }
    auto& entry = entries[slot];
    // The copy has no bound of its own; PacketQueues::Push has already refused packets larger than
    // an entry.
    std::fill(std::copy(packet.begin(), packet.end(), entry.begin()), entry.end(), 0);
    sizes[slot] = packet.size();
}

template <std::size_t EntryBytes>
std::size_t PacketQueues::Ring<EntryBytes>::Pop(std::span<std::uint8_t> buffer) {
    if (count == 0 || sizes[oldest] > buffer.size()) return 0;
    auto& entry = entries[oldest];
    const std::size_t size = sizes[oldest];
    std::fill(std::copy_n(entry.begin(), size, buffer.begin()), buffer.end(), 0);
    entry.fill(0);
    sizes[oldest] = 0;
    oldest = (oldest + 1) % kEntries;
    --count;
    return size;
}

template <std::size_t EntryBytes>
void PacketQueues::Ring<EntryBytes>::Clear() {
    for (auto& entry : entries) entry.fill(0);
    sizes.fill(0);
    oldest = 0;
    count = 0;
}

PacketQueues::Queue PacketQueues::Push(std::span<const std::uint8_t> packet) {
    // With at least 5 bytes stored per packet, a popped size of 0 can never mean a real packet.
    if (packet.size() < 5) return Queue::Dropped;
    std::lock_guard lock(mutex_);
    if ((packet[4] & 0xF0) == 0xF0) {
        if (packet.size() > kStatusBytes) return Queue::Dropped;
        status_.Push(packet);
        return Queue::Status;
    }
    if (packet.size() > kDataBytes) return Queue::Dropped;
    data_.Push(packet);
    return Queue::Data;
}

std::size_t PacketQueues::PopStatus(std::span<std::uint8_t, kStatusBytes> buffer) {
    std::lock_guard lock(mutex_);
    // The buffer is always 64 bytes, as large as any status entry, so 0 here means only an empty
    // queue.
    return status_.Pop(buffer);
}

std::size_t PacketQueues::PopData(std::span<std::uint8_t> buffer) {
    std::lock_guard lock(mutex_);
    return data_.Pop(buffer);
}

std::size_t PacketQueues::StatusCount() const {
    std::lock_guard lock(mutex_);
    return status_.count;
}

std::size_t PacketQueues::DataCount() const {
    std::lock_guard lock(mutex_);
    return data_.count;
}

void PacketQueues::Clear() {
    std::lock_guard lock(mutex_);
    status_.Clear();
    data_.Clear();
}

}  // namespace brisquel::monitor
