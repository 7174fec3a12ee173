// The halftone module alone on rows of the widest page line (8 inches at 600 dpi) with tones
// that change at every pixel and are often 0, for the modes of the disc-label qualities: the
// pass chosen for this processor (its build named), the rules as written, and each build of the
// vector pass that the processor runs. Output pixels per second count every ink of a pixel once.
#include <benchmark/benchmark.h>

#include <vector>

#include "driver/core/halftone/Halftone_Module.h"
#include "driver/core/halftone/Lane_Pass.h"

namespace {

using namespace brisquel::core::halftone;

void BM_HalftoneRow(benchmark::State& state) {
    const auto inkset = static_cast<uint32_t>(state.range(0));
    const auto mode = static_cast<uint32_t>(state.range(1));
    // 0: the pass chosen for this processor, 1: the rules as written, 2 to 4: the SSE2, AVX2
    // and AVX-512 builds of the vector pass.
    const int64_t pass = state.range(2);
    const auto build = static_cast<Vector_Pass_Build>(pass < 2 ? 0 : pass - 1);
    if (pass >= 2 && !Vector_Pass_Runs(build)) {
        state.SkipWithError("build not made or not run by this processor");
        return;
    }
    constexpr int kWidth = 4800;
    auto module = Create_Halftone_Module(inkset, kQualityDiffusion, kWidth, 1, mode);
    if (!module) {
        state.SkipWithError("no module for this ink set and mode");
        return;
    }
    module->Use_Reference_Kernels = pass == 1;
    module->Vector_Pass = build;
    std::vector<uint8_t> planes(6 * kWidth);
    uint32_t seed = 1;
    for (auto& tone : planes) {
        seed = seed * 1103515245u + 12345u;
        // A third of the tones 0, as where an ink is absent from a picture.
        tone = (seed >> 16) % 3 == 0 ? 0 : static_cast<uint8_t>(seed >> 20);
    }
    std::vector<uint8_t> output(static_cast<size_t>(Kernel_Line_Count(module->Choose_Kernel())) *
                                module->Line_Bytes());
    int16_t row = 0;
    for (auto _ : state) {
        module->Halftone_Row(planes.data(), output.data(), row, 0, kWidth);
        row = static_cast<int16_t>((row + 1) & 0x0FFF);
        benchmark::DoNotOptimize(output.data());
    }
    const double passes = module->Double_Pass == 1 ? 2.0 : 1.0;
    state.counters["output_px/s"] = benchmark::Counter(double(kWidth) * module->Expansion * passes,
                                                       benchmark::Counter::kIsIterationInvariantRate);
    static const char* kInks[] = {"K", "CMY", "CMYK", "CMYKcm"};
    const std::string what = pass == 1 ? "rules as written"
                             : pass == 0
                                 ? std::string("chosen pass: ") + Vector_Pass_Name(Vector_Pass_Chosen())
                                 : std::string(Vector_Pass_Name(build)) + " build";
    state.SetLabel(std::string(kInks[inkset]) + " raster mode " + std::to_string(mode) + ", " + what);
}

// Raster modes 3 (Normal), 5 (Presentation) and 8 (Best) of the glossy disc label.
BENCHMARK(BM_HalftoneRow)
    ->ArgsProduct({{kInksetCmy, kInksetCmyk, kInksetCmykcm}, {3, 5, 8}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
