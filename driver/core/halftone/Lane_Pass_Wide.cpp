// The vector pass for processors with AVX-512 BW and VL: the weight shares as per-lane
// arithmetic shifts instead of high multiplies, and selects in one instruction: a shorter
// step from one pixel's error to the next; the same 16-bit results. Built with those instructions enabled
// and run only where the processor reports them.
#include "driver/core/halftone/Lane_Runner.h"

#if defined(__AVX512BW__) && defined(__AVX512VL__)

namespace brisquel::core::halftone {
namespace {

// Shift counts of a neighbour's first and second share by its four code bits (quarter, eighth,
// one sixteenth, two sixteenths); 0 where it has no such share, and the lane is masked.
constexpr int16_t First_Shift(int n) {
    return (n & 1) ? 2 : (n & 2) ? 3 : (n & 12) ? 4 : 0;
}
constexpr int16_t Second_Shift(int n) {
    return (n & 8) ? 4 : ((n & 1) && (n & 2)) ? 3 : ((n & 4) && (n & 3)) ? 4 : 0;
}

// (Masked shifts measured faster here than plain shifts with a correction for the lanes
// without a share: the step is bound by instruction count more than by its chain.)
struct Shift_Shares {
    __m128i b1, b2, d1, d2;
    __mmask8 kb1, kb2, kd1, kd2;

    void Prepare(__m128i code, __m128i, __m128i, __m128i, __m128i) {
        // A lookup by the code's low four bits (the two-source permute reads no others).
        const __m128i firstLo =
            _mm_setr_epi16(First_Shift(0), First_Shift(1), First_Shift(2), First_Shift(3), First_Shift(4),
                           First_Shift(5), First_Shift(6), First_Shift(7));
        const __m128i firstHi =
            _mm_setr_epi16(First_Shift(8), First_Shift(9), First_Shift(10), First_Shift(11), First_Shift(12),
                           First_Shift(13), First_Shift(14), First_Shift(15));
        const __m128i secondLo =
            _mm_setr_epi16(Second_Shift(0), Second_Shift(1), Second_Shift(2), Second_Shift(3),
                           Second_Shift(4), Second_Shift(5), Second_Shift(6), Second_Shift(7));
        const __m128i secondHi =
            _mm_setr_epi16(Second_Shift(8), Second_Shift(9), Second_Shift(10), Second_Shift(11),
                           Second_Shift(12), Second_Shift(13), Second_Shift(14), Second_Shift(15));
        static_assert(kLaneBq == 1 && kLaneBh == 2 && kLaneBs1 == 4 && kLaneBs2 == 8 && kLaneDq == 16);
        const __m128i down = _mm_srli_epi16(code, 4);
        b1 = _mm_permutex2var_epi16(firstLo, code, firstHi);
        b2 = _mm_permutex2var_epi16(secondLo, code, secondHi);
        d1 = _mm_permutex2var_epi16(firstLo, down, firstHi);
        d2 = _mm_permutex2var_epi16(secondLo, down, secondHi);
        kb1 = _mm_test_epi16_mask(b1, b1);
        kb2 = _mm_test_epi16_mask(b2, b2);
        kd1 = _mm_test_epi16_mask(d1, d1);
        kd2 = _mm_test_epi16_mask(d2, d2);
    }
    __m128i Split(__m128i e, __m128i from, __m128i& B, __m128i& D) const {
        B = _mm_add_epi16(_mm_maskz_srav_epi16(kb1, e, b1), _mm_maskz_srav_epi16(kb2, e, b2));
        D = _mm_add_epi16(_mm_maskz_srav_epi16(kd1, e, d1), _mm_maskz_srav_epi16(kd2, e, d2));
        Hold(from);
        return _mm_sub_epi16(from, _mm_add_epi16(B, D));
    }
};

}  // namespace

void Lane_Pass_Wide(Lane_Job& job) {
    Run_Lanes<Shift_Shares>(job);
}

}  // namespace brisquel::core::halftone

#endif
