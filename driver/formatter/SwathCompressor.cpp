#include "driver/formatter/SwathCompressor.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisquel::formatter {

namespace {

// Bit i set when column byte i is zero, and when byte i (i > 0) repeats byte i - 1, for the
// first n bytes of a column readable for 32 bytes.
struct Column_Masks {
    uint32_t zero = 0;
    uint32_t repeat = 0;
};

Column_Masks Scan(const uint8_t* col, size_t n) {
    Column_Masks m;
#if defined(__SSE2__)
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + 16));
    const __m128i zero = _mm_setzero_si128();
    // The column moved up one byte: byte i holds byte i - 1.
    const __m128i prevLo = _mm_slli_si128(lo, 1);
    const __m128i prevHi = _mm_or_si128(_mm_slli_si128(hi, 1), _mm_srli_si128(lo, 15));
    m.zero = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, zero))) |
             static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, zero))) << 16;
    m.repeat = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, prevLo))) |
               static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, prevHi))) << 16;
#else
    for (size_t i = 0; i < n; ++i) {
        m.zero |= uint32_t{col[i] == 0} << i;
        if (i > 0) m.repeat |= uint32_t{col[i] == col[i - 1]} << i;
    }
#endif
    const uint32_t used = n >= 32 ? ~0u : (1u << n) - 1;
    m.zero &= used;
    m.repeat &= used & ~1u;
    return m;
}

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

}  // namespace

size_t CompressSwath(std::span<uint8_t> output, std::span<const uint8_t> data, unsigned columnBytes,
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
        const Column_Masks m = Scan(col, n);
        if (m.zero == all) {
            // A blank column, the commonest: a header alone.
            total += 4;
            if (total >= raw || total > output.size()) return 0;
            uint8_t* out = output.data() + total - 4;
            const uint32_t header = 0x80000000u | all;
            out[0] = static_cast<uint8_t>(header >> 24);
            out[1] = static_cast<uint8_t>(header >> 16);
            out[2] = static_cast<uint8_t>(header >> 8);
            out[3] = static_cast<uint8_t>(header);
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
        const uint32_t header = (zero ? 0x80000000u : 0x40000000u) | Reverse(suppressed, n);
        uint8_t* out = output.data() + total - 4 - count;
        out[0] = static_cast<uint8_t>(header >> 24);
        out[1] = static_cast<uint8_t>(header >> 16);
        out[2] = static_cast<uint8_t>(header >> 8);
        out[3] = static_cast<uint8_t>(header);
        out += 4;
        const uint32_t keep = ~suppressed & all;
        if (count > 8 && total < output.size()) {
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
