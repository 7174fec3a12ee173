// A job that renders ahead of its checks for any number of pages keeps the process's memory
// within what it counts plus a constant: each run is a fresh process (render_ahead_probe)
// with the real imaging core, so the allocator's state is the job's alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/personality.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/driver/plugins/render/RasterFixture.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

const std::filesystem::path kProbe = brisquel::test::BuildDir() / "bin/render_ahead_probe";
const std::filesystem::path kColourTable = brisquel::test::BuildDir() / "share/brisquel/clr1.ctb";

struct Peak {
    std::size_t rssKb = 0, heap = 0, kept = 0;
    int exitCode = -1;
    unsigned pages = 0;
};

// Runs the probe on `raster`; with `fixedLayout` its addresses are not randomised, so that the
// heap's layout, and any fragmentation of it, is the same at every run.
Peak Probe(const std::filesystem::path& raster, unsigned pages, bool fixedLayout) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const std::string count = std::to_string(pages);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        if (fixedLayout) ::personality(ADDR_NO_RANDOMIZE);
        ::execl(kProbe.c_str(), kProbe.c_str(), raster.c_str(), count.c_str(), kColourTable.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Peak peak;
    std::istringstream in(text);
    std::string name;
    in >> name >> peak.rssKb >> name >> peak.heap >> name >> peak.kept >> name >> peak.exitCode >> name >>
        peak.pages;
    return peak;
}

// `pages` copies of a page of `width` × `height` white pixels, with row `inked` black (none
// when it is past the page).
void WritePages(const std::filesystem::path& path, unsigned pages, unsigned width, unsigned height,
                unsigned inked) {
    test::RasterPage page;
    page.width = width;
    page.height = height;
    cups_page_header2_t header = test::HeaderOf(page);
    const std::vector<std::uint8_t> white(header.cupsBytesPerLine, 0xFF);
    const std::vector<std::uint8_t> black(header.cupsBytesPerLine, 0x00);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
    for (unsigned p = 0; p < pages; ++p) {
        cupsRasterWriteHeader2(raster, &header);
        for (unsigned y = 0; y < height; ++y) {
            const std::vector<std::uint8_t>& row = y == inked ? black : white;
            cupsRasterWritePixels(raster, const_cast<std::uint8_t*>(row.data()), header.cupsBytesPerLine);
        }
    }
    cupsRasterClose(raster);
    ::close(fd);
}

// Pages as wide as a disc label, white or inked on one row, held back by checks that end only
// after the last page started: the imaging core takes and frees its page buffers on every
// page while the job keeps a little of each page. 40 or 320 such pages: the allocator holds
// the same, and the process's resident peak grows by no more than the job counts it keeps.
TEST(RenderAheadMemory, AJobHeldBackByItsChecksDoesNotGrowWithItsLength) {
    brisquel::test::TempRoot root;
    constexpr unsigned kWidth = 2800;  // a 4.7-inch disc at 600 dpi
    constexpr unsigned kHeight = 60;
    constexpr unsigned kShort = 40, kLong = 320;
    // What the allocator and the process may hold more for the longer job beyond what the job
    // counts: the heap may round up, the stream's chunks are counted whole.
    constexpr std::size_t kConstant = std::size_t{2} << 20;
    struct Case {
        const char* name;
        unsigned inkedRow;
    };
    for (const Case& c : {Case{"white pages", kHeight}, Case{"one inked row a page", kHeight / 2}}) {
        const auto shortJob = root / (std::string(c.name) + "-short.ras");
        const auto longJob = root / (std::string(c.name) + "-long.ras");
        WritePages(shortJob, kShort, kWidth, kHeight, c.inkedRow);
        WritePages(longJob, kLong, kWidth, kHeight, c.inkedRow);
        for (const bool fixedLayout : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fixedLayout ? ", fixed layout" : ", random layout"));
            const Peak small = Probe(shortJob, kShort, fixedLayout);
            const Peak large = Probe(longJob, kLong, fixedLayout);
            ASSERT_EQ(small.exitCode, 0);
            ASSERT_EQ(large.exitCode, 0);
            EXPECT_EQ(small.pages, kShort);
            EXPECT_EQ(large.pages, kLong);
            const std::size_t keptMore = large.kept - std::min(large.kept, small.kept);
            EXPECT_LE(large.heap, small.heap + kConstant) << small.heap << " -> " << large.heap;
            EXPECT_LE(large.rssKb * 1024, small.rssKb * 1024 + keptMore + kConstant)
                << small.rssKb << " kB -> " << large.rssKb << " kB, counted " << small.kept << " -> "
                << large.kept;
        }
    }
}

}  // namespace
}  // namespace brisquel::driver
