#include "driver/formatter/Bit_Transposer.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisquel::formatter {

namespace {

// One input byte of the eight rows: an 8x8 bit-matrix transpose in a 64-bit word.
bool TransposeByte(const uint8_t* const rows[8], uint8_t* out, unsigned at, unsigned stride) {
    // Gather the eight input bytes as one 64-bit word, row k in byte k.
    uint64_t x = 0;
    for (int k = 0; k < 8; ++k) x |= uint64_t{rows[k][at]} << (8 * k);
    if (x != 0) {
        // Bit j of byte k <-> bit k of byte j.
        uint64_t t;
        t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
        x ^= t ^ (t << 7);
        t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
        x ^= t ^ (t << 14);
        t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
        x ^= t ^ (t << 28);
    }
    // Now byte j holds, in bit k, bit j of row k; output byte j is pixel j = bit (7 - j).
    for (int j = 0; j < 8; ++j)
        out[static_cast<size_t>(j) * stride] = static_cast<uint8_t>(x >> (8 * (7 - j)));
    return x != 0;
}

#if defined(__SSE2__)
// Sixteen input bytes of the eight rows at once. The rows are interleaved so that a vector
// holds rows 0-7 of input byte i in lanes 0-7 and of byte i + 1 in lanes 8-15; the byte
// sign bits then give pixel 0 of both bytes, and each doubling moves the next pixel up.
bool Transpose16(const uint8_t* const rows[8], uint8_t* out, unsigned at, unsigned stride) {
    __m128i r[8];
    for (int k = 0; k < 8; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + at));
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(r[0], r[1]), _mm_or_si128(r[2], r[3])),
                                     _mm_or_si128(_mm_or_si128(r[4], r[5]), _mm_or_si128(r[6], r[7])));
    const __m128i a01l = _mm_unpacklo_epi8(r[0], r[1]), a01h = _mm_unpackhi_epi8(r[0], r[1]);
    const __m128i a23l = _mm_unpacklo_epi8(r[2], r[3]), a23h = _mm_unpackhi_epi8(r[2], r[3]);
    const __m128i a45l = _mm_unpacklo_epi8(r[4], r[5]), a45h = _mm_unpackhi_epi8(r[4], r[5]);
    const __m128i a67l = _mm_unpacklo_epi8(r[6], r[7]), a67h = _mm_unpackhi_epi8(r[6], r[7]);
    // Rows 0-3 and 4-7 of input bytes 0-3, 4-7, 8-11 and 12-15.
    const __m128i lo[4] = {_mm_unpacklo_epi16(a01l, a23l), _mm_unpackhi_epi16(a01l, a23l),
                           _mm_unpacklo_epi16(a01h, a23h), _mm_unpackhi_epi16(a01h, a23h)};
    const __m128i hi[4] = {_mm_unpacklo_epi16(a45l, a67l), _mm_unpackhi_epi16(a45l, a67l),
                           _mm_unpacklo_epi16(a45h, a67h), _mm_unpackhi_epi16(a45h, a67h)};
    const size_t step = static_cast<size_t>(stride) * 8;
    for (int q = 0; q < 4; ++q) {
        __m128i pair[2] = {_mm_unpacklo_epi32(lo[q], hi[q]), _mm_unpackhi_epi32(lo[q], hi[q])};
        for (int p = 0; p < 2; ++p) {
            uint8_t* first = out + static_cast<size_t>(q * 4 + p * 2) * step;
            uint8_t* second = first + step;
            __m128i v = pair[p];
            for (int j = 0; j < 8; ++j) {
                const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(v));
                first[static_cast<size_t>(j) * stride] = static_cast<uint8_t>(bits);
                second[static_cast<size_t>(j) * stride] = static_cast<uint8_t>(bits >> 8);
                v = _mm_add_epi8(v, v);
            }
        }
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
}
#endif

}  // namespace

bool Bit_Transposer::Transpose(const uint8_t* const rows[8], uint8_t* output, unsigned startByte,
                               unsigned stride, unsigned columns) {
    if (columns == 0) return false;
    const unsigned bytes = (columns - 1) / 8 + 1;
    bool any = false;
    unsigned i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= bytes; i += 16)
        any |= Transpose16(rows, output + static_cast<size_t>(i) * 8 * stride, startByte + i, stride);
#endif
    for (; i < bytes; ++i)
        any |= TransposeByte(rows, output + static_cast<size_t>(i) * 8 * stride, startByte + i, stride);
    return any;
}

}  // namespace brisquel::formatter
