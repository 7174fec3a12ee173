// Data-tree burns on a libburn pseudo-drive: the tree is built from a folder on disk, written
// to a file and flushed; in the same run the same folder is written the same way by xorriso
// (when it is installed), and a dd copy of the image shows what the disk allows. Counters:
// burn_MBps, xorriso_MBps, burn_to_xorriso (how many times faster ours is), dd_MBps.
//
// Trees: a realistic one (20,003 files in 401 folders, about 1.6 GB; made by the bench), one
// folder of 20,000 small files, and any folder given with --tree DIR. The checksum benchmark
// times the verification checksums alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchFiles.h"
#include "bench/support/RunBenchmarks.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/StreamChecksums.h"
#include "platform/process/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace brisquel::burnkit;
using brisquel::bench::Flush;
using brisquel::bench::RunSeconds;
using brisquel::bench::Seconds;

const fs::path& Scratch() {
    return brisquel::bench::ScratchFolder("bench-burn");
}

void WriteFile(const fs::path& path, std::size_t bytes, std::uint32_t seed) {
    static std::string data;
    if (data.size() < bytes) data.resize(bytes);
    for (std::size_t at = 0; at < bytes; at += 4096)
        std::memcpy(&data[at], &seed, std::min<std::size_t>(4, bytes - at));
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(bytes));
}

// 20,003 files in 401 folders (a root of 20 folders, each with 19 more, plus one), sizes
// spread as a photo and document collection spreads them, about 1.6 GB in all.
fs::path RealisticTree() {
    const fs::path top = Scratch() / "realistic";
    if (fs::exists(top)) return top;
    std::mt19937 random(7);
    std::lognormal_distribution<double> size(9.6, 1.6);
    std::vector<fs::path> folders;
    for (int a = 0; a < 20; ++a) {
        const fs::path outer = top / ("folder" + std::to_string(a));
        folders.push_back(outer);
        for (int b = 0; b < 19; ++b) folders.push_back(outer / ("sub" + std::to_string(b)));
    }
    folders.push_back(top / "misc");
    for (const auto& f : folders) fs::create_directories(f);
    std::uint64_t total = 0;
    const std::uint64_t target = 1'600'000'000;
    for (int i = 0; i < 20003; ++i) {
        const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(size(random)), 64 << 20);
        WriteFile(
            folders[static_cast<std::size_t>(i) % folders.size()] / ("file" + std::to_string(i) + ".dat"),
            bytes, static_cast<std::uint32_t>(i));
        total += bytes;
    }
    // Top up to the target with a few larger files, so the tree's size is what it claims.
    for (int i = 0; total < target; ++i) {
        const std::size_t bytes = std::min<std::uint64_t>(target - total, 64 << 20);
        WriteFile(top / "misc" / ("large" + std::to_string(i) + ".dat"), bytes, 99u + i);
        total += bytes;
    }
    return top;
}

fs::path OneFolder() {
    const fs::path top = Scratch() / "onefolder";
    if (fs::exists(top)) return top;
    fs::create_directories(top / "data");
    for (int i = 0; i < 20000; ++i) WriteFile(top / "data" / ("file" + std::to_string(i) + ".dat"), 2000, i);
    return top;
}

// Adds a folder's entries below parent, names in the order a sorted listing gives them.
bool AddFolder(KitTree& tree, const fs::path& folder, std::uintptr_t parent, KitError& error) {
    std::vector<fs::directory_entry> entries{fs::directory_iterator(folder), fs::directory_iterator()};
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory()) {
            std::uintptr_t node = 0;
            if (tree.Add(nullptr, name, parent, &node, error)) return false;
            if (!AddFolder(tree, entry.path(), node, error)) return false;
        } else if (tree.Add(entry.path().c_str(), name, parent, nullptr, error)) {
            return false;
        }
    }
    return true;
}

void BurnTree(benchmark::State& state, const fs::path& source) {
    static LinuxBurnKit kit;
    if (!kit.Start()) {
        state.SkipWithError("the burning kit did not start");
        return;
    }
    const fs::path disc = Scratch() / "disc.iso";
    const fs::path theirs = Scratch() / "xorriso.iso";
    const fs::path copy = Scratch() / "copy.iso";
    const bool haveXorriso = fs::exists("/usr/bin/xorriso");
    double burnSeconds = 0, xorrisoSeconds = 0, ddSeconds = 0, bytes = 0, xorrisoBytes = 0;
    for (auto _ : state) {
        fs::remove(disc);
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<KitTree> tree;
        std::unique_ptr<KitDrive> drive;
        KitError error;
        kit.CreateTree(nullptr, nullptr, 1, 0, 1, 0, tree, error);
        if (!AddFolder(*tree, source, 0, error) || tree->BuildImage(0, 2, false, "BENCH", "", "", error)) {
            state.SkipWithError(error.text.c_str());
            return;
        }
        kit.CreateDrive("stdio:" + disc.string(), 4, nullptr, nullptr, drive, error);
        if (drive->DiscAtOnceFromTree(DiscAtOnceForm::PQ, *tree, false, false, 0, 1, 5, error)) {
            state.SkipWithError(error.text.c_str());
            return;
        }
        Flush(disc);
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        burnSeconds += seconds;
        bytes += static_cast<double>(fs::file_size(disc));

        if (haveXorriso) {
            fs::remove(theirs);
            const auto theirStart = std::chrono::steady_clock::now();
            if (RunSeconds("/usr/bin/xorriso",
                           {"-report_about", "SORRY", "-outdev", "stdio:" + theirs.string(), "-joliet", "on",
                            "-map", source.string(), "/", "-commit"}) > 0) {
                Flush(theirs);
                xorrisoSeconds += Seconds(theirStart);
                xorrisoBytes += static_cast<double>(fs::file_size(theirs));
            }
        }
        fs::remove(copy);
        ddSeconds += RunSeconds(
            "/bin/dd", {"if=" + disc.string(), "of=" + copy.string(), "bs=1M", "conv=fsync", "status=none"});
    }
    fs::remove(disc);
    fs::remove(theirs);
    fs::remove(copy);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    const double ours = bytes / 1e6 / burnSeconds;
    state.counters["burn_MBps"] = ours;
    state.counters["dd_MBps"] = ddSeconds > 0 ? bytes / 1e6 / ddSeconds : 0;
    if (xorrisoSeconds > 0) {
        const double peer = xorrisoBytes / 1e6 / xorrisoSeconds;
        state.counters["xorriso_MBps"] = peer;
        state.counters["burn_to_xorriso"] = ours / peer;
    }
}

fs::path& OutsideTree() {
    static fs::path tree;
    return tree;
}

void BM_RealisticTree(benchmark::State& state) {
    static const auto tree = RealisticTree();
    BurnTree(state, tree);
}

void BM_OneFolderOf20000(benchmark::State& state) {
    static const auto tree = OneFolder();
    BurnTree(state, tree);
}

void BM_OutsideTree(benchmark::State& state) {
    BurnTree(state, OutsideTree());
}

// The verification checksums alone, over a buffer that stays in the cache.
void BM_Checksums(benchmark::State& state) {
    std::vector<std::uint8_t> data(1 << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + i / 7);
    for (auto _ : state) {
        StreamChecksums checksums;
        checksums.Add(data);
        checksums.Finish();
        benchmark::DoNotOptimize(checksums.Chunks().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
}

BENCHMARK(BM_Checksums);

}  // namespace

int main(int argc, char** argv) {
    // --tree DIR: also burn that folder.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tree") == 0 && i + 1 < argc) {
            OutsideTree() = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    if (!OutsideTree().empty()) {
        if (!fs::is_directory(OutsideTree())) {
            std::fprintf(stderr, "bench_burn: %s is not a folder\n", OutsideTree().c_str());
            return 2;
        }
        benchmark::RegisterBenchmark("BM_OutsideTree", BM_OutsideTree)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    }
    benchmark::RegisterBenchmark("BM_RealisticTree", BM_RealisticTree)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark("BM_OneFolderOf20000", BM_OneFolderOf20000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    return brisquel::bench::RunBenchmarks(count, rest.data());
}
