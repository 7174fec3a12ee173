// The "Explorer" pane on big folders: filling the file list from a folder of 20,000 files
// in details mode, and a merging refresh of the folder tree over a folder of 5,000
// sub-folders. Runs offscreen in a temporary folder that it removes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "jobmanager/controls/CIEShellListCtrl.h"
#include "jobmanager/controls/CIEShellTreeCtrl.h"
#include "jobmanager/controls/PosixShellFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace brisquel::controls;

// A fresh folder below the temporary folder, removed with the object.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "brisquel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

PosixNamespace Namespace(const fs::path& top) {
    PosixNamespace config;
    config.home = top;
    config.desktop = top;
    config.volumes = [] { return std::vector<PosixVolume>{{"/", ItemKind::kVolume}}; };
    return config;
}

void BM_ListFill20000Files(benchmark::State& state) {
    Scratch scratch;
    const fs::path folder = scratch.path() / "files";
    fs::create_directories(folder);
    for (int i = 0; i < 20000; ++i)
        std::ofstream(folder / ("track " + std::to_string(i) + (i % 3 ? ".wav" : ".txt"))) << "data";
    CIEShellListCtrl list(nullptr, PosixShellFolder::Desktop(Namespace(scratch.path())));
    list.StopWatching();
    for (auto _ : state) {
        list.ShowFolderOfPath(folder.string(), true);
        list.StopWatching();
        benchmark::DoNotOptimize(list.RowCount());
    }
    state.counters["rows"] = list.RowCount();
}
BENCHMARK(BM_ListFill20000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TreeMerge5000Folders(benchmark::State& state) {
    Scratch scratch;
    const fs::path folder = scratch.path() / "folders";
    for (int i = 0; i < 5000; ++i) fs::create_directories(folder / ("folder " + std::to_string(i)));
    CIEShellTreeCtrl tree(nullptr, PosixShellFolder::Desktop(Namespace(scratch.path())));
    tree.PopulateTree(folder.string(), kCsidlDesktop);
    tree.StopWatching();
    int round = 0;
    for (auto _ : state) {
        // Each round one folder comes and one goes, so the merge adds, deletes and sorts.
        state.PauseTiming();
        fs::create_directory(folder / ("new " + std::to_string(round)));
        fs::remove(folder / ("folder " + std::to_string(round)));
        ++round;
        state.ResumeTiming();
        tree.Refresh();
        benchmark::DoNotOptimize(tree.GetRootItem()->rowCount());
    }
    state.counters["items"] = tree.GetRootItem()->rowCount();
}
BENCHMARK(BM_TreeMerge5000Folders)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
