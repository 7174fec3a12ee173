/*
 * Builds finished packets by value: the named builders only pick the command and its parameter
 * bytes, and MakePacket lays them out and adds the checksum.
 */
#include "driver/formatter/Packets.h"

namespace brisquel::formatter {

uint8_t PacketChecksum(uint8_t command, const uint8_t* params) {
    unsigned sum = command;
    for (int i = 0; i < 5; ++i) sum += params[i];
    return static_cast<uint8_t>(sum);
}

Packet MakePacket(uint8_t command, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4, uint8_t p5) {
    Packet p{0x1B, command, p1, p2, p3, p4, p5, 0};
    p[7] = PacketChecksum(command, &p[2]);
    return p;
}

Packet JobStartPacket() {
    return MakePacket(Command::JobControl, 0x80, 0, 0, 0, 0);
}
Packet JobEndPacket() {
    return MakePacket(Command::JobControl, 0x82, 0, 0, 0, 0);
}
Packet EndOfOutputPacket() {
    return MakePacket(Command::EndOfOutput, 0, 0, 0, 0, 0);
}

Packet DotCountPacket(uint8_t ink, uint32_t count) {
    // The count follows the ink byte, high byte first: 0x00012345 goes out as 00 01 23 45.
    return MakePacket(Command::DotCount, ink, static_cast<uint8_t>(count >> 24),
                      static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 8),
                      static_cast<uint8_t>(count));
}

std::vector<uint16_t> SplitLineFeed(uint32_t feed) {
    std::vector<uint16_t> parts;
    // 200,000 gives 65,535, 65,535, 34,465 and 34,465, while 131,069 is halved at once into 65,534
    // and 65,535. A feed of 0 gives an empty list.
    while (feed > 131069) {
        parts.push_back(65535);
        feed -= 65535;
    }
    if (feed > 65535) {
        parts.push_back(static_cast<uint16_t>(feed / 2));
        parts.push_back(static_cast<uint16_t>(feed - feed / 2));
    } else if (feed > 0) {
        parts.push_back(static_cast<uint16_t>(feed));
    }
    return parts;
}

}  // namespace brisquel::formatter
