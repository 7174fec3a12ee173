#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brisquel::driver {

// One typed item of a status packet: u16 key, u8 size, then size bytes. Sizes 1, 2 and 4
// carry a big-endian number (`value`); any other size carries raw bytes (`bytes`).
struct BidiItem {
    std::uint16_t key = 0;
    std::uint8_t size = 0;
    std::uint32_t value = 0;
    std::vector<std::uint8_t> bytes;

    static BidiItem Number(std::uint16_t key, std::uint8_t size, std::uint32_t value);
    static BidiItem Raw(std::uint16_t key, std::span<const std::uint8_t> bytes);

    bool IsNumber() const { return size == 1 || size == 2 || size == 4; }
    // Bytes the item takes on the wire (3 + size).
    std::size_t WireSize() const { return 3u + size; }
    void AppendTo(std::vector<std::uint8_t>& out) const;

    bool operator==(const BidiItem&) const = default;
};

}  // namespace brisquel::driver
