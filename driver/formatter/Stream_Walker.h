#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Where the items of a printer command stream begin and end. One definition for every reader
// of the stream (the virtual printer's decoder, the replay of printer files, the designer's
// print-file fix-up), so that none of them ever looks for packet patterns inside data.
namespace brisquel::formatter {

enum class Stream_Item_Kind {
    Packet,         // 1B, command, p1..p5, checksum; possibly followed by data
    Page_Header,    // 32 bytes starting 1B 2F 81 00 20
    Status_Packet,  // A5, 16-bit big-endian length, that many bytes
    Loose_Byte,     // a byte that starts no item
};

struct Stream_Item {
    Stream_Item_Kind kind = Stream_Item_Kind::Loose_Byte;
    std::size_t offset = 0;       // where the item starts in the stream
    std::size_t head_length = 0;  // the packet, header or status-packet prefix (8, 32, 3, 1)
    std::size_t data_length = 0;  // bytes that the head announces after itself
    // Bytes of the stream from the item's offset to its end (head and data), at most the
    // announced ones.
    std::size_t available = 0;

    bool Head_Complete() const { return available >= head_length; }
    bool Complete() const { return available == head_length + data_length; }
    std::size_t Announced_End() const { return offset + head_length + data_length; }
};

// Length of the data that follows an 8-byte packet: 0x46 swath data (p1 bits 0-5, p2, p3,
// whatever the compression), 0x65 page origin (p3), 0x70 firmware payload (p1 * 256 + p2);
// 0 for every other command.
std::size_t Packet_Data_Length(std::span<const std::uint8_t, 8> packet);

// The item that starts at `offset` (< stream.size()). A head cut by the end of `stream`
// gives what is known so far: its kind when the bytes present decide it, and
// Head_Complete() false. The walk is a pure function of the bytes from `offset` on.
Stream_Item Next_Stream_Item(std::span<const std::uint8_t> stream, std::size_t offset);

}  // namespace brisquel::formatter
