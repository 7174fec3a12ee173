// render_ahead_probe: one job of a raster file through the filter's job path and the real
// imaging core, on a local bidi queue whose checks last until the job has started its last
// page, so that the whole job renders ahead of them. Prints what the process held at its
// peak, for a test to compare jobs of different lengths in fresh processes:
//
//   render_ahead_probe <raster> <pages> <colour table>
//   -> "peak-rss <kB> peak-heap <bytes> peak-kept <bytes> exit <code> pages <n>"
//
// peak-rss is the process's resident high-water mark, peak-heap the most the allocator held
// from the system (every arena and its own mappings) at a page start, peak-kept the most the
// job counted as held back then.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "driver/plugins/render/RasterFilter.h"
#include "driver/plugins/render/RenderJob.h"

namespace {

using brisquel::driver::RenderJob;

std::atomic<unsigned> g_pagesStarted{0};
const RenderJob* g_job = nullptr;
std::size_t g_peakHeap = 0;
std::size_t g_peakKept = 0;

bool StartPage(IPC_Block* block) {
    const struct mallinfo2 heap = mallinfo2();
    g_peakHeap = std::max(g_peakHeap, heap.arena + heap.hblkhd);
    if (g_job != nullptr) g_peakKept = std::max(g_peakKept, g_job->AheadBytes());
    ++g_pagesStarted;
    return IPCstart_page(block);
}

// Checks that end once the job has started page `pages`.
class LateChecks : public brisquel::driver::RenderHooks {
public:
    explicit LateChecks(unsigned pages) : pages_(pages) {}
    bool RunPrePrintChecks() override {
        while (g_pagesStarted < pages_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    }

private:
    unsigned pages_;
};

std::size_t PeakRssKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::strtoull(line.c_str() + 6, nullptr, 10);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: render_ahead_probe <raster> <pages> <colour table>\n", stderr);
        return 2;
    }
    const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (in < 0 || out < 0) return 2;
    const unsigned pages = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));

    brisquel::driver::RenderJobSetup setup;
    setup.queue.bidi = true;
    setup.colorDataPath = argv[3];
    setup.outputFd = out;
    setup.aheadBytes = std::size_t{1} << 30;  // the whole job ahead: its checks end only then
    brisquel::driver::CoreCalls core;
    core.startPage = &StartPage;
    LateChecks checks(pages);
    std::atomic<bool> cancel{false};
    brisquel::driver::RasterJobResult result;
    cups_raster_t* raster = cupsRasterOpen(in, CUPS_RASTER_READ);
    {
        RenderJob job(setup, checks, core);
        g_job = &job;
        result = brisquel::driver::RunRasterJob(raster, job, cancel, nullptr);
        g_job = nullptr;
    }
    cupsRasterClose(raster);
    std::printf("peak-rss %zu peak-heap %zu peak-kept %zu exit %d pages %u\n", PeakRssKb(), g_peakHeap,
                g_peakKept, result.exitCode, result.pages);
    return 0;
}
