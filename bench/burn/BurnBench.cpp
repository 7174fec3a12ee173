// Data-tree burns on a libburn pseudo-drive: the tree is built and written to a file, and
// the same bytes are copied with dd in the same run, which is what the disk allows. The
// counters give both rates and their ratio (burn / dd).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/burnkit/LinuxBurnKit.h"
#include "platform/process/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace brisquel::burnkit;

struct Scratch {
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "bench-burn-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

Scratch& Folder() {
    static Scratch scratch;
    return scratch;
}

// count files of size bytes each, every one with its own contents.
std::vector<fs::path> MakeFiles(const std::string& name, int count, std::size_t bytes) {
    std::vector<fs::path> files;
    const fs::path folder = Folder().path / name;
    fs::create_directories(folder);
    std::string data(bytes, 'x');
    for (int i = 0; i < count; ++i) {
        const auto path = folder / ("file" + std::to_string(i) + ".dat");
        for (std::size_t at = 0; at < data.size(); at += 4096) data[at] = static_cast<char>(i + at);
        std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        files.push_back(path);
    }
    return files;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double DdSeconds(const fs::path& from, const fs::path& to) {
    brisquel::process::ChildProcess dd;
    brisquel::process::StartInfo info;
    info.program = "/bin/dd";
    info.arguments = {"if=" + from.string(), "of=" + to.string(), "bs=1M", "conv=fsync", "status=none"};
    const auto start = std::chrono::steady_clock::now();
    if (!dd.Start(info)) return 0;
    dd.Wait([](std::string_view) {});
    return Seconds(start);
}

void BurnTree(benchmark::State& state, const std::vector<fs::path>& files) {
    static LinuxBurnKit kit;
    if (!kit.Start()) {
        state.SkipWithError("the burning kit did not start");
        return;
    }
    const fs::path disc = Folder().path / "disc.iso";
    const fs::path copy = Folder().path / "copy.iso";
    double burnSeconds = 0, ddSeconds = 0, bytes = 0;
    for (auto _ : state) {
        fs::remove(disc);
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<KitTree> tree;
        std::unique_ptr<KitDrive> drive;
        KitError error;
        kit.CreateTree(nullptr, nullptr, 1, 0, 1, 0, tree, error);
        std::uintptr_t folder = 0;
        tree->Add(nullptr, "data", 0, &folder, error);
        for (const auto& file : files)
            tree->Add(file.c_str(), file.filename().string(), folder, nullptr, error);
        tree->BuildImage(0, 2, false, "BENCH", "", "", error);
        kit.CreateDrive("stdio:" + disc.string(), 4, nullptr, nullptr, drive, error);
        if (drive->DiscAtOnceFromTree(DiscAtOnceForm::PQ, *tree, false, false, 0, 1, 5, error)) {
            state.SkipWithError(error.text.c_str());
            return;
        }
        {
            const int fd = ::open(disc.c_str(), O_RDONLY);
            ::fsync(fd);
            ::close(fd);
        }
        const double seconds = Seconds(start);
        state.SetIterationTime(seconds);
        burnSeconds += seconds;
        bytes += static_cast<double>(fs::file_size(disc));
        fs::remove(copy);
        ddSeconds += DdSeconds(disc, copy);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["burn_MBps"] = bytes / 1e6 / burnSeconds;
    state.counters["dd_MBps"] = ddSeconds > 0 ? bytes / 1e6 / ddSeconds : 0;
    state.counters["burn_to_dd"] = ddSeconds > 0 ? ddSeconds / burnSeconds : 0;
}

void BM_SmallFiles(benchmark::State& state) {
    static const auto files = MakeFiles("small", 20000, 2000);
    BurnTree(state, files);
}

void BM_LargeFiles(benchmark::State& state) {
    static const auto files = MakeFiles("large", 3, 64 << 20);
    BurnTree(state, files);
}

BENCHMARK(BM_SmallFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LargeFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
