// The demo disc label, printed by the driver's tools at each quality, as the virtual unit's
// printer takes it: the command stream decoded into dots, and the dots drawn as the unit's
// 150-dpi picture of the disc.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/support/BenchFiles.h"
#include "sim/printer/decoder/PrintSimulator.h"
#include "sim/printer/picture/PageRenderer.h"

namespace {

namespace fs = std::filesystem;
using brisquel::sim::printer::PrintParams;
using brisquel::sim::printer::PrintSimulator;

const fs::path kBin = fs::path(BRISQUEL_BENCH_BUILD_DIR) / "bin";
constexpr unsigned kPictureDpi = 150;  // the virtual unit's

// The label's printer file at a quality (1-4), made once per process; empty when a tool failed.
const std::vector<uint8_t>& LabelStream(int quality) {
    // A std::map leaves its elements in place when others are inserted, so a reference returned
    // for one quality stays valid while later calls add the rest.
    static std::map<int, std::vector<uint8_t>> streams;
    if (auto found = streams.find(quality); found != streams.end()) return found->second;
    // The entry exists before any tool runs, so a quality that failed stays empty and later calls
    // return it without trying the tools again.
    std::vector<uint8_t>& stream = streams[quality];
    const fs::path folder = brisquel::bench::ScratchFolder("bench-printer-sim");
    const fs::path qlb = folder / "demo.qlb", png = folder / "label.png",
                   prn = folder / ("label" + std::to_string(quality) + ".prn");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The picture does not depend on the quality, so one label.png serves all four. The renderer
    // needs demo.qlb and starts only if mkdemolabel succeeded; a time of 0 from RunSeconds counts
    // as failure.
    if (!fs::exists(png) &&
        (brisquel::bench::RunSeconds(kBin / "mkdemolabel", {qlb.string()}) == 0 ||
         brisquel::bench::RunSeconds(
             kBin / "glimmerpad-render",
             {"--dpi", "600", "--templates", (kBin.parent_path() / "share/brisquel/Templates").string(),
              qlb.string(), png.string()}) == 0))
        return stream;
    if (brisquel::bench::RunSeconds(kBin / "qovas-print",
                                    {png.string(), prn.string(), "--quality", std::to_string(quality)}) == 0)
        return stream;
    std::ifstream in(prn, std::ios::binary);
    // A file that cannot be opened gives no characters, so it too ends as the empty stream that
    // callers test for.
    stream.assign(std::istreambuf_iterator<char>(in), {});
    return stream;
}

void Decode(benchmark::State& state) {
    const std::vector<uint8_t>& stream = LabelStream(static_cast<int>(state.range(0)));
    if (stream.empty()) return state.SkipWithError("the label's printer file could not be made");
    for (auto _ : state) {
        // A new simulator for each iteration decodes from a fresh state; its construction is part
        // of the time.
        PrintSimulator simulator(PrintParams{});
        std::string error;
        if (!simulator.Run(stream, &error)) return state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(simulator.Pages().data());
    }
    // The rate counts bytes of the command stream, not dots drawn, so it also shifts with how many
    // bytes a quality needs for the same label.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(Decode)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

void Draw(benchmark::State& state) {
    const std::vector<uint8_t>& stream = LabelStream(static_cast<int>(state.range(0)));
    if (stream.empty()) return state.SkipWithError("the label's printer file could not be made");
    PrintSimulator simulator(PrintParams{});
    std::string error;
    // Decoded once, before the timed loop: each iteration draws the same pages, and the time is
    // the drawing's alone.
    if (!simulator.Run(stream, &error)) return state.SkipWithError(error.c_str());
    for (auto _ : state) {
        const RenderedPage picture = RenderPages(simulator.Pages(), kPictureDpi);
        benchmark::DoNotOptimize(picture.rgb.data());
    }
}
// Qualities 1 to 4 as in Decode, whose streams are reused when it ran earlier in the process; run
// alone, Draw makes them itself, untimed.
BENCHMARK(Draw)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

}  // namespace
