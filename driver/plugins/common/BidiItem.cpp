/*
 * Builds typed key-value items from numbers or wire bytes and writes them back in big-endian form.
 */
#include "driver/plugins/common/BidiItem.h"

#include <algorithm>

namespace brisquel::driver {

BidiItem BidiItem::Number(std::uint16_t key, std::uint8_t size, std::uint32_t value) {
    BidiItem item;
    item.key = key;
    item.size = size;
    // Cuts the value to what the size can carry: 0x1234 with size 1 becomes 0x34.
    item.value = size == 1 ? (value & 0xFF) : size == 2 ? (value & 0xFFFF) : value;
    return item;
}

BidiItem BidiItem::Raw(std::uint16_t key, std::span<const std::uint8_t> bytes) {
    BidiItem item;
    item.key = key;
    // The size travels in one byte, so anything past 255 bytes is cut off.
    const std::size_t size = std::min<std::size_t>(bytes.size(), 0xFF);
    item.size = static_cast<std::uint8_t>(size);
    item.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    // Bytes 01 02 become the value 0x0102. Clearing them lets the item compare equal to one made
    // by Number with the same key, size and value.
    if (item.IsNumber()) {
        for (std::uint8_t b : item.bytes) item.value = (item.value << 8) | b;
        item.bytes.clear();
    }
    return item;
}

void BidiItem::AppendTo(std::vector<std::uint8_t>& out) const {
    out.push_back(static_cast<std::uint8_t>(key >> 8));
    out.push_back(static_cast<std::uint8_t>(key & 0xFF));
    out.push_back(size);
    if (IsNumber()) {
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
    } else {
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
}

}  // namespace brisquel::driver
