// The six-plane conversion with the interpolation in AVX2 and FMA instructions, chosen at run
// time where the processor has both: the eight weights are computed four products at a time,
// and one fused multiply-add weighs a whole node (six planes padded to eight). Every product
// and sum is an integer below 2^24, exact in a float, so the bytes are those of the plain build
// whatever the order of the additions. Three and four planes have no such build: weighing two
// nodes of four planes in one register measured slower than the plain build.
#include <immintrin.h>

#include "driver/core/Color_Lattice.h"

namespace brisquel::core {

namespace {

// The eight corner weights (as Corner_Weights gives them) as floats, one per lane, computed four
// products at a time: each product of two 16.16 fractions is kept whole in a 64-bit lane before
// its shift.
inline __m256 Corner_Weight_Lanes(const Lattice_Cell& cell) {
    const __m128i x =
        _mm_setr_epi32(static_cast<int>(cell.x0), static_cast<int>(cell.x1), static_cast<int>(cell.x2), 0);
    // Lanes 0-3 the fractions, 4-7 their complements: a = 1 - x0, b = 1 - x1, c = 1 - x2.
    const __m256i both = _mm256_set_m128i(_mm_sub_epi32(_mm_set1_epi32(kOne), x), x);
    const auto pick = [both](int l0, int l1, int l2, int l3) {
        return _mm256_permutevar8x32_epi32(both, _mm256_setr_epi32(l0, 0, l1, 0, l2, 0, l3, 0));
    };
    // (a b, a x1, b x0, x0 x1), then each times c (even weights) and times x2 (odd weights).
    const __m256i pairs = _mm256_srli_epi64(_mm256_mul_epu32(pick(4, 4, 0, 0), pick(5, 1, 5, 1)), 16);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(pairs, pick(6, 6, 6, 6)), 16);
    const __m256i odd =
        _mm256_slli_epi64(_mm256_srli_epi64(_mm256_mul_epu32(pairs, pick(2, 2, 2, 2)), 16), 32);
    return _mm256_cvtepi32_ps(_mm256_blend_epi32(even, odd, 0xAA));
}

// The weights stored once and each broadcast from memory: loads, which leave the shuffle unit
// to the rest.
struct Weight_Table {
    alignas(32) float w[8];
    explicit Weight_Table(__m256 lanes) { _mm256_store_ps(w, lanes); }
    __m256 Eight(int k) const { return _mm256_broadcast_ss(&w[k]); }
};

// Six planes padded to eight: a node is one register.
void Interpolate_Eight(const float* nodes, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t* slot) {
    const Lattice_Cell cell = Locate<8>(nodes, c0, c1, c2);
    __m256 sum;
    if (c0 == c1 && c1 == c2) {
        sum = _mm256_fmadd_ps(
            _mm256_loadu_ps(cell.Far()), _mm256_set1_ps(Weight(cell.x2)),
            _mm256_mul_ps(_mm256_loadu_ps(cell.node), _mm256_set1_ps(Weight(kOne - cell.x2))));
    } else {
        const Weight_Table w(Corner_Weight_Lanes(cell));
        const float* n = cell.node;
        const __m256 s0 = _mm256_fmadd_ps(_mm256_loadu_ps(n + cell.d2), w.Eight(1),
                                          _mm256_mul_ps(_mm256_loadu_ps(n), w.Eight(0)));
        const __m256 s1 = _mm256_fmadd_ps(_mm256_loadu_ps(n + cell.d1 + cell.d2), w.Eight(3),
                                          _mm256_mul_ps(_mm256_loadu_ps(n + cell.d1), w.Eight(2)));
        const __m256 s2 = _mm256_fmadd_ps(_mm256_loadu_ps(n + cell.d0 + cell.d2), w.Eight(5),
                                          _mm256_mul_ps(_mm256_loadu_ps(n + cell.d0), w.Eight(4)));
        const __m256 s3 = _mm256_fmadd_ps(_mm256_loadu_ps(cell.Far()), w.Eight(7),
                                          _mm256_mul_ps(_mm256_loadu_ps(n + cell.d0 + cell.d1), w.Eight(6)));
        sum = _mm256_add_ps(_mm256_add_ps(s0, s1), _mm256_add_ps(s2, s3));
    }
    const __m256i bytes = _mm256_srli_epi32(_mm256_cvttps_epi32(sum), 16);
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(slot), _mm_packus_epi16(words, words));
}

}  // namespace

void Convert_Lattice_Vex(const Lattice_Job& job) {
    Walk_Lattice<6, Interpolate_Eight>(job);
}

}  // namespace brisquel::core
