// Throughput of the formatter on a synthetic 120 mm disc page at 600 dpi: raster rows per
// second for each mode code, swath compression, the bit transposer and the phase split of
// stored rows.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "driver/formatter/Bit_Transposer.h"
#include "driver/formatter/DvDataRec.h"
#include "driver/formatter/Raster_Row.h"
#include "driver/formatter/SwathCompressor.h"

namespace {

constexpr uint16_t kDiscWidth = 1424;  // 120 mm in 300-dpi pixels, rounded to whole phases

uint32_t Discard(void*, const uint8_t*, uint32_t length) {
    return length;
}

struct Mode {
    uint8_t quality;
    unsigned multiplier, rowFactor;
};

// One page of a CMYK disc label through the exports; returns the rows sent.
int64_t PrintDisc(const Mode& mode, const std::vector<uint8_t>& line, unsigned lineBytes) {
    DVDATAREC r{};
    r.pfnOutput = &Discard;
    r.bQuality = mode.quality;
    r.bColorPlanes = 4;
    r.bBitsPerPixel = 1;
    r.wSwathWidth = kDiscWidth;
    r.bCompress = 1;
    r.bColorBidiAlign = r.bMonoBidiAlign = 10;
    r.bHorizontalAdj = r.bVerticalAdj = 7;
    r.dwBottomRasterLineNumber = kDiscWidth;
    if (FCStartDoc(&r) != 1 || FCStartPage(&r) != 1) return 0;
    const unsigned rows = kDiscWidth * mode.rowFactor;
    int64_t sent = 0;
    for (unsigned y = 0; y < rows; ++y) {
        const double cy = (y + 0.5) / rows - 0.5;
        const double half = std::sqrt(std::max(0.0, 0.25 - cy * cy));
        const unsigned xs = static_cast<unsigned>((0.5 - half) * lineBytes);
        const unsigned xe = static_cast<unsigned>((0.5 + half) * lineBytes);
        if (xe <= xs) continue;
        FCOutputStrip(&r, line.data(), y, xs, xe);
        ++sent;
    }
    FCEndPage(&r);
    FCEndDoc(&r);
    return sent;
}

void RasterRows(benchmark::State& state) {
    static const Mode modes[] = {{0, 1, 1}, {2, 2, 2}, {4, 4, 4}, {5, 8, 4}, {6, 16, 4}};
    const Mode& mode = modes[state.range(0)];
    const unsigned lineBytes = kDiscWidth * mode.multiplier / 8;
    std::mt19937 rng(1);
    std::vector<uint8_t> line(size_t{lineBytes} * 4);
    for (auto& b : line) b = static_cast<uint8_t>(rng() & rng());  // about a quarter of the dots
    int64_t rows = 0;
    for (auto _ : state) rows += PrintDisc(mode, line, lineBytes);
    state.SetItemsProcessed(rows);
    state.SetLabel("rows/s, mode code " + std::to_string(std::array{0, 1, 2, 4, 9}[state.range(0)]));
}
BENCHMARK(RasterRows)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void Compression(benchmark::State& state) {
    // A swath of 26-byte columns across the disc: blank edges, busy middle.
    const size_t columns = 2848;
    std::vector<uint8_t> swath(columns * 26, 0);
    std::mt19937 rng(2);
    for (size_t c = columns / 5; c < columns * 4 / 5; ++c)
        for (size_t i = 0; i < 26; ++i) swath[c * 26 + i] = (rng() % 3) ? 0 : static_cast<uint8_t>(rng());
    std::vector<uint8_t> out(140000);
    for (auto _ : state) benchmark::DoNotOptimize(brisquel::formatter::CompressSwath(out, swath, 26, 1));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(swath.size()));
    state.SetLabel("compression");
}
BENCHMARK(Compression);

void Transposer(benchmark::State& state) {
    const unsigned bytes = kDiscWidth * 2 / 8;  // one 600-dpi row
    std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(bytes));
    std::mt19937 rng(3);
    for (auto& r : rows)
        for (auto& b : r) b = static_cast<uint8_t>(rng());
    const uint8_t* pointers[8];
    for (int k = 0; k < 8; ++k) pointers[k] = rows[k].data();
    std::vector<uint8_t> out(size_t{bytes} * 8 * 24);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            brisquel::formatter::Bit_Transposer::Transpose(pointers, out.data(), 0, 24, bytes * 8));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes * 8);
    state.SetLabel("transposer input bytes");
}
BENCHMARK(Transposer);

void PhaseSplit(benchmark::State& state) {
    // One 4800-dpi plane row across the disc, split into 2, 4 or 8 phases as it is stored.
    const unsigned phases = static_cast<unsigned>(state.range(0));
    const unsigned lineBytes = kDiscWidth * 16 / 8;
    std::vector<uint8_t> line(lineBytes);
    std::mt19937 rng(4);
    for (auto& b : line) b = static_cast<uint8_t>(rng() & rng());
    std::vector<uint8_t> slot(lineBytes);
    brisquel::formatter::Raster_Row row;
    for (auto _ : state) {
        row.Store(0, line.data(), 0, lineBytes, phases, lineBytes / phases, slot.data());
        benchmark::DoNotOptimize(slot.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * lineBytes);
    state.SetLabel("phase split input bytes, " + std::to_string(phases) + " phases");
}
BENCHMARK(PhaseSplit)->Arg(2)->Arg(4)->Arg(8);

}  // namespace
