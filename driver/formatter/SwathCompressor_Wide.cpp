// CompressSwath for processors with AVX2, built with AVX2 enabled and run only where the
// processor reports it: a column scanned in one vector, and its kept bytes packed eight at a
// time by byte shuffles instead of one byte a step. The same bytes as the baseline build.
#include <immintrin.h>

#include <array>

#include "driver/formatter/SwathCompressor.h"
#include "driver/formatter/Swath_Columns.h"

#if !defined(__AVX2__)
#error "SwathCompressor_Wide.cpp must be built with -mavx2"
#endif

namespace brisquel::formatter {

namespace {

// For each mask of eight bytes: the shuffle moving the kept bytes to the front in order, and
// how many there are.
struct Pack_Tables {
    std::array<uint64_t, 256> shuffle{};
    std::array<uint8_t, 256> count{};
};

constexpr Pack_Tables kPack = [] {
    Pack_Tables t;
    for (unsigned mask = 0; mask < 256; ++mask) {
        uint64_t shuffle = 0;
        unsigned kept = 0;
        for (unsigned i = 0; i < 8; ++i)
            if (mask & (1u << i)) shuffle |= uint64_t{i} << (8 * kept++);
        t.shuffle[mask] = shuffle;
        t.count[mask] = static_cast<uint8_t>(kept);
    }
    return t;
}();

struct Wide_Kit {
    // Each group of eight is stored whole.
    static constexpr size_t kPackSlack = 8;

    static Column_Masks Scan(const uint8_t* col, size_t n) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col));
        // The column moved up one byte: byte i holds byte i - 1 (byte 0 a zero).
        const __m256i previous = _mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 15);
        Column_Masks m;
        m.zero = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
        m.repeat = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, previous)));
        const uint32_t used = n >= 32 ? ~0u : (1u << n) - 1;
        m.zero &= used;
        m.repeat &= used & ~1u;
        return m;
    }

    static void Pack(uint8_t* out, const uint8_t* col, uint32_t keep, size_t n) {
        for (size_t at = 0; at < n; at += 8) {
            const unsigned mask = (keep >> at) & 0xFF;
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(col + at));
            const __m128i order = _mm_cvtsi64_si128(static_cast<long long>(kPack.shuffle[mask]));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, order));
            out += kPack.count[mask];
        }
    }
};

}  // namespace

size_t CompressSwath_Wide(std::span<uint8_t> output, std::span<const uint8_t> data, unsigned columnBytes,
                          unsigned direction) {
    return Compress_Columns<Wide_Kit>(output, data, columnBytes, direction);
}

}  // namespace brisquel::formatter
