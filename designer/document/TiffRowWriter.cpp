#include "designer/document/TiffRowWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tiffio.h>

namespace brisquel::designer {
namespace {

// Rows in a strip: about 4 MiB of uncompressed rows, as the encoder makes them.
std::uint32_t StripRows(TIFF* tiff) {
    const std::int64_t rowBytes = std::max<std::int64_t>(1, TIFFScanlineSize64(tiff));
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(4 * 1024 * 1024 / rowBytes, 1, std::numeric_limits<int>::max()));
}

// The compressed bytes waiting to be written: the library would hold a whole strip's.
constexpr tmsize_t kWriteBufferBytes = 64 * 1024;

}  // namespace

struct TiffRowWriter::Tiff {
    TIFF* file = nullptr;
    ~Tiff() {
        if (file != nullptr) TIFFClose(file);
    }
};

TiffRowWriter::TiffRowWriter(const std::string& fileName, int width, int height, int dotsPerMeter, bool lzw)
    : PageRowWriter(width, height), tiff_(std::make_unique<Tiff>()) {
    if (width <= 0 || height <= 0) return;
    tiff_->file = TIFFOpen(fileName.c_str(), "w");
    TIFF* t = tiff_->file;
    if (t == nullptr) return;
    const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
    // A whole number of dots per centimetre is stated so; any other resolution in whole dots
    // per inch.
    const bool perCm = dotsPerMeter % 100 == 0;
    const float resolution = perCm ? static_cast<float>(dotsPerMeter / 100.0)
                                   : static_cast<float>(std::lround(dotsPerMeter * 0.0254));
    const bool set = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
                     TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
                     TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                     TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, perCm ? RESUNIT_CENTIMETER : RESUNIT_INCH) &&
                     TIFFSetField(t, TIFFTAG_XRESOLUTION, resolution) &&
                     TIFFSetField(t, TIFFTAG_YRESOLUTION, resolution) &&
                     TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
                     TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
                     TIFFSetField(t, TIFFTAG_COMPRESSION, lzw ? COMPRESSION_LZW : COMPRESSION_NONE) &&
                     TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4) &&
                     TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) &&
                     TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &alpha) &&
                     TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, StripRows(t)) &&
                     TIFFWriteBufferSetup(t, nullptr, kWriteBufferBytes) == 1;
    if (set) Opened();
}

TiffRowWriter::~TiffRowWriter() = default;

bool TiffRowWriter::PutRow(const std::uint8_t* rgba, int y) {
    // The library takes the row as writable memory but only reads it.
    return TIFFWriteScanline(tiff_->file, const_cast<std::uint8_t*>(rgba), static_cast<std::uint32_t>(y)) ==
           1;
}

bool TiffRowWriter::End() {
    // Writes the last strip and the directory.
    const bool flushed = TIFFFlush(tiff_->file) == 1;
    TIFFClose(tiff_->file);
    tiff_->file = nullptr;
    return flushed;
}

}  // namespace brisquel::designer
