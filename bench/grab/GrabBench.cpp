// Grab of one data track from a bin/cue image ("cue:" drive) into an ISO file, flushed; in
// the same run dd copies the image's bytes the same way, which shows what the disk allows.
// Counters: grab_MBps (track bytes per second), dd_MBps (image bytes per second) and
// grab_to_dd (how many times dd's speed the grab reached).
//
// The track is 600 MB unless --track-mb N says otherwise.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/BenchFiles.h"
#include "bench/support/RunBenchmarks.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/process/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace brisquel::burnkit;
using brisquel::bench::Flush;
using brisquel::bench::RunSeconds;
using brisquel::bench::Seconds;

std::uint64_t g_trackMb = 600;

const fs::path& Scratch() {
    return brisquel::bench::ScratchFolder("bench-grab");
}

// A bin/cue image of one MODE1/2352 track holding the given number of data blocks.
fs::path Image(std::uint64_t blocks) {
    const fs::path cue = Scratch() / "disc.cue";
    if (fs::exists(cue)) return cue;
    std::ofstream bin(Scratch() / "disc.bin", std::ios::binary);
    std::vector<char> chunk;
    chunk.reserve(2352 * 512);
    for (std::uint64_t block = 0; block < blocks; ++block) {
        char sector[2352] = {};
        std::memset(sector + 1, 0xFF, 10);
        const std::uint64_t lba = block + 150;
        auto bcd = [](std::uint64_t v) { return static_cast<char>((v / 10) << 4 | v % 10); };
        sector[12] = bcd(lba / 75 / 60 % 100);
        sector[13] = bcd(lba / 75 % 60);
        sector[14] = bcd(lba % 75);
        sector[15] = 1;
        std::memcpy(sector + 16, &block, sizeof block);
        chunk.insert(chunk.end(), sector, sector + sizeof sector);
        if (chunk.size() >= 2352 * 512) {
            bin.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.clear();
        }
    }
    bin.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    bin.close();
    std::ofstream(cue) << "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    return cue;
}

void BM_GrabDataTrack(benchmark::State& state) {
    const std::uint64_t blocks = g_trackMb * 1000 * 1000 / 2048;
    const fs::path cue = Image(blocks);
    const fs::path bin = Scratch() / "disc.bin";
    LinuxBurnKit kit;
    if (!kit.Start()) {
        state.SkipWithError("the kit does not start");
        return;
    }
    std::unique_ptr<KitDrive> drive;
    KitError error;
    if (kit.CreateDrive("cue:" + cue.string(), 1, nullptr, nullptr, drive, error)) {
        state.SkipWithError(error.text.c_str());
        return;
    }
    double grabSeconds = 0, ddSeconds = 0;
    const fs::path target = Scratch() / "track.iso";
    const fs::path copy = Scratch() / "copy.bin";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (drive->GrabTrack(1, target.string(), error)) {
            state.SkipWithError(error.text.c_str());
            return;
        }
        Flush(target);
        grabSeconds += Seconds(start);
        fs::remove(target);
        ddSeconds += RunSeconds(
            "/bin/dd", {"if=" + bin.string(), "of=" + copy.string(), "bs=1M", "conv=fsync", "status=none"});
        fs::remove(copy);
    }
    const double trackMb = static_cast<double>(blocks) * 2048 / 1e6 * static_cast<double>(state.iterations());
    const double imageMb =
        static_cast<double>(fs::file_size(bin)) / 1e6 * static_cast<double>(state.iterations());
    const double grab = grabSeconds > 0 ? trackMb / grabSeconds : 0;
    const double dd = ddSeconds > 0 ? imageMb / ddSeconds : 0;
    state.counters["grab_MBps"] = grab;
    state.counters["dd_MBps"] = dd;
    state.counters["grab_to_dd"] = dd > 0 ? grab / dd : 0;
}
BENCHMARK(BM_GrabDataTrack)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    // --track-mb N: the data track's size in megabytes.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--track-mb") == 0 && i + 1 < argc) {
            const std::string_view value = argv[++i];
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), g_trackMb);
            if (error != std::errc{} || end != value.data() + value.size() || g_trackMb == 0) {
                std::fprintf(stderr, "bench_grab: --track-mb takes a number of megabytes from 1\n");
                return 2;
            }
        } else {
            rest.push_back(argv[i]);
        }
    }
    return brisquel::bench::RunBenchmarks(static_cast<int>(rest.size()), rest.data());
}
