// A designer label (.qlb) from its hand-off to the virtual printer holding the job, as the
// job manager sends it: `glimmerpad -PRINTER <queue> -PRINT <label>` into the unit's queue of
// a private scheduler, the filter, the backend, the monitor daemon and the virtual printer.
// The phases, in seconds from the hand-off:
//   designer  the designer's run (process start to its exit: the job queued),
//   spool     the job queued to the printer holding it (scheduler, filter, backend, daemon
//             and the port),
//   total     the hand-off to the printer holding the job.
// Inside the spool phase, the daemon's log gives how long the job start took on the port (the
// session reset, the wake packet and its sleep, status reporting on), for the first job of the
// fresh rig apart, and how many jobs' filters reached the daemon before their job's start.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/spooler/CupsSpooler.h"
#include "tests/e2e/VirtualUnitRig.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kBuild = BRISQUEL_BENCH_BUILD_DIR;

double Now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs a program and waits for it (no polling step): its exit status, -1 when it did not run.
int Run(const fs::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int JobsHeld(const brisquel::test::VirtualUnitRig& rig) {
    const std::string state = rig.UnitRequest("state");
    const auto at = state.find("\"jobsHeld\":");
    if (at == std::string::npos) return -1;
    return std::atoi(state.c_str() + at + 11);
}

// How many daemon log lines hold `text`.
int LoggedLines(const fs::path& log, const std::string& text) {
    std::ifstream in(log);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// The milliseconds in the last daemon log line holding `text` ("... (N ms)"), if any.
std::optional<double> LoggedMs(const fs::path& log, const std::string& text) {
    std::ifstream in(log);
    std::optional<double> ms;
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) == std::string::npos) continue;
        const auto open = line.rfind('(');
        if (open != std::string::npos) ms = std::strtod(line.c_str() + open + 1, nullptr);
    }
    return ms;
}

void BM_LabelHandOffToPrinterHolding(benchmark::State& state) {
    char pattern[] = "/tmp/brisquel-bench-handoff-XXXXXX";
    const fs::path folder = ::mkdtemp(pattern);
    brisquel::test::VirtualUnitRig::Options options;
    options.folder = folder / "machine";
    options.buildBin = kBuild / "bin";
    options.blanks = 1;
    options.actionMs = 0;
    brisquel::test::VirtualUnitRig rig(options);
    if (!rig.Start()) return state.SkipWithError(rig.Error().c_str());
    brisquel::spooler::CupsSpooler spooler(rig.CupsServer());
    const fs::path label = folder / "label.qlb";
    if (Run(kBuild / "bin" / "mkdemolabel", {"--serial", "1", label.string()}) != 0)
        return state.SkipWithError("mkdemolabel failed");
    const fs::path daemonLog = rig.LogFolder() / "qovaslm.log";

    double designer = 0, spool = 0, startOnPort = 0, firstStartOnPort = 0;
    int runs = 0, held = 0;
    for (auto _ : state) {
        const double handOff = Now();
        if (Run(kBuild / "bin" / "glimmerpad", {"-PRINTER", rig.Queue(), "-PRINT", label.string()}) != 0)
            return state.SkipWithError("the designer did not queue the job");
        const double queued = Now();
        const auto until = queued + 60;
        while (JobsHeld(rig) <= held && Now() < until) std::this_thread::sleep_for(2ms);
        const double holding = Now();
        if (JobsHeld(rig) <= held) return state.SkipWithError("the printer did not get the job");
        ++held;
        state.SetIterationTime(holding - handOff);
        designer += queued - handOff;
        spool += holding - queued;
        if (const auto ms = LoggedMs(daemonLog, "started on the port")) {
            startOnPort += *ms / 1000;
            if (runs == 0) firstStartOnPort = *ms / 1000;
        }
        ++runs;
        // The job's end on the port (the status thread's last questions) is over before the
        // next label comes, as between two discs of a run.
        for (const auto end = Now() + 60; Now() < end; std::this_thread::sleep_for(20ms)) {
            const auto jobs = spooler.ListJobs(rig.Queue());
            if (jobs && jobs->empty()) break;
        }
    }
    if (runs == 0) return;
    state.counters["designer_s"] = designer / runs;
    state.counters["spool_s"] = spool / runs;
    state.counters["job_start_on_port_s"] = startOnPort / runs;
    state.counters["first_job_start_on_port_s"] = firstStartOnPort;
    state.counters["filter_before_job_start"] = LoggedLines(daemonLog, "came before the job's start");
    std::error_code ec;
    rig.Stop();
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_LabelHandOffToPrinterHolding)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

}  // namespace
