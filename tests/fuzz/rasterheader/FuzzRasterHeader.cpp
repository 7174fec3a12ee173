// Raster page headers as any rasteriser may write them: the checks must refuse what the
// printer cannot take, and a page they let through must set up and take its rows without
// reading or writing outside them. The input is a page header followed by row bytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/plugins/render/PageHeaderCheck.h"
#include "driver/plugins/render/RenderJob.h"

namespace {

bool Yes(IPC_Block*) {
    return true;
}
void Nothing(IPC_Block*) {}

// Every member given, so the table never takes the real core's addresses: the fuzz target
// links no imaging core.
brisquel::driver::CoreCalls NoCore() {
    return brisquel::driver::CoreCalls{&Yes, &Yes, &Yes, &Yes, &Yes, &Yes, &Nothing};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cups_page_header2_t header;
    if (size < sizeof header) return 0;
    std::memcpy(&header, data, sizeof header);
    std::string error;
    if (!brisquel::driver::CheckPageHeader(header, &error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (header.cupsBytesPerLine != header.cupsWidth * 3) __builtin_trap();
    static const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    brisquel::driver::RenderJobSetup setup;
    setup.colorDataPath = "unused";
    setup.outputFd = sink;
    brisquel::driver::RenderHooks hooks;
    brisquel::driver::RenderJob job(setup, hooks, NoCore());
    if (!job.StartJob(header, &error) || !job.StartPage(header, &error)) __builtin_trap();
    // A few rows from the rest of the input, white where it runs out.
    std::vector<std::uint8_t> row(header.cupsBytesPerLine, 0xFF);
    std::size_t at = sizeof header;
    const unsigned rows = std::min(header.cupsHeight, 4u);
    for (unsigned y = 0; y < rows; ++y) {
        const std::size_t n = std::min(row.size(), size - at);
        std::copy_n(data + at, n, row.begin());
        at += n;
        job.FilterGraphics(row);
    }
    job.EndJob(false, &error);
    return 0;
}
