/*
 * Writes an RGBA PNG through libpng, row by row, to a C file. The constructor opens the file and
 * writes the header, PutRow adds a row, and End writes the closing chunk and closes the file.
 * Calls that can raise a libpng error run inside Guarded, which turns the error into false.
 */
#include "designer/document/PngRowWriter.h"

#include <csetjmp>

#include <png.h>

namespace brisquel::designer {
namespace {

// The zlib level the picture encoder writes PNG at.
constexpr int kFastestLevel = 1;

// libpng reports errors by longjmp to the last setjmp: each call through it is made here,
// with nothing on the way that has a destructor to skip.
template <class Call>
bool Guarded(png_structp png, Call call) {
    // setjmp returns 0 when first called and a nonzero value when libpng jumps back, in which case
    // the rest of the call is abandoned.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    call();
    return true;
}

}  // namespace

struct PngRowWriter::Png {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Runs on early exits from the constructor too, when info, or png as well, may still be null.
    ~Png() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

PngRowWriter::PngRowWriter(const std::string& fileName, int width, int height, int dotsPerMeter)
    : PageRowWriter(width, height), file_(nullptr, &std::fclose) {
    // Returning before Opened() leaves Ok() false, which is how the constructor reports failure.
    if (width <= 0 || height <= 0) return;
    file_.reset(std::fopen(fileName.c_str(), "wb"));
    if (file_ == nullptr) return;
    png_ = std::make_unique<Png>();
    png_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_->png == nullptr) return;
    png_->info = png_create_info_struct(png_->png);
    if (png_->info == nullptr) return;
    png_structp png = png_->png;
    png_infop info = png_->info;
    std::FILE* file = file_.get();
    const bool started = Guarded(png, [&] {
        png_init_io(png, file);
        png_set_compression_level(png, kFastestLevel);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // Without a positive resolution the pHYs chunk is left out, and the file states no
        // physical size.
        if (dotsPerMeter > 0)
            png_set_pHYs(png, info, static_cast<png_uint_32>(dotsPerMeter),
                         static_cast<png_uint_32>(dotsPerMeter), PNG_RESOLUTION_METER);
        png_write_info(png, info);
    });
    if (started) Opened();
}

PngRowWriter::~PngRowWriter() = default;

// The row number is not needed: libpng takes rows in order from the top.
bool PngRowWriter::PutRow(const std::uint8_t* rgba, int) {
    png_structp png = png_->png;
    return Guarded(png, [&] { png_write_row(png, rgba); });
}

bool PngRowWriter::End() {
    png_structp png = png_->png;
    png_infop info = png_->info;
    bool ok = Guarded(png, [&] { png_write_end(png, info); });
    // Released first, so that the unique_ptr does not close the file a second time. fclose flushes
    // the last buffered bytes, so its failure, on a full disk for instance, makes the file
    // incomplete.
    std::FILE* file = file_.release();
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

}  // namespace brisquel::designer
