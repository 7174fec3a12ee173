// Data-tree burns on a libburn pseudo-drive: the tree is built from a folder on disk, written
// to a file and flushed; in the same run the same folder is written the same way by xorriso
// (when it is installed), and a dd copy of the image shows what the disk allows.
//
// Every iteration is one round: ours and xorriso one after the other, the order turned round
// every round, so that both meet the same load and the same page cache. Counters:
// burn_MBps, xorriso_MBps, dd_MBps; burn_to_xorriso (how many times faster ours is in wall
// time, over all rounds) with _min and _max over the rounds; cpu_to_xorriso the same in CPU
// time (ours: the whole process with its writer threads; xorriso: the child's user and system
// time), which moves less with the load (all ratios per byte of image: the two images differ
// by a few blocks); s_per_GB and xorriso_s_per_GB (wall seconds per 10^9 bytes of image);
// cpu_s_per_GB (ours: CPU seconds per 10^9 bytes of image); load_min and load_max (the
// one-minute load average before and after every round). Pin it to one core to compare on one
// core: `taskset -c 3 build/bin/bench_burn`.
//
// Trees: a realistic one (20,003 files in 401 folders, about 1.6 GB; made by the bench), one
// folder of 20,000 small files, and any folder given with --tree DIR. --rounds N sets the
// rounds (5); --no-peer leaves xorriso and dd out (for a profile of ours alone). The checksum
// benchmark times the verification checksums alone, the digest benchmark the digest a job
// holds each source's bytes to, the first-read benchmark the second digest of a first read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchFiles.h"
#include "bench/support/RoundFigures.h"
#include "bench/support/RunBenchmarks.h"
#include "platform/burnkit/FirstRead.h"
#include "platform/burnkit/JobSources.h"
#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/burnkit/SourceDigest.h"
#include "platform/burnkit/StreamChecksums.h"
#include "platform/process/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace brisquel::burnkit;
using brisquel::bench::ChildrenCpuSeconds;
using brisquel::bench::Flush;
using brisquel::bench::LoadAverage;
using brisquel::bench::ProcessCpuSeconds;
using brisquel::bench::RunSeconds;
using brisquel::bench::Seconds;
using brisquel::bench::Spread;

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

// Adds a folder's entries below parent, names in the order a sorted listing gives them (as a
// project holds them: the folder's entries read once, a file's path handed on as it is).
bool AddFolder(KitTree& tree, const fs::path& folder, std::uintptr_t parent, KitError& error) {
    std::vector<std::pair<std::string, bool>> entries;  // name, whether a folder
    for (const auto& entry : fs::directory_iterator(folder))
        entries.emplace_back(entry.path().filename().string(), entry.is_directory());
    std::sort(entries.begin(), entries.end());
    std::string path = folder.string() + "/";
    const std::size_t stem = path.size();
    for (const auto& [name, isFolder] : entries) {
        path.resize(stem);
        path += name;
        if (isFolder) {
            std::uintptr_t node = 0;
            if (tree.Add(nullptr, name, parent, &node, error)) return false;
            if (!AddFolder(tree, path, node, error)) return false;
        } else if (tree.Add(path.c_str(), name, parent, nullptr, error)) {
            return false;
        }
    }
    return true;
}

struct Options {
    int rounds = 5;
    bool peer = true;
    fs::path tree;
};

Options& TheOptions() {
    static Options options;
    return options;
}

struct Timing {
    double wall = 0;
    double cpu = 0;
    double bytes = 0;
};

// Our burn of the folder into disc: tree, image and write, the file flushed. Every round is a
// disc of one job: the first takes the folder's files into the job's record, each later one
// checks them against it (all looked at again before its tree, each held against it as added,
// each file's bytes held to the first round's digest of them as they are read).
bool BurnOurs(const fs::path& source, const fs::path& disc, Timing& timing, std::string& failure) {
    static LinuxBurnKit kit;
    if (!kit.Start()) {
        failure = "the burning kit did not start";
        return false;
    }
    fs::remove(disc);
    const double cpu = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<KitTree> tree;
    std::unique_ptr<KitDrive> drive;
    KitError error;
    static std::map<fs::path, std::shared_ptr<JobSources>> jobs;
    auto& sources = jobs[source];
    if (!sources) sources = std::make_shared<JobSources>();
    if (const std::string change = sources->Recheck(); !change.empty()) {
        failure = change;
        return false;
    }
    kit.CreateTree(nullptr, nullptr, 1, 0, 1, 0, tree, error);
    tree->TakeSourcesInto(sources);
    if (!AddFolder(*tree, source, 0, error) || tree->BuildImage(0, 2, false, "BENCH", "", "", error)) {
        failure = error.text;
        return false;
    }
    kit.CreateDrive("stdio:" + disc.string(), 4, nullptr, nullptr, drive, error);
    if (drive->DiscAtOnceFromTree(DiscAtOnceForm::PQ, *tree, false, false, 0, 1, 5, error)) {
        failure = error.text;
        return false;
    }
    Flush(disc);
    timing.wall = Seconds(start);
    timing.cpu = ProcessCpuSeconds() - cpu;
    timing.bytes = static_cast<double>(fs::file_size(disc));
    return true;
}

// xorriso writing the same folder the same way; false when it cannot run.
bool BurnTheirs(const fs::path& source, const fs::path& image, Timing& timing) {
    fs::remove(image);
    const double cpu = ChildrenCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (RunSeconds("/usr/bin/xorriso", {"-report_about", "SORRY", "-outdev", "stdio:" + image.string(),
                                        "-joliet", "on", "-map", source.string(), "/", "-commit"}) <= 0)
        return false;
    Flush(image);
    timing.wall = Seconds(start);
    timing.cpu = ChildrenCpuSeconds() - cpu;
    timing.bytes = static_cast<double>(fs::file_size(image));
    return true;
}

void BurnTree(benchmark::State& state, const fs::path& source) {
    const fs::path disc = Scratch() / "disc.iso";
    const fs::path theirs = Scratch() / "xorriso.iso";
    const fs::path copy = Scratch() / "copy.iso";
    const bool havePeer = TheOptions().peer && fs::exists("/usr/bin/xorriso");
    Timing ours, peer;
    double ddSeconds = 0;
    Spread wallRatio, cpuRatio, load;
    int round = 0;
    for (auto _ : state) {
        load.Add(LoadAverage());
        Timing one, other;
        bool peerRan = false;
        std::string failure;
        // Every other round the peer goes first.
        if (havePeer && round % 2 == 1) peerRan = BurnTheirs(source, theirs, other);
        if (!BurnOurs(source, disc, one, failure)) {
            state.SkipWithError(failure.c_str());
            return;
        }
        if (havePeer && round % 2 == 0) peerRan = BurnTheirs(source, theirs, other);
        ++round;
        state.SetIterationTime(one.wall);
        ours.wall += one.wall;
        ours.cpu += one.cpu;
        ours.bytes += one.bytes;
        if (peerRan) {
            peer.wall += other.wall;
            peer.cpu += other.cpu;
            peer.bytes += other.bytes;
            wallRatio.Add((other.wall / other.bytes) / (one.wall / one.bytes));
            cpuRatio.Add((other.cpu / other.bytes) / (one.cpu / one.bytes));
        }
        if (TheOptions().peer) {
            fs::remove(copy);
            ddSeconds += RunSeconds("/bin/dd", {"if=" + disc.string(), "of=" + copy.string(), "bs=1M",
                                                "conv=fsync", "status=none"});
        }
        load.Add(LoadAverage());
    }
    fs::remove(disc);
    fs::remove(theirs);
    fs::remove(copy);
    state.SetBytesProcessed(static_cast<std::int64_t>(ours.bytes));
    state.counters["burn_MBps"] = ours.bytes / 1e6 / ours.wall;
    state.counters["s_per_GB"] = ours.wall / (ours.bytes / 1e9);
    state.counters["cpu_s_per_GB"] = ours.cpu / (ours.bytes / 1e9);
    state.counters["dd_MBps"] = ddSeconds > 0 ? ours.bytes / 1e6 / ddSeconds : 0;
    state.counters["load_min"] = load.low;
    state.counters["load_max"] = load.high;
    if (peer.wall > 0) {
        state.counters["xorriso_MBps"] = peer.bytes / 1e6 / peer.wall;
        state.counters["xorriso_s_per_GB"] = peer.wall / (peer.bytes / 1e9);
        state.counters["burn_to_xorriso"] = (peer.wall / peer.bytes) / (ours.wall / ours.bytes);
        state.counters["burn_to_xorriso_min"] = wallRatio.low;
        state.counters["burn_to_xorriso_max"] = wallRatio.high;
        state.counters["cpu_to_xorriso"] = (peer.cpu / peer.bytes) / (ours.cpu / ours.bytes);
        state.counters["cpu_to_xorriso_min"] = cpuRatio.low;
        state.counters["cpu_to_xorriso_max"] = cpuRatio.high;
    }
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
    BurnTree(state, TheOptions().tree);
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

// The digest a job holds each source's bytes to, alone, over the same buffer.
void BM_SourceDigest(benchmark::State& state) {
    std::vector<std::uint8_t> data(1 << 20);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + i / 7);
    SourceDigest digest;
    for (auto _ : state) {
        digest.Restart();
        digest.Add(data.data(), data.size());
        benchmark::DoNotOptimize(digest.Value());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
}

BENCHMARK(BM_SourceDigest);

// A first read held to the file (HoldRead): the file read again and digested, as the run's first
// disc pays for each source once its read ends. The file's pages are in the page cache; a
// small one has just been read (as the stream reads it whole), a large one is read again from
// memory. Each iteration has a record of its own, so that every hold is a first one.
void BM_FirstReadHeld(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const fs::path path = Scratch() / ("held" + std::to_string(bytes));
    WriteFile(path, bytes, 5);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> read(bytes);
    if (fd < 0 || ::pread(fd, read.data(), bytes, 0) != static_cast<ssize_t>(bytes)) {
        state.SkipWithError("the file could not be read");
        return;
    }
    const std::uint64_t digest = SourceDigest::Of(read.data(), bytes);
    for (auto _ : state) {
        JobSources record;
        if (!HoldRead(record, fd, path.string(), 0, bytes, digest).empty()) {
            state.SkipWithError("the read was not held");
            break;
        }
    }
    ::close(fd);
    fs::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

BENCHMARK(BM_FirstReadHeld)->Arg(4 << 10)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    Options& options = TheOptions();
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tree") == 0 && i + 1 < argc) {
            options.tree = argv[++i];
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            options.rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--no-peer") == 0) {
            options.peer = false;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(rest.size());
    if (options.rounds < 1) {
        std::fprintf(stderr, "bench_burn: --rounds takes a number of at least 1\n");
        return 2;
    }
    if (!options.tree.empty() && !fs::is_directory(options.tree)) {
        std::fprintf(stderr, "bench_burn: %s is not a folder\n", options.tree.c_str());
        return 2;
    }
    const auto add = [&](const char* name, void (*function)(benchmark::State&)) {
        benchmark::RegisterBenchmark(name, function)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(options.rounds);
    };
    if (!options.tree.empty()) add("BM_OutsideTree", BM_OutsideTree);
    add("BM_RealisticTree", BM_RealisticTree);
    add("BM_OneFolderOf20000", BM_OneFolderOf20000);
    return brisquel::bench::RunBenchmarks(count, rest.data());
}
