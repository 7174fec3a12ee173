// A synthetic disc label through the imaging core's exports and the command formatter into a
// counting sink, for every print quality and the three colour ink sets on plain and glossy
// media. Each configuration reports its stream's digest and the peak memory of its run.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "common/Paths.h"
#include "driver/core/IPC_Block.h"
#include "tools/qovas-print/Disc_Label.h"

namespace {

// Counts the stream and keeps its CRC-32, so that runs before and after a change to the
// kernels can be checked for identical output.
struct Counting_Sink {
    uint64_t bytes = 0;
    uLong digest = crc32(0L, Z_NULL, 0);
};

uint32_t Count(void* context, const uint8_t* data, uint32_t length) {
    auto* sink = static_cast<Counting_Sink*>(context);
    sink->bytes += length;
    sink->digest = crc32(sink->digest, data, length);
    return length;
}

struct Page_Result {
    bool ok = false;
    uint64_t bytes = 0;
    uint32_t digest = 0;
    uint32_t inputRows = 0;
};

constexpr uint32_t kPlain = 1, kGlossy = 3;

Page_Result Print_Page(const Disc_Label& label, uint32_t quality, uint32_t inkset, uint32_t media,
                       const std::string& tables) {
    Counting_Sink sink;
    Output_Writer writer{&Count, &sink};
    uint8_t alignment[7] = {7, 7, 7, 7, 7, 7, 0};
    IPC_Block b{};
    b.Writer = &writer;
    b.Alignment_Values = alignment;
    b.Color_Data_Path = tables.c_str();
    b.Quality_Code = quality;
    b.Paper_Size_Code = 29;
    b.Media_Type_Code = media;
    b.Inkset_Code = inkset;
    b.Algorithm_Code = quality == 1 ? 2 : 0;
    b.Right_Margin = label.size;
    b.Bottom_Margin = label.size;
    b.Core_Printer_Id = 1;
    Page_Result result;
    if (!IPCcreate_printer(&b) || !IPCcreate_job(&b)) return result;
    IPCend_page(&b);
    if (!IPCstart_page(&b)) return result;
    for (uint32_t y = 0; y < label.size; ++y) {
        const uint8_t* row = &label.rgb[size_t{y} * label.size * 3];
        bool blank = true;
        for (uint32_t i = 0; i < label.size * 3 && blank; ++i) blank = row[i] == 255;
        if (blank) continue;
        b.Image_Data = row;
        b.Height = 1;
        b.Length = label.size;
        b.Padded_Row_Length = label.size * 3;
        b.Y_Start_Pos = y;
        if (!IPCsend_rgb_image(&b)) return result;
        ++result.inputRows;
    }
    result.ok = IPCend_page(&b) && IPCend_job(&b);
    IPCdestroy_printer(&b);
    result.bytes = sink.bytes;
    result.digest = static_cast<uint32_t>(sink.digest);
    return result;
}

// Output pixels the halftoning steps through per input row, per plane, and the planes:
// glossy media with colour inks use the glossy resolutions.
struct Mode_Geometry {
    uint32_t inputDpi, outputDpi, outputRowsPerInputRow, planes;
};

Mode_Geometry Geometry(uint32_t quality, uint32_t inkset, uint32_t media) {
    const uint32_t planes = inkset == 1 ? 3 : inkset == 2 ? 4 : 6;
    if (media == kGlossy) {
        switch (quality) {
            case 1:
                return {300, 600, 2, planes};
            case 2:
                return {600, 1200, 2, planes};
            case 3:
                return {600, 2400, 2, planes};
            default:
                return {600, 4800, 2, planes};
        }
    }
    switch (quality) {
        case 1:
            return {300, 300, 1, planes};
        case 2:
            return {600, 600, 1, planes};
        case 3:
            return {600, 1200, 2, planes};
        default:
            return {600, 2400, 2, planes};
    }
}

// The peak resident memory since the last reset, in KiB. Free heap goes back to the system
// first and writing 5 to clear_refs starts a new peak, so each configuration reports its
// own; where the kernel refuses, the process's peak so far stands in.
bool Reset_Peak_Memory() {
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    return static_cast<bool>(clear << "5" << std::flush);
}

long Peak_Memory_KiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_DiscLabel(benchmark::State& state) {
    const uint32_t quality = static_cast<uint32_t>(state.range(0));
    const uint32_t inkset = static_cast<uint32_t>(state.range(1));
    const uint32_t media = static_cast<uint32_t>(state.range(2));
    const Mode_Geometry g = Geometry(quality, inkset, media);
    const bool ownPeak = Reset_Peak_Memory();
    const Disc_Label label = Make_Disc_Label(g.inputDpi);
    const std::string tables = (brisquel::paths::InstalledDataFolder() / "clr1.ctb").string();
    Page_Result last;
    for (auto _ : state) {
        last = Print_Page(label, quality, inkset, media, tables);
        if (!last.ok) {
            state.SkipWithError("the page could not be printed (colour tables missing?)");
            return;
        }
    }
    // The line is 8 inches wide whatever the picture: every output row steps through it all.
    const double outputRows = double(last.inputRows) * g.outputRowsPerInputRow;
    const double steps = outputRows * g.outputDpi * 8.0 * g.planes;
    state.counters["input_rows/s"] =
        benchmark::Counter(last.inputRows, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["output_rows/s"] =
        benchmark::Counter(outputRows, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["plane_steps/s"] =
        benchmark::Counter(steps, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["stream_bytes"] = double(last.bytes);
    // The label picture and the page's whole run, this configuration alone where the kernel
    // lets the peak be reset.
    state.counters[ownPeak ? "peak_rss_MiB" : "process_peak_rss_MiB"] = Peak_Memory_KiB() / 1024.0;
    static const char* kQualities[] = {"", "Draft", "Normal", "Presentation", "Best"};
    static const char* kInks[] = {"", "CMY", "CMYK", "CMYKcm"};
    char digest[16];
    std::snprintf(digest, sizeof digest, "%08x", last.digest);
    state.SetLabel(std::string(kQualities[quality]) + (media == kGlossy ? " glossy " : " plain ") +
                   kInks[inkset] + " " + std::to_string(g.outputDpi) + "x" +
                   std::to_string(g.inputDpi * g.outputRowsPerInputRow) + ", " + std::to_string(last.bytes) +
                   " bytes, stream digest " + digest);
}

// The first list varies fastest: each run of four is one medium and ink set from Draft to
// Best, where time should rise with the resolution.
BENCHMARK(BM_DiscLabel)
    ->ArgNames({"quality", "inks", "media"})
    ->ArgsProduct({{1, 2, 3, 4}, {1, 2, 3}, {kPlain, kGlossy}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
