// The project tree taking a big drop: a folder of 20,000 small files in 200 folders added
// to an empty project (walk, counting, the tree items and the list refill). Runs offscreen
// in a temporary folder that it removes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "jobmanager/editors/CFileListCtrl.h"
#include "jobmanager/editors/CFileTreeCtrl.h"
#include "jobmanager/editors/CSpaceUsedCtrl.h"

namespace {

namespace fs = std::filesystem;
using namespace brisquel::editors;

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

void BM_AddFolderOf20000Files(benchmark::State& state) {
    Scratch scratch;
    const fs::path top = scratch.path() / "Archive";
    for (int folder = 0; folder < 200; ++folder) {
        const fs::path dir = top / ("folder " + std::to_string(folder));
        fs::create_directories(dir);
        for (int file = 0; file < 100; ++file)
            std::ofstream(dir / ("file" + std::to_string(file) + ".txt")) << file;
    }
    for (auto _ : state) {
        CSpaceUsedCtrl bar;
        CFileTreeCtrl tree;
        CFileListCtrl list;
        tree.SetSpaceCtrl(&bar);
        list.SetTree(&tree);
        tree.SetList(&list);
        tree.OnDropFile(nullptr, top.string());
        benchmark::DoNotOptimize(tree.Total());
        if (tree.Total() != 20000u * 2048u) state.SkipWithError("not every file was added");
    }
}
BENCHMARK(BM_AddFolderOf20000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
