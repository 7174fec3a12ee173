/*
 * Drives the imaging core through one job of one page, feeding it the picture row by row, while
 * the core hands its command stream back through the Write callback. The job block carries the
 * settings and the current row between the calls, and the Sink collects the byte count and any
 * write failure.
 */
#include "tools/qovas-print/Export_Driver.h"

#include <algorithm>

#include "driver/core/IPC_Block.h"

namespace {

struct Sink {
    std::FILE* file;
    uint64_t bytes = 0;
    bool failed = false;
};

// Returns 0 on a short write; the flag in the sink stays set, so Print_Picture still reports the
// loss if the exports carry on.
uint32_t Write(void* context, const uint8_t* bytes, uint32_t length) {
    auto* sink = static_cast<Sink*>(context);
    if (std::fwrite(bytes, 1, length, sink->file) != length) {
        sink->failed = true;
        return 0;
    }
    sink->bytes += length;
    return length;
}

bool Blank(const uint8_t* row, uint32_t pixels) {
    return std::all_of(row, row + 3 * size_t{pixels}, [](uint8_t v) { return v == 255; });
}

}  // namespace

bool Print_Picture(const Rgb_Picture& picture, const Print_Settings& settings, std::FILE* out,
                   Print_Result* result, std::string* error) {
    Sink sink{out};
    Output_Writer writer{&Write, &sink};
    uint8_t alignment[7] = {7, 7, 7, 7, 7, 7, 0};
    IPC_Block block{};
    block.Writer = &writer;
    block.Alignment_Values = alignment;
    block.Color_Data_Path = settings.tables.c_str();
    block.Quality_Code = settings.quality;
    block.Paper_Size_Code = 29;
    block.Media_Type_Code = settings.media;
    block.Media_Source_Code = 1;
    block.Inkset_Code = settings.inkset;
    block.Color_Format_Code = 0;
    block.Algorithm_Code = settings.quality == 1 ? 2 : 0;
    block.Right_Margin = picture.width;
    block.Bottom_Margin = picture.height;
    block.Document_Type_Code = 0;
    block.Core_Printer_Id = 1;

    // Every export that fails leaves through here, so the printer is destroyed even after a failed
    // create.
    auto fail = [&](const char* what) {
        if (error) *error = what;
        IPCdestroy_printer(&block);
        return false;
    };
    if (!IPCcreate_printer(&block)) return fail("the colour tables could not be loaded");
    if (!IPCcreate_job(&block)) return fail("the job could not be started");
    IPCend_page(&block);  // the plug-in ends the previous page first: nothing is open yet
    if (!IPCstart_page(&block)) return fail("the page could not be started");
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t* row = picture.rgb.data() + size_t{y} * picture.width * 3;
        // A white row is not sent; Y_Start_Pos gives the next row its true place, so the gap stays
        // on the page.
        if (Blank(row, picture.width)) continue;
        block.Image_Data = row;
        block.Height = 1;
        block.Length = picture.width;
        block.Padded_Row_Length = picture.width * 3;
        block.X_Start_Pos = 0;
        block.Y_Start_Pos = y;
        if (!IPCsend_rgb_image(&block)) return fail("a row could not be printed");
    }
    if (!IPCend_page(&block)) return fail("the page could not be ended");
    if (!IPCend_job(&block)) return fail("the job could not be ended");
    IPCdestroy_printer(&block);
    // Checked after the destroy call, so that a failed write during the closing calls counts too.
    if (sink.failed) {
        if (error) *error = "the output could not be written";
        return false;
    }
    if (result) {
        result->streamBytes = sink.bytes;
        std::copy(std::begin(block.Ink_Usage), std::end(block.Ink_Usage), result->inkUsage);
    }
    return true;
}
