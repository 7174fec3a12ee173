/*
 * Compresses swath columns through the shared column loop, choosing at run time between the AVX2
 * build and the baseline one, and decodes the result again. Baseline_Kit gives the loop its scan:
 * two bit masks telling which bytes of a column are zero and which repeat the byte before.
 * DecompressSwath uses no kit and checks each header against the column size and the output room
 * as it goes.
 */
#include "driver/formatter/SwathCompressor.h"

#include "driver/formatter/Swath_Columns.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisquel::formatter {

namespace {

struct Baseline_Kit {
    static constexpr size_t kPackSlack = 0;

    // With SSE2 this reads 32 bytes whatever n is, so the caller must pass a padded copy for
    // columns near the end of the data.
    static Column_Masks Scan(const uint8_t* col, size_t n) {
        Column_Masks m;
#if defined(__SSE2__)
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + 16));
        const __m128i zero = _mm_setzero_si128();
        // The column moved up one byte: byte i holds byte i - 1.
        const __m128i prevLo = _mm_slli_si128(lo, 1);
        // The shift stays within one 16-byte register, so byte 15 of the low half has to be
        // carried into byte 0 of the high half.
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
        // Drops flags of bytes beyond the column. Bit 0 of repeat goes too: a zero first byte
        // would match the zero shifted in, yet it has nothing to repeat.
        const uint32_t used = n >= 32 ? ~0u : (1u << n) - 1;
        m.zero &= used;
        m.repeat &= used & ~1u;
        return m;
    }

    // Not reached while kPackSlack is 0, but Compress_Columns names it in a plain if, so it must
    // exist to compile.
    static void Pack(uint8_t*, const uint8_t*, uint32_t, size_t) {}
};

bool Wide_Build_Runs() {
#if defined(BRISQUEL_SWATH_WIDE)
    static const bool runs = __builtin_cpu_supports("avx2");
    return runs;
#else
    return false;
#endif
}

}  // namespace

size_t CompressSwath(std::span<uint8_t> output, std::span<const uint8_t> data, unsigned columnBytes,
                     unsigned direction) {
#if defined(BRISQUEL_SWATH_WIDE)
    if (Wide_Build_Runs()) return CompressSwath_Wide(output, data, columnBytes, direction);
#endif
    return Compress_Columns<Baseline_Kit>(output, data, columnBytes, direction);
}

size_t CompressSwath_Baseline(std::span<uint8_t> output, std::span<const uint8_t> data, unsigned columnBytes,
                              unsigned direction) {
    return Compress_Columns<Baseline_Kit>(output, data, columnBytes, direction);
}

// With n = 4, the input 80 00 00 0A 05 07 gives 00 05 00 07: header bits 3 and 1 suppress bytes 0
// and 2. After a -1 the output may already hold earlier columns.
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
