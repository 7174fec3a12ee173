// The main job at scale: five virtual units with four burners each, every mechanical
// action at zero time, 10 discs per unit, each unit's burn-and-print job started through the
// job manager's main window (trundlebay-drive, offscreen). Reports the job manager's CPU
// per disc (its whole process: the device library it loads included) and the time from a
// Status cell change of a running row to the list's repaint, median and 99th percentile,
// over every unit's progress (the shown unit changes every 200 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/support/TempRoot.h"

namespace {

using brisquel::test::RunProgram;

constexpr int kUnits = 5;
constexpr int kDiscsPerUnit = 10;

void BM_FiveUnitsTenDiscsEach(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const auto bin = brisquel::test::BuildDir() / "bin";
    for (auto _ : state) {
        brisquel::test::TempRoot root;
        const auto work = root / "work";
        std::filesystem::create_directories(work);
        const auto project = brisquel::test::MakeDataProject(work, 60, "BENCH");
        int status = -1;
        RunProgram(bin / "mkdemolabel", {(work / "label.qlb").string()}, &status);
        brisquel::test::VirtualUnitRig::Options options;
        options.folder = root / "machine";
        options.buildBin = bin;
        options.units = std::vector<int>(kUnits, 4);
        options.blanks = kDiscsPerUnit;
        brisquel::test::VirtualUnitRig rig(options);
        if (!rig.Start()) {
            state.SkipWithError(rig.Error().c_str());
            return;
        }
        std::vector<std::string> args = {"--latency-cycle", "200", "--timeout", "1800"};
        for (int unit = 1; unit <= kUnits; ++unit) {
            const auto queue = work / ("unit" + std::to_string(unit) + ".vkq");
            RunProgram(bin / "mkqueue",
                       {"--burn", project.string(), "--label", (work / "label.qlb").string(), "--quantity",
                        std::to_string(kDiscsPerUnit), queue.string()},
                       &status);
            args.insert(args.end(), {"--queue", std::to_string(unit), queue.string()});
        }
        const auto lines = RunProgram(bin / "trundlebay-drive", args, &status, 1900);
        if (status != 0) {
            state.SkipWithError("the run did not finish");
            return;
        }
        std::vector<double> millis;
        double cpu = 0;
        for (const auto& line : lines) {
            if (line.starts_with("repaint=")) millis.push_back(std::stod(line.substr(8)) / 1000.0);
            if (line.starts_with("cpu=")) cpu = std::stod(line.substr(4));
        }
        std::sort(millis.begin(), millis.end());
        const auto at = [&](double q) {
            return millis.empty() ? 0.0 : millis[static_cast<std::size_t>(q * static_cast<double>(millis.size() - 1))];
        };
        state.counters["cpu_per_disc_ms"] = 1000.0 * cpu / (kUnits * kDiscsPerUnit);
        state.counters["repaint_median_ms"] = at(0.5);
        state.counters["repaint_p99_ms"] = at(0.99);
        state.counters["repaint_samples"] = static_cast<double>(millis.size());
    }
}
BENCHMARK(BM_FiveUnitsTenDiscsEach)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
