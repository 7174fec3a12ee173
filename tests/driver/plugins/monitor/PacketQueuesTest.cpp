/*
 * Checks how incoming packets are sorted by their kind byte into a status and a data queue, and
 * how they come out again. Each queue holds five packets and gives up its oldest for a new one.
 * Popping copies the oldest packet into the caller's buffer and returns its size, or 0 when
 * nothing was handed over.
 */
#include "driver/plugins/monitor/PacketQueues.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace brisquel::monitor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A packet of `size` bytes of the given kind whose byte 5 tells packets apart.
Bytes Packet(std::uint8_t kind, std::uint8_t tag, std::size_t size = 9) {
    Bytes p(size, 0);
    p[0] = 0xA5;
    // Bytes 1 and 2 hold the size less 3, high byte first: 2048 gives 2045, so 0x07 and 0xFD. The
    // size must be at least 6, as byte 5 is written.
    p[1] = static_cast<std::uint8_t>((size - 3) >> 8);
    p[2] = static_cast<std::uint8_t>((size - 3) & 0xFF);
    p[4] = kind;
    p[5] = tag;
    return p;
}

TEST(PacketQueues, SortsByKindAndDropsWhatDoesNotFit) {
    PacketQueues q;
    EXPECT_EQ(q.Push(Packet(0xF0, 1, 24)), PacketQueues::Queue::Status);
    EXPECT_EQ(q.Push(Packet(0xFF, 2, 8)), PacketQueues::Queue::Status);
    EXPECT_EQ(q.Push(Packet(0x05, 3)), PacketQueues::Queue::Data);
    EXPECT_EQ(q.Push(Packet(0xE0, 4, 2048)), PacketQueues::Queue::Data);
    EXPECT_EQ(q.Push(Packet(0xF0, 5, 65)), PacketQueues::Queue::Dropped);
    EXPECT_EQ(q.Push(Packet(0xE0, 6, 2049)), PacketQueues::Queue::Dropped);
    // Four bytes end before the kind byte at index 4.
    EXPECT_EQ(q.Push(Bytes{0xA5, 0x00, 0x01, 0x00}), PacketQueues::Queue::Dropped);
    EXPECT_EQ(q.StatusCount(), 2u);
    EXPECT_EQ(q.DataCount(), 2u);
}

TEST(PacketQueues, SixthPacketOverwritesTheOldest) {
    PacketQueues q;
    for (std::uint8_t tag = 1; tag <= 6; ++tag) q.Push(Packet(0x05, tag));
    ASSERT_EQ(q.DataCount(), 5u);
    std::array<std::uint8_t, 2048> buffer{};
    for (std::uint8_t tag = 2; tag <= 6; ++tag) {
        ASSERT_EQ(q.PopData(buffer), 9u);
        EXPECT_EQ(buffer[5], tag);
    }
    EXPECT_EQ(q.PopData(buffer), 0u);

    // The same on the status side, and a popped buffer holds nothing past the packet.
    for (std::uint8_t tag = 1; tag <= 7; ++tag) q.Push(Packet(0xF0, tag, 24));
    std::array<std::uint8_t, 64> status;
    status.fill(0xEE);
    ASSERT_EQ(q.PopStatus(status), 24u);
    // Seven pushes into five places lose tags 1 and 2, so 3 is now the oldest.
    EXPECT_EQ(status[5], 3);
    EXPECT_EQ(status[24], 0);
    EXPECT_EQ(status[63], 0);
    EXPECT_EQ(q.StatusCount(), 4u);
}

TEST(PacketQueues, PopDataKeepsAPacketTooLargeForTheBuffer) {
    PacketQueues q;
    q.Push(Packet(0x05, 1, 40));
    std::array<std::uint8_t, 39> small{};
    EXPECT_EQ(q.PopData(small), 0u);
    EXPECT_EQ(q.DataCount(), 1u);
    std::array<std::uint8_t, 40> exact{};
    EXPECT_EQ(q.PopData(exact), 40u);
    EXPECT_EQ(exact[5], 1);
    EXPECT_EQ(q.DataCount(), 0u);
}

}  // namespace
}  // namespace brisquel::monitor
