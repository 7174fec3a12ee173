/*
 * Thins rows for multi-pass printing. Create picks the pattern set, First_Pass_Index gives the
 * pattern a row starts with in a swath, and Apply masks the bytes and counts what is left. Apply's
 * loops share one pointer, so each takes up where the one before stopped.
 */
#include "driver/formatter/Pass_Mask.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisquel::formatter {

// Entry i is the number of set bits in i; each macro level covers two more bits, of which 0, 1, 1
// or 2 are set.
const uint8_t kBitCount[256] = {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
    B6(0), B6(1), B6(1), B6(2)
#undef B6
#undef B4
#undef B2
};

std::unique_ptr<Pass_Mask> Pass_Mask::Create(unsigned kind) {
    switch (kind) {
        case 1:
            return std::unique_ptr<Pass_Mask>(new Pass_Mask(kind, {0x55, 0xAA}));
        case 2:
            return std::unique_ptr<Pass_Mask>(new Pass_Mask(kind, {0x92, 0x49, 0x24}));
        case 3:
            return std::unique_ptr<Pass_Mask>(new Pass_Mask(kind, {0x88, 0x44, 0x22, 0x11}));
        // Each bit is set in two of these three patterns, so a dot survives two passes; in the
        // sets above it survives exactly one.
        case 9:
            return std::unique_ptr<Pass_Mask>(new Pass_Mask(kind, {0xB6, 0x6D, 0xDB}));
        default:
            return std::unique_ptr<Pass_Mask>(new Pass_Mask(0, {0xFF}));
    }
}

uint16_t Pass_Mask::First_Pass_Index(uint32_t swathNumber, uint32_t rowNumber) const {
    const uint32_t c = Pass_Count();
    if (c == 1) return 0;
    // With three passes, swath 5 and row 7 give (1 + 2) % 3 = 0. Taking remainders first keeps the
    // sum from wrapping at 32 bits. Raster_Row::Assign_Pass_Index uses the same formula, so change
    // both together.
    return static_cast<uint16_t>((rowNumber % c + swathNumber % c) % c);
}

uint8_t Pass_Mask::Apply(unsigned passIndex, uint8_t* first, uint8_t* end, uint32_t* dots) const {
    const uint8_t pattern = Pattern(passIndex);
    const uint64_t wide = pattern * 0x0101010101010101ull;
    uint32_t count = 0;
    uint8_t* p = first;
#if defined(__SSE2__)
    // Sixteen bytes at a time: each byte's bits counted in place, the bytes summed by psadbw.
    const __m128i mask = _mm_set1_epi8(static_cast<char>(pattern));
    const __m128i m55 = _mm_set1_epi8(0x55), m33 = _mm_set1_epi8(0x33), m0f = _mm_set1_epi8(0x0F);
    __m128i sums = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        // Counts per pair, nibble and byte: 0xFF becomes 0xAA, 0x44, then 8. The shifts cross byte
        // borders, and the masks drop the neighbour's bits.
        __m128i t = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi16(v, 1), m55));
        t = _mm_add_epi8(_mm_and_si128(t, m33), _mm_and_si128(_mm_srli_epi16(t, 2), m33));
        t = _mm_and_si128(_mm_add_epi8(t, _mm_srli_epi16(t, 4)), m0f);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(t, _mm_setzero_si128()));
    }
    count += static_cast<uint32_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; end - p >= 8; p += 8) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        v &= wide;
        std::memcpy(p, &v, sizeof v);
        v = v - ((v >> 1) & 0x5555555555555555ull);
        v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
        // The multiplication adds the eight byte counts into the top byte; their sum is at most
        // 64, so it fits.
        count +=
            static_cast<uint32_t>((((v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full) * 0x0101010101010101ull) >> 56);
    }
    for (; p < end; ++p) {
        *p &= pattern;
        count += kBitCount[*p];
    }
    if (dots) *dots += count;
    return pattern;
}

}  // namespace brisquel::formatter
