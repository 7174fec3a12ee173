// The colour conversion alone: every non-blank row of the synthetic disc label at 600 dpi (the
// input of the Normal to Best pages) into the planes of each lattice mode, with the glossy
// Presentation tables of the installed colour data, one converter per page as a page has: the
// build chosen for this processor (its name shown) and each build the processor runs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/Paths.h"
#include "driver/core/Color_Converter.h"
#include "driver/core/Color_Table_Block.h"
#include "tools/qovas-print/Disc_Label.h"

namespace {

using brisquel::core::Color_Converter;

const Disc_Label& Label() {
    static const Disc_Label label = Make_Disc_Label(600);
    return label;
}

void BM_ColorConvert(benchmark::State& state) {
    const auto mode = static_cast<uint32_t>(state.range(0));
    const auto build = static_cast<Color_Converter::Build>(state.range(1));
    if (!Color_Converter::Build_Runs(build)) {
        state.SkipWithError("build not made or not run by this processor");
        return;
    }
    if (build == Color_Converter::Build::Vex && mode != 3) {
        state.SkipWithError("three and four planes have no AVX2 build");
        return;
    }
    const auto file =
        brisquel::core::Color_Data_File::Load((brisquel::paths::InstalledDataFolder() / "clr1.ctb").c_str());
    const auto block = file ? brisquel::core::Color_Table_Block::Parse(file->Bytes()) : std::nullopt;
    constexpr int64_t kGlossy = 3, kPresentation = 2;
    const auto table =
        block ? block->Lookup({mode, kGlossy, 0, kPresentation, 1}, Color_Converter::Table_Bytes(mode))
              : std::nullopt;
    if (!table) {
        state.SkipWithError("colour tables missing");
        return;
    }
    const Disc_Label& label = Label();
    std::vector<const uint8_t*> rows;
    for (uint32_t y = 0; y < label.size; ++y) {
        const uint8_t* row = &label.rgb[size_t{y} * label.size * 3];
        bool blank = true;
        for (uint32_t i = 0; i < label.size * 3 && blank; ++i) blank = row[i] == 255;
        if (!blank) rows.push_back(row);
    }
    const uint32_t planes = mode == 1 ? 3 : mode == 2 ? 4 : 6;
    std::vector<uint8_t> out(size_t{planes} * label.size);
    for (auto _ : state) {
        Color_Converter converter(mode, *table, label.size, build);
        for (const uint8_t* row : rows) {
            converter.Convert(row, out.data(), label.size);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["pixels/s"] =
        benchmark::Counter(double(rows.size()) * label.size, benchmark::Counter::kIsIterationInvariantRate);
    static const char* kInks[] = {"", "CMY", "CMYK", "CMYKcm"};
    const std::string what =
        build == Color_Converter::Build::Fastest
            ? std::string("chosen build: ") + Color_Converter::Build_Name(Color_Converter::Build_Chosen(mode))
            : std::string(Color_Converter::Build_Name(build)) + " build";
    state.SetLabel(std::string(kInks[mode]) + ", " + std::to_string(rows.size()) + " rows of " +
                   std::to_string(label.size) + ", " + what);
}

BENCHMARK(BM_ColorConvert)
    ->ArgNames({"mode", "build"})
    ->ArgsProduct({{1, 2, 3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
