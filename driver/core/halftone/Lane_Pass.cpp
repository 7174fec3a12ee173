// The vector pass for every x86-64, and the choice between it and the build with per-lane
// shifts where the processor has them.
#include "driver/core/halftone/Lane_Pass.h"

#include <array>

#include "driver/core/halftone/HalftoneData.h"
#include "driver/core/halftone/Lane_Runner.h"

namespace brisquel::core::halftone {

#if defined(__SSE2__)

namespace {

// A share e >> k is the high half of e x 2^(16 - k), exactly, for every 16-bit e. No weight set
// gives a neighbour more than two shares, so each neighbour's part is two multiplies, with a
// multiplier of 0 where a lane has fewer shares.
struct Multiply_Shares {
    __m128i b1, b2, d1, d2;

    // The lane tables hold the multipliers already.
    void Prepare(__m128i, __m128i behind1, __m128i behind2, __m128i below1, __m128i below2) {
        b1 = behind1;
        b2 = behind2;
        d1 = below1;
        d2 = below2;
    }
    __m128i Split(__m128i e, __m128i from, __m128i& B, __m128i& D) const {
        B = _mm_add_epi16(_mm_mulhi_epi16(e, b1), _mm_mulhi_epi16(e, b2));
        D = _mm_add_epi16(_mm_mulhi_epi16(e, d1), _mm_mulhi_epi16(e, d2));
        Hold(from);
        return _mm_sub_epi16(from, _mm_add_epi16(B, D));
    }
};

// The plain noise as the steps read it: each 16-bit value eight times over, one vector per
// step that needs no broadcast, and the first entries again after the last, so that the
// steps of one pixel never wrap.
const int16_t* Noise_Steps() {
    struct alignas(16) Table {
        int16_t values[(1024 + 8) * 8];
    };
    static const Table table = [] {
        Table t{};
        for (size_t i = 0; i < std::size(t.values); ++i)
            t.values[i] = static_cast<int16_t>(kNoise[i / 8 % 1024]);
        return t;
    }();
    return table.values;
}

bool Wide_Pass_Runs() {
#if defined(BRISQUEL_LANE_PASS_WIDE)
    static const bool runs = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return runs;
#else
    return false;
#endif
}

}  // namespace

bool Lane_Pass_Available() {
    return true;
}

void Lane_Pass(Halftone_Module& m, const Lane_Rules& rules, uint8_t* output, int lineBytes, int first,
               int count, bool forward, int& low, int& high, uint64_t* tones, bool tonesReady) {
    Lane_Job job{};
    job.errors = m.Errors.data();
    job.expansion = m.Expansion;
    for (int l = 0; l < 6; ++l) job.carried[l] = m.Carried_Error[l];
    job.noisePosition = m.Noise_Position;
    job.noise = Noise_Steps();
    job.tones = tones;
    job.tonesReady = tonesReady;
    job.rules = &rules;
    job.output = output;
    job.lineBytes = lineBytes;
    job.first = first;
    job.count = count;
    job.forward = forward;
    job.low = low;
    job.high = high;
    if (!rules.baseline && Wide_Pass_Runs())
        Lane_Pass_Wide(job);
    else
        Run_Lanes<Multiply_Shares>(job);
    for (int l = 0; l < 6; ++l) m.Carried_Error[l] = job.carried[l];
    m.Noise_Position = job.noisePosition;
    low = job.low;
    high = job.high;
}

#else

bool Lane_Pass_Available() {
    return false;
}

void Lane_Pass(Halftone_Module&, const Lane_Rules&, uint8_t*, int, int, int, bool, int&, int&, uint64_t*,
               bool) {}

#endif

}  // namespace brisquel::core::halftone
