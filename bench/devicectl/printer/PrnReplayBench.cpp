// A 20 MB printer file sent as a raw job twice per run: replayed by the unit printer, and
// as it stands by "lp -o raw", both into a stopped queue of a private scheduler (the jobs
// stay queued, so both measure the way to the spooler). The counters give both rates and
// their ratio (replay / lp).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "devicectl/printer/CPrinter.h"
#include "devicectl/printer/PrnReplay.h"
#include "platform/process/ChildProcess.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/support/PrivateCupsd.h"

namespace {

namespace fs = std::filesystem;
using brisquel::devicectl::CPrinter;
using brisquel::devicectl::PrnReplay;

void Append(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
    out.insert(out.end(), bytes);
}

void AppendPacket(std::vector<std::uint8_t>& out, std::uint8_t command, std::uint8_t p1, std::uint8_t p2,
                  std::uint8_t p3) {
    Append(out, {0x1B, command, p1, p2, p3, 0, 0, static_cast<std::uint8_t>(command + p1 + p2 + p3)});
}

// A job as the formatter writes it, with the page load last so that the replay walks every
// packet: firmware payload and status packets, the print mode, then swaths of 4 KiB data
// with a line feed between them.
fs::path MakeFile(const fs::path& folder) {
    std::vector<std::uint8_t> s;
    AppendPacket(s, 0x70, 0xFF, 0xAC, 0);
    s.resize(s.size() + 65452, 0x5A);
    Append(s, {0xA5, 0x00, 0x02, 0x01, 0x02});
    s.insert(s.end(), PrnReplay::kPrintModePacket.begin(), PrnReplay::kPrintModePacket.end());
    for (std::uint32_t i = 0; s.size() < (20u << 20); ++i) {
        AppendPacket(s, 0x46, 0x40, 0x10, 0x00);
        for (int j = 0; j < 0x1000; ++j) s.push_back(static_cast<std::uint8_t>(i * 13 + j));
        AppendPacket(s, 0x23, 0x00, 0x08, 0x00);
    }
    s.insert(s.end(), PrnReplay::kPageLoadPacket.begin(), PrnReplay::kPageLoadPacket.end());
    const fs::path file = folder / "bench.prn";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
    return file;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ReplayAgainstLp(benchmark::State& state) {
    brisquel::test::PrivateCupsd cupsd;
    if (!cupsd.Running() || !cupsd.AddPrinter("bench")) {
        state.SkipWithError(cupsd.error().c_str());
        return;
    }
    const fs::path file = MakeFile(cupsd.folder());
    auto spooler = std::make_shared<brisquel::spooler::CupsSpooler>(cupsd.Server());
    CPrinter printer(spooler);
    printer.SetName("bench");
    const double bytes = static_cast<double>(fs::file_size(file));
    double replaySeconds = 0, lpSeconds = 0, total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const int id = printer.PrintPRNFile(file);
        const double seconds = Seconds(start);
        if (id <= 0) {
            state.SkipWithError("the replay failed");
            return;
        }
        state.SetIterationTime(seconds);
        replaySeconds += seconds;
        total += bytes;
        spooler->CancelJob(id);

        start = std::chrono::steady_clock::now();
        const auto lp = brisquel::process::Run(
            {"/usr/bin/lp", {"-h", cupsd.Server(), "-d", "bench", "-o", "raw", file.string()}, {}},
            [](std::string_view) {});
        lpSeconds += Seconds(start);
        if (!lp.Succeeded()) {
            state.SkipWithError("lp failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.counters["replay_MBps"] = total / 1e6 / replaySeconds;
    state.counters["lp_MBps"] = total / 1e6 / lpSeconds;
    state.counters["replay_to_lp"] = lpSeconds / replaySeconds;
}

BENCHMARK(BM_ReplayAgainstLp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
