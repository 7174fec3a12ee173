#pragma once

// The column loop of CompressSwath, shared by the build for every x86-64 and the build for
// processors with AVX2: each includes it with its own column scan and byte packing. Include it
// only from those two files; everything here has internal linkage, so that the two builds'
// copies never mix.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace brisquel::formatter {

// The compression with the wider build where it is built and the processor runs it; the
// caller checks Wide_Swath_Compressor_Runs() first.
size_t CompressSwath_Wide(std::span<uint8_t> output, std::span<const uint8_t> data, unsigned columnBytes,
                          unsigned direction);

namespace {

// Bit i set when column byte i is zero, and when byte i (i > 0) repeats byte i - 1.
struct Column_Masks {
    uint32_t zero = 0;
    uint32_t repeat = 0;
};

int Popcount(uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return static_cast<int>((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

// Reverses the low n bits: byte i's flag moves to bit n - 1 - i, where the header keeps it.
uint32_t Reverse(uint32_t v, size_t n) {
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    v = (v >> 16) | (v << 16);
    return v >> (32 - n);
}

void Put_Header(uint8_t* out, uint32_t header) {
    const uint32_t big = __builtin_bswap32(header);
    std::memcpy(out, &big, sizeof big);
}

// Kit: static Column_Masks Scan(const uint8_t* col, size_t n) for a column readable for 32
// bytes; static constexpr size_t kPackSlack, the bytes Pack may write past the kept ones (0:
// no Pack, the byte loops below run); static void Pack(uint8_t* out, const uint8_t* col,
// uint32_t keep, size_t n) writing the kept bytes in order.
template <class Kit>
size_t Compress_Columns(std::span<uint8_t> output, std::span<const uint8_t> data, unsigned columnBytes,
                        unsigned direction) {
    const size_t n = columnBytes;
    if (n == 0 || n > 28 || data.size() < n) return 0;
    const size_t columns = data.size() / n;
    const size_t raw = columns * n;
    // Columns that cannot be read 32 bytes wide are scanned from a zero-padded copy.
    const size_t wide = data.size() >= 32 ? (data.size() - 32) / n + 1 : 0;
    const uint32_t all = (1u << n) - 1;
    size_t total = 0;
    for (size_t c = 0; c < columns; ++c) {
        const size_t index = direction == 2 ? (columns - 1 - c) : c;
        const uint8_t* col = data.data() + index * n;
        uint8_t padded[32];
        if (index >= wide) {
            std::memset(padded, 0, sizeof padded);
            std::memcpy(padded, col, n);
            col = padded;
        }
        const Column_Masks m = Kit::Scan(col, n);
        if (m.zero == all) {
            // A blank column, the commonest: a header alone.
            total += 4;
            if (total >= raw || total > output.size()) return 0;
            Put_Header(output.data() + total - 4, 0x80000000u | all);
            continue;
        }
        // A column keeps the bytes its header does not suppress; repeat wins a tie.
        const int zeroCount = static_cast<int>(n) - Popcount(m.zero);
        const int repeatCount = static_cast<int>(n) - Popcount(m.repeat);
        const bool zero = zeroCount < repeatCount;
        const uint32_t suppressed = zero ? m.zero : m.repeat;
        const size_t count = static_cast<size_t>(zero ? zeroCount : repeatCount);
        total += 4 + count;
        if (total >= raw || total > output.size()) return 0;
        uint8_t* out = output.data() + total - 4 - count;
        Put_Header(out, (zero ? 0x80000000u : 0x40000000u) | Reverse(suppressed, n));
        out += 4;
        const uint32_t keep = ~suppressed & all;
        if (Kit::kPackSlack > 0 && output.size() - total >= Kit::kPackSlack) {
            // The bytes past the column land where the next column's header or nothing
            // counted goes, inside the output.
            Kit::Pack(out, col, keep, n);
        } else if (count > 8 && total < output.size()) {
            // A dense column: every byte written, the kept ones advancing, so that no branch
            // follows the pattern of dots. The last write may land one byte past the column,
            // still inside the output, where the next column's header or nothing counted goes.
            for (size_t i = 0; i < n; ++i) {
                *out = col[i];
                out += (keep >> i) & 1;
            }
        } else {
            for (uint32_t left = keep; left != 0; left &= left - 1) *out++ = col[std::countr_zero(left)];
        }
    }
    return total;
}

}  // namespace
}  // namespace brisquel::formatter
