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
#include "tests/driver/plugins/render/RenderAheadWatch.h"

namespace {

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
    setup.colorDataPath = argv[3];
    setup.outputFd = out;
    setup.aheadBytes = std::size_t{1} << 30;  // the whole job ahead: its checks end only then
    cups_raster_t* raster = cupsRasterOpen(in, CUPS_RASTER_READ);
    const brisquel::test::RenderAheadPeaks peaks = brisquel::test::RunWatchedAhead(raster, pages, setup);
    cupsRasterClose(raster);
    std::printf("peak-rss %zu peak-heap %zu peak-kept %zu exit %d pages %u\n", PeakRssKb(), peaks.heap,
                peaks.kept, peaks.result.exitCode, peaks.result.pages);
    return 0;
}
