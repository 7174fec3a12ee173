#include "driver/formatter/SwathCompressor.h"

#include <cstring>

namespace brisquel::formatter {

size_t CompressSwath(std::span<uint8_t> output, std::span<const uint8_t> data, unsigned columnBytes,
                     unsigned direction) {
    const size_t n = columnBytes;
    if (n == 0 || n > 28 || data.size() < n) return 0;
    const size_t columns = data.size() / n;
    const size_t raw = columns * n;
    size_t total = 0;
    for (size_t c = 0; c < columns; ++c) {
        const uint8_t* col = data.data() + (direction == 2 ? (columns - 1 - c) : c) * n;
        uint8_t zeroBytes[28], repeatBytes[28];
        size_t zeroCount = 0, repeatCount = 0;
        uint32_t zeroHeader = 0x80000000u, repeatHeader = 0x40000000u;
        for (size_t i = 0; i < n; ++i) {
            uint32_t bit = 1u << (n - 1 - i);
            if (col[i] == 0)
                zeroHeader |= bit;
            else
                zeroBytes[zeroCount++] = col[i];
            if (i > 0 && col[i] == col[i - 1])
                repeatHeader |= bit;
            else
                repeatBytes[repeatCount++] = col[i];
        }
        const bool zero = zeroCount < repeatCount;
        const uint32_t header = zero ? zeroHeader : repeatHeader;
        const size_t count = zero ? zeroCount : repeatCount;
        total += 4 + count;
        if (total >= raw || total > output.size()) return 0;
        uint8_t* out = output.data() + total - 4 - count;
        out[0] = static_cast<uint8_t>(header >> 24);
        out[1] = static_cast<uint8_t>(header >> 16);
        out[2] = static_cast<uint8_t>(header >> 8);
        out[3] = static_cast<uint8_t>(header);
        std::memcpy(out + 4, zero ? zeroBytes : repeatBytes, count);
    }
    return total;
}

long DecompressSwath(std::span<const uint8_t> input, unsigned columnBytes, std::span<uint8_t> output) {
    const size_t n = columnBytes;
    if (n == 0 || n > 28) return -1;
    size_t pos = 0, columns = 0;
    while (pos < input.size()) {
        if (input.size() - pos < 4 || (columns + 1) * n > output.size()) return -1;
        uint32_t header = (uint32_t{input[pos]} << 24) | (uint32_t{input[pos + 1]} << 16) |
                          (uint32_t{input[pos + 2]} << 8) | input[pos + 3];
        pos += 4;
        const bool zero = header & 0x80000000u;
        const bool repeat = header & 0x40000000u;
        if (zero == repeat) return -1;
        if (n < 30 && (header & 0x3FFFFFFFu) >> n) return -1;
        uint8_t* col = output.data() + columns * n;
        for (size_t i = 0; i < n; ++i) {
            bool suppressed = header & (1u << (n - 1 - i));
            if (suppressed) {
                if (zero)
                    col[i] = 0;
                else if (i == 0)
                    return -1;
                else
                    col[i] = col[i - 1];
            } else {
                if (pos >= input.size()) return -1;
                col[i] = input[pos++];
            }
        }
        ++columns;
    }
    return static_cast<long>(columns);
}

}  // namespace brisquel::formatter
