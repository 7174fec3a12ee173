// The disc label at Best quality with six inks on glossy media: once through the filter's job
// path (compressed raster read, header checks, blank-row skipping, status packets) and once
// through the imaging core's exports alone, both into /dev/null. The filter should add no
// more than a few per cent.
//
// And the memory of a job that renders ahead of checks that end only after its last page:
// white disc-wide pages, 40 or 320 of them. The counters give the most the allocator held
// from the system at a page start and the most the job counted as kept; the first should not
// grow with the number of pages.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/Paths.h"
#include "driver/core/IPC_Block.h"
#include "driver/plugins/render/RasterFilter.h"
#include "driver/plugins/render/RenderJob.h"
#include "tests/driver/plugins/render/RenderAheadWatch.h"
#include "tools/qovas-print/Disc_Label.h"

namespace {

// Both label benches depend on these codes: the core bench puts them into its block, and the
// filter bench checks that its job arrived at the same quality and inkset, so the two times
// compare like with like.
constexpr std::uint32_t kBest = 4, kSixInks = 3, kGlossy = 3;

std::string Tables() {
    return (brisquel::paths::InstalledDataFolder() / "clr1.ctb").string();
}

// Built on the first call and kept for the life of the process. Both label benches make that call
// before their timed loop, so building the label is not measured.
const Disc_Label& Label() {
    static const Disc_Label label = Make_Disc_Label(600);
    return label;
}

// The context must point to a uint64_t, which adds up the bytes. Returning the full length reports
// everything as taken; the core's output ends here without a system call.
uint32_t Discard(void* context, const uint8_t*, uint32_t length) {
    *static_cast<uint64_t*>(context) += length;
    return length;
}

// Photo and colour cartridges: six inks.
class SixInks : public brisquel::driver::RenderHooks {
public:
    void ReadCartridges(std::uint32_t* left, std::uint32_t* right) override {
        *left = 3;
        *right = 2;
    }
};

// Writes the label as a one-page compressed raster under a fixed name, replacing an earlier file.
// The caller removes it.
std::filesystem::path WriteLabelRaster() {
    const Disc_Label& label = Label();
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "bench_filter_label.ras";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
    cups_page_header2_t h{};
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsColorSpace = CUPS_CSPACE_RGB;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.HWResolution[0] = h.HWResolution[1] = 600;
    h.cupsWidth = h.cupsHeight = label.size;
    h.cupsBytesPerLine = label.size * 3;
    // Pixels to points: 72 points per inch at 600 pixels per inch. PageSize holds whole points,
    // hence the added half before the cast.
    h.cupsPageSize[0] = h.cupsPageSize[1] = static_cast<float>(label.size) * 72.0f / 600.0f;
    h.PageSize[0] = h.PageSize[1] = static_cast<unsigned>(h.cupsPageSize[0] + 0.5f);
    h.cupsMediaType = 3;  // glossy
    h.MediaPosition = 7;
    h.cupsInteger[4] = 1;  // the quality item decides: Best
    h.cupsInteger[5] = 0;
    h.cupsInteger[6] = 2;
    cupsRasterWriteHeader2(raster, &h);
    // One call carries the whole page, so the buffer must hold exactly cupsHeight rows of
    // cupsBytesPerLine bytes. The cast is needed because the CUPS function takes a non-const
    // pointer.
    cupsRasterWritePixels(raster, const_cast<unsigned char*>(label.rgb.data()),
                          static_cast<unsigned>(label.rgb.size()));
    // Closing the raster stream leaves the descriptor open, so it is closed separately afterwards.
    cupsRasterClose(raster);
    ::close(fd);
    return path;
}

void BM_FilterJobPath(benchmark::State& state) {
    const std::filesystem::path path = WriteLabelRaster();
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    SixInks hooks;
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        // Reading uses up the stream, so each iteration opens the file again and builds a new job.
        // Opening and closing therefore count in the measured time.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
        brisquel::driver::RenderJobSetup setup;
        setup.colorDataPath = Tables();
        setup.outputFd = sink;
        brisquel::driver::RenderJob job(setup, hooks);
        const auto result = brisquel::driver::RunRasterJob(raster, job, cancel, nullptr);
        cupsRasterClose(raster);
        ::close(fd);
        // The exit code alone is not enough: a job that ran with another quality or inkset would
        // be timed against different work in the core bench. Leaving by break still reaches the
        // clean-up below the loop.
        if (result.exitCode != 0 || job.pdev().block.Quality_Code != kBest ||
            job.pdev().block.Inkset_Code != kSixInks) {
            state.SkipWithError("the page could not be printed (colour tables missing?)");
            break;
        }
    }
    ::close(sink);
    std::filesystem::remove(path);
}

void BM_ImagingCoreAlone(benchmark::State& state) {
    const Disc_Label& label = Label();
    const std::string tables = Tables();
    uint64_t bytes = 0;
    for (auto _ : state) {
        // The block keeps plain pointers to the writer, the alignment values and the table path,
        // so all three must outlive IPCdestroy_printer.
        Output_Writer writer{&Discard, &bytes};
        uint8_t alignment[7] = {7, 7, 7, 7, 7, 7, 0};
        IPC_Block b{};
        b.Writer = &writer;
        b.Alignment_Values = alignment;
        b.Color_Data_Path = tables.c_str();
        b.Quality_Code = kBest;
        b.Paper_Size_Code = 29;
        b.Media_Type_Code = kGlossy;
        b.Media_Source_Code = 1;
        b.Inkset_Code = kSixInks;
        b.Right_Margin = label.size;
        b.Bottom_Margin = label.size;
        b.Core_Printer_Id = 1;
        bool ok = IPCcreate_printer(&b) && IPCcreate_job(&b);
        // No page has been started yet, so the result does not count towards ok.
        IPCend_page(&b);
        ok = ok && IPCstart_page(&b);
        for (uint32_t y = 0; ok && y < label.size; ++y) {
            const uint8_t* row = &label.rgb[size_t{y} * label.size * 3];
            bool blank = true;
            // Stops at the first byte that is not 255, so only a fully white row is read to its
            // end. Skipped rows leave no gap in the numbering, because each sent row carries its
            // own Y_Start_Pos: with rows 0 to 9 blank, the first call has 10.
            for (uint32_t i = 0; i < label.size * 3 && blank; ++i) blank = row[i] == 255;
            if (blank) continue;
            b.Image_Data = row;
            b.Height = 1;
            // Length counts pixels, while Padded_Row_Length counts bytes, three per pixel.
            b.Length = label.size;
            b.Padded_Row_Length = label.size * 3;
            b.Y_Start_Pos = y;
            ok = IPCsend_rgb_image(&b);
        }
        ok = ok && IPCend_page(&b) && IPCend_job(&b);
        // Runs after a failure too, since ok only short-circuits the calls before it.
        IPCdestroy_printer(&b);
        if (!ok) {
            state.SkipWithError("the page could not be printed (colour tables missing?)");
            break;
        }
    }
}

std::filesystem::path WriteWhitePages(unsigned pages) {
    // A page is 2800 * 3 * 60 = 504,000 bytes unpacked, so 40 pages make about 20 MB and 320 about
    // 161 MB. A job that held on to its pages would show that in the counters.
    constexpr unsigned kWidth = 2800, kHeight = 60;
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "bench_filter_white.ras";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
    cups_page_header2_t h{};
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsColorSpace = CUPS_CSPACE_RGB;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.HWResolution[0] = h.HWResolution[1] = 600;
    h.cupsWidth = kWidth;
    h.cupsHeight = kHeight;
    h.cupsBytesPerLine = kWidth * 3;
    h.cupsPageSize[0] = static_cast<float>(kWidth) * 72.0f / 600.0f;
    h.cupsPageSize[1] = static_cast<float>(kHeight) * 72.0f / 600.0f;
    h.PageSize[0] = static_cast<unsigned>(h.cupsPageSize[0] + 0.5f);
    // 60 rows are 7.2 points, which becomes 7 here, while cupsPageSize keeps the fraction.
    h.PageSize[1] = static_cast<unsigned>(h.cupsPageSize[1] + 0.5f);
    h.cupsMediaType = 1;
    h.MediaPosition = 7;
    h.cupsInteger[4] = 1;
    h.cupsInteger[5] = 1;
    h.cupsInteger[6] = 2;
    std::vector<unsigned char> white(h.cupsBytesPerLine, 0xFF);
    for (unsigned p = 0; p < pages; ++p) {
        cupsRasterWriteHeader2(raster, &h);
        // Each page must get exactly cupsHeight rows before the next header is written, or the
        // reader would take header bytes for pixels.
        for (unsigned y = 0; y < kHeight; ++y)
            cupsRasterWritePixels(raster, white.data(), h.cupsBytesPerLine);
    }
    cupsRasterClose(raster);
    ::close(fd);
    return path;
}

void BM_RenderAheadMemory(benchmark::State& state) {
    const unsigned pages = static_cast<unsigned>(state.range(0));
    const std::filesystem::path path = WriteWhitePages(pages);
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    brisquel::test::RenderAheadPeaks peaks;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
        brisquel::driver::RenderJobSetup setup;
        setup.colorDataPath = Tables();
        setup.outputFd = sink;
        peaks = brisquel::test::RunWatchedAhead(raster, pages, setup);
        cupsRasterClose(raster);
        ::close(fd);
        // The page count is checked as well, because a job that ended early would report peaks
        // that are too low.
        if (peaks.result.exitCode != 0 || peaks.result.pages != pages) {
            state.SkipWithError("the job could not be printed (colour tables missing?)");
            break;
        }
    }
    state.counters["heap_MiB"] = static_cast<double>(peaks.heap) / (1 << 20);
    state.counters["kept_MiB"] = static_cast<double>(peaks.kept) / (1 << 20);
    ::close(sink);
    std::filesystem::remove(path);
}

}  // namespace

// Eight times the pages: memory that grew with each page would stand out between the two runs.
// Benchmarks run in the order they are registered, so this one comes before Label() has put its
// lasting page on the heap.
BENCHMARK(BM_RenderAheadMemory)->Arg(40)->Arg(320)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImagingCoreAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FilterJobPath)->Unit(benchmark::kMillisecond)->Iterations(3);
