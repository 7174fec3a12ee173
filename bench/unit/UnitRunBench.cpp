// The 3-disc burn-and-print on the virtual unit with the mechanical timings at zero (robot
// actions take no time, the printer prints at once), so that what is left is the software's
// own time: the device library, the burning kit on a "stdio:" burner, the label hand-off
// through the scheduler, the backend and the monitor daemon. The run is timed from the job's
// start to its result; the unit job's timestamped log splits each disc into its steps:
//   burn      the burner's work (step start to disc finished),
//   hand-off  the label hand-off (dllSendPrint of the label, in the caller's callback),
//   spool     the label's way to the printer (handed off to the print action's start: the
//             scheduler, filter, backend and daemon, and the robot's wait for the held job),
//   print     the print action (started to the disc counted as printed).
// The counters give seconds per disc for the run and for each step, the steps' sum, and the
// overhead: what a disc costs beyond its steps (negative when the pipeline overlaps them).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/VirtualUnitRig.h"

namespace {

constexpr int kDiscs = 3;
constexpr int kProjectFiles = 300;

const std::filesystem::path kBuild = BRISQUEL_BENCH_BUILD_DIR;

struct Line {
    double at = 0;
    std::string text;
};

std::vector<Line> ReadTimedLog(const std::filesystem::path& path) {
    std::vector<Line> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("+")) continue;
        const auto blank = line.find(' ');
        lines.push_back({std::strtod(line.c_str() + 1, nullptr), line.substr(blank + 1)});
    }
    return lines;
}

struct Steps {
    double total = 0, burn = 0, handOff = 0, spool = 0, print = 0;
    bool ok = false;
};

Steps StepsOf(const std::vector<Line>& lines) {
    Steps steps;
    // Start times of the run and of the step in progress; negative while none is.
    double start = -1, burnStart = -1, printStart = -1, labelSent = -1;
    for (const Line& line : lines) {
        const std::string& t = line.text;
        if (t.starts_with("dllSetDriveSpeeds")) start = line.at;
        if (t.starts_with("disc device=0 burner=0 kind=0 ")) burnStart = line.at;
        if (t.starts_with("disc device=0 burner=0 kind=25 ") && burnStart >= 0) {
            steps.burn += line.at - burnStart;
            burnStart = -1;
        }
        if (t.starts_with("label ")) {
            const auto open = t.rfind('(');
            if (open != std::string::npos) steps.handOff += std::strtod(t.c_str() + open + 1, nullptr);
            labelSent = line.at;
        }
        if (t.starts_with("robot device=0 kind=84 ")) {
            printStart = line.at;
            if (labelSent >= 0) steps.spool += line.at - labelSent;
            labelSent = -1;
        }
        if (t.starts_with("robot device=0 kind=80 ") && printStart >= 0) {
            steps.print += line.at - printStart;
            printStart = -1;
        }
        if (t == "result=1" && start >= 0) {
            steps.total = line.at - start;
            steps.ok = true;
        }
    }
    return steps;
}

void BM_BurnAndPrintThreeDiscs(benchmark::State& state) {
    Steps sum;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        char pattern[] = "/tmp/brisquel-bench-unit-XXXXXX";
        const std::filesystem::path folder = ::mkdtemp(pattern);
        const auto project = brisquel::test::MakeDataProject(folder, kProjectFiles, "BENCH_DISC");
        {
            brisquel::test::VirtualUnitRig::Options options;
            options.folder = folder / "machine";
            options.buildBin = kBuild / "bin";
            options.blanks = kDiscs;
            options.actionMs = 0;
            brisquel::test::VirtualUnitRig rig(options);
            if (!rig.Start()) {
                state.SkipWithError(rig.Error().c_str());
                break;
            }
            state.ResumeTiming();
            int status = -1;
            // The label: a printer file of the data folder (it prints in every build).
            brisquel::test::RunProgram(
                kBuild / "bin" / "unit-job",
                {"--project", project.string(), "--label", (kBuild / "share/brisquel/reject.prn").string(),
                 "--quantity", std::to_string(kDiscs), "--log", (folder / "job.log").string(),
                 "--timestamps"},
                &status, 600);
            state.PauseTiming();
            const Steps steps = StepsOf(ReadTimedLog(folder / "job.log"));
            if (status != 0 || !steps.ok) {
                state.SkipWithError("the unit job did not end with result 1");
                break;
            }
            sum.total += steps.total;
            sum.burn += steps.burn;
            sum.handOff += steps.handOff;
            sum.spool += steps.spool;
            sum.print += steps.print;
            ++runs;
        }
        std::error_code failure;
        std::filesystem::remove_all(folder, failure);
        state.ResumeTiming();
    }
    if (runs == 0) return;
    const double perDisc = 1.0 / (runs * kDiscs);
    state.counters["s_per_disc"] = sum.total * perDisc;
    state.counters["burn_s"] = sum.burn * perDisc;
    state.counters["handoff_s"] = sum.handOff * perDisc;
    state.counters["spool_s"] = sum.spool * perDisc;
    state.counters["print_s"] = sum.print * perDisc;
    const double steps = sum.burn + sum.handOff + sum.spool + sum.print;
    state.counters["steps_s"] = steps * perDisc;
    state.counters["overhead_s"] = (sum.total - steps) * perDisc;
}
BENCHMARK(BM_BurnAndPrintThreeDiscs)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
