#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Splits a printer command stream into its tokens: 8-byte packets (with the data some of
// them announce), 32-byte page headers and status-channel packets.
namespace brisquel::sim::printer {

enum class TokenKind { Packet, PageHeader, StatusPacket };

struct StreamToken {
    TokenKind kind = TokenKind::Packet;
    size_t offset = 0;
    std::vector<uint8_t> bytes;  // the packet, header or status packet itself
    std::vector<uint8_t> data;   // data that follows a packet (swath data, page origin, payload)
    bool checksumOk = true;
    uint8_t Command() const { return bytes.size() > 1 ? bytes[1] : 0; }
    uint8_t Param(int i) const { return bytes[1 + i]; }  // p1..p5
    uint16_t Param16(int i) const { return static_cast<uint16_t>(bytes[1 + i] << 8 | bytes[2 + i]); }
};

struct TokenizeResult {
    std::vector<StreamToken> tokens;
    std::string error;  // empty when the whole stream was tokenised
    size_t errorOffset = 0;
};

TokenizeResult TokenizeStream(std::span<const uint8_t> stream);

// Length of the data that follows a packet (0 for most commands).
size_t PacketDataLength(std::span<const uint8_t> packet);

}  // namespace brisquel::sim::printer
