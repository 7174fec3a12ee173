// The vector pass for every x86-64, and the choice between it and the builds with wider
// instructions (three-operand AVX2; AVX-512 with per-lane shifts) where the processor has them.
#include "driver/core/halftone/Lane_Pass.h"

#include <array>

#include "driver/core/halftone/HalftoneData.h"
#include "driver/core/halftone/Lane_Runner.h"

namespace brisquel::core::halftone {

#if defined(__SSE2__)

namespace {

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

bool Vex_Pass_Runs() {
#if defined(BRISQUEL_LANE_PASS_VEX)
    static const bool runs = __builtin_cpu_supports("avx2");
    return runs;
#else
    return false;
#endif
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

bool Vector_Pass_Runs(Vector_Pass_Build build) {
    switch (build) {
        case Vector_Pass_Build::Vex:
            return Vex_Pass_Runs();
        case Vector_Pass_Build::Wide:
            return Wide_Pass_Runs();
        default:
            return true;
    }
}

// The AVX-512 build is never chosen: on the AVX-512 processor it was measured on (AMD EPYC,
// bench_halftone on one core) it ran slower than both the AVX2 and the SSE2 build, which ran
// alike there; the AVX2 build was made for, and tuned on, a processor with AVX2 only. The
// AVX-512 build stays built and tested, so that a processor on which it is measured faster can
// be given it here.
Vector_Pass_Build Vector_Pass_Chosen() {
    return Vex_Pass_Runs() ? Vector_Pass_Build::Vex : Vector_Pass_Build::Baseline;
}

void Lane_Pass(Halftone_Module& m, const Lane_Rules& rules, uint8_t* output, int lineBytes, int first,
               int count, bool forward, int& low, int& high, uint64_t* tones, uint64_t* dots,
               bool tonesReady) {
    Lane_Job job{};
    job.errors = m.Errors.data();
    job.expansion = m.Expansion;
    for (int l = 0; l < 6; ++l) job.carried[l] = m.Carried_Error[l];
    job.noisePosition = m.Noise_Position;
    job.noise = Noise_Steps();
    job.tones = tones;
    job.dots = dots;
    job.tonesReady = tonesReady;
    job.rules = &rules;
    job.output = output;
    job.lineBytes = lineBytes;
    job.first = first;
    job.count = count;
    job.forward = forward;
    job.low = low;
    job.high = high;
    const Vector_Pass_Build build =
        rules.build == Vector_Pass_Build::Fastest ? Vector_Pass_Chosen() : rules.build;
    if (build == Vector_Pass_Build::Wide && Wide_Pass_Runs())
        Lane_Pass_Wide(job);
    else if (build == Vector_Pass_Build::Vex && Vex_Pass_Runs())
        Lane_Pass_Vex(job);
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

bool Vector_Pass_Runs(Vector_Pass_Build) {
    return false;
}

Vector_Pass_Build Vector_Pass_Chosen() {
    return Vector_Pass_Build::Fastest;
}

void Lane_Pass(Halftone_Module&, const Lane_Rules&, uint8_t*, int, int, int, bool, int&, int&, uint64_t*,
               uint64_t*, bool) {}

#endif

const char* Vector_Pass_Name(Vector_Pass_Build build) {
    switch (build) {
        case Vector_Pass_Build::Baseline:
            return "SSE2";
        case Vector_Pass_Build::Vex:
            return "AVX2";
        case Vector_Pass_Build::Wide:
            return "AVX-512";
        default:
            return "fastest";
    }
}

}  // namespace brisquel::core::halftone
