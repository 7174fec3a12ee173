/*
 * Builds CUPS raster headers and writes pages under them. A base header comes from a PPD or,
 * failing that, from the plain settings; RasterPageHeader then copies it for each page and
 * overwrites the size, resolution and pixel format. RasterPageWriter keeps the base and an open
 * raster stream, and sends the header followed by the rows from top to bottom.
 */
#include "designer/editor/print/RasterPageWriter.h"

#include <cups/ppd.h>

#include <cmath>
#include <cstring>

namespace brisquel::designer {

cups_page_header2_t PlainRasterHeader() {
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    // The zeroed buffer and the length one short of the field keep the string terminated.
    std::strncpy(header.MediaClass, "PwgRaster", sizeof header.MediaClass - 1);
    header.NumCopies = 1;
    return header;
}

// The PPD calls are libcups' one way to fill a raster header from a PPD and options, which is
// what the filter reads; libcups marks them deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

cups_page_header2_t RasterHeaderFromPpd(const std::filesystem::path& ppdPath,
                                        const std::map<std::string, std::string>& options) {
    cups_page_header2_t header = PlainRasterHeader();
    ppd_file_t* ppd = ppdOpenFile(ppdPath.c_str());
    if (ppd == nullptr) return header;
    // Defaults are marked first, so that the given options override them.
    ppdMarkDefaults(ppd);
    cups_option_t* list = nullptr;
    int count = 0;
    for (const auto& [name, value] : options)
        count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
    cupsMarkOptions(ppd, count, list);
    cups_page_header2_t interpreted;
    // Interpreting into a separate header means a failure leaves the plain one intact.
    if (cupsRasterInterpretPPD(&interpreted, ppd, count, list, nullptr) == 0) header = interpreted;
    cupsFreeOptions(count, list);
    ppdClose(ppd);
    return header;
}

#pragma GCC diagnostic pop

cups_page_header2_t RasterPageHeader(const cups_page_header2_t& base, unsigned width, unsigned height,
                                     double dpiX, double dpiY) {
    cups_page_header2_t h = base;
    h.HWResolution[0] = static_cast<unsigned>(std::lround(dpiX));
    h.HWResolution[1] = static_cast<unsigned>(std::lround(dpiY));
    h.cupsWidth = width;
    h.cupsHeight = height;
    // Pixels become points of 1/72 inch: 1001 pixels at 600 dpi are 120.12 points, rounded to 120
    // here, while cupsPageSize below keeps the fraction.
    h.PageSize[0] = static_cast<unsigned>(std::lround(width * 72.0 / dpiX));
    h.PageSize[1] = static_cast<unsigned>(std::lround(height * 72.0 / dpiY));
    h.cupsPageSize[0] = static_cast<float>(width * 72.0 / dpiX);
    h.cupsPageSize[1] = static_cast<float>(height * 72.0 / dpiY);
    // Only the right and top edges are set; the left and bottom ones stay as the base has them.
    h.ImagingBoundingBox[2] = h.PageSize[0];
    h.ImagingBoundingBox[3] = h.PageSize[1];
    h.cupsImagingBBox[2] = h.cupsPageSize[0];
    h.cupsImagingBBox[3] = h.cupsPageSize[1];
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    // Three bytes per pixel without row padding; WritePage sends exactly this many bytes per row.
    h.cupsBytesPerLine = h.cupsWidth * 3;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = CUPS_CSPACE_RGB;
    h.cupsNumColors = 3;
    h.NumCopies = 1;
    h.Orientation = CUPS_ORIENT_0;
    return h;
}

RasterPageWriter::RasterPageWriter(cups_raster_iocb_t write, void* context, const cups_page_header2_t& base)
    : raster_(cupsRasterOpenIO(write, context, CUPS_RASTER_WRITE_COMPRESSED)), base_(base) {}

RasterPageWriter::~RasterPageWriter() {
    // cupsRasterClose frees the stream only; the write function's context stays with the caller.
    if (raster_ != nullptr) cupsRasterClose(raster_);
}

bool RasterPageWriter::WritePage(const QImage& page, double dpiX, double dpiY, std::string* error) {
    auto fail = [&](const char* reason) {
        if (error != nullptr) *error = reason;
        return false;
    };
    // cupsRasterOpenIO in the constructor returns null on failure, which is reported here because
    // a constructor has no error result.
    if (raster_ == nullptr) return fail("the raster stream could not be opened");
    const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) return fail("the page could not be converted");
    cups_page_header2_t h = RasterPageHeader(base_, static_cast<unsigned>(rgb.width()),
                                             static_cast<unsigned>(rgb.height()), dpiX, dpiY);
    if (!cupsRasterWriteHeader2(raster_, &h)) return fail("the page header could not be written");
    for (int y = 0; y < rgb.height(); ++y) {
        // cupsRasterWritePixels takes a non-const buffer but only reads it.
        auto* line = const_cast<unsigned char*>(rgb.constScanLine(y));
        // A short count means the write function failed; the rows already sent stay in the stream.
        if (cupsRasterWritePixels(raster_, line, h.cupsBytesPerLine) != h.cupsBytesPerLine)
            return fail("the page could not be written to the job");
    }
    return true;
}

}  // namespace brisquel::designer
