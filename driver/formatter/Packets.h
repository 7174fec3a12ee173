#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Builders for the printer's 8-byte command packets: 1B, command, five parameters, checksum.
namespace brisquel::formatter {

using Packet = std::array<uint8_t, 8>;

enum class Command : uint8_t {
    JobControl = 0x2A,
    PageLoad = 0x21,
    PageEject = 0x22,
    LineFeed = 0x23,
    Service = 0x30,
    CarriageMove = 0x31,
    Spit = 0x32,
    EndOfOutput = 0x33,
    Swath = 0x40,
    SwathMove = 0x42,
    SwathData = 0x46,
    PageOrigin = 0x65,
    FirmwarePayload = 0x70,
    FirmwareId = 0x72,
    DotCount = 0x80,
};

// Low 8 bits of the sum of the command byte and the five parameter bytes.
uint8_t PacketChecksum(uint8_t command, const uint8_t* params);

Packet MakePacket(uint8_t command, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5);
inline Packet MakePacket(Command c, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5) {
    return MakePacket(static_cast<uint8_t>(c), p1, p2, p3, p4, p5);
}

Packet JobStartPacket();
Packet JobEndPacket();
Packet EndOfOutputPacket();
Packet DotCountPacket(uint8_t ink, uint32_t count);

// Splits a paper feed into line-feed packet amounts: up to 65,535 in one packet; a larger
// remainder is cut at 65,535 while two packets cannot carry it, then halved (first half down).
std::vector<uint16_t> SplitLineFeed(uint32_t feed);

}  // namespace brisquel::formatter
