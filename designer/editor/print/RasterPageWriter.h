#pragma once

#include <sys/types.h>

#include <cups/raster.h>

#include <filesystem>
#include <map>
#include <string>

#include <QImage>

namespace brisquel::designer {

// Writes pages as a compressed CUPS raster stream (8-bit RGB, chunked) through a write
// function, as cupsRasterOpenIO takes it. Each page gets a copy of the base header with its
// own size and resolution, so the settings the queue's PPD put into the header (the
// cupsInteger fields the filter reads) travel with every page.
class RasterPageWriter {
public:
    RasterPageWriter(cups_raster_iocb_t write, void* context, const cups_page_header2_t& base);
    ~RasterPageWriter();
    RasterPageWriter(const RasterPageWriter&) = delete;
    RasterPageWriter& operator=(const RasterPageWriter&) = delete;

    bool WritePage(const QImage& page, double dpiX, double dpiY, std::string* error);

private:
    cups_raster_t* raster_ = nullptr;
    cups_page_header2_t base_;
};

// The header of one page: `base` (the queue's settings) with the page's size in pixels at its
// resolution, 8-bit RGB, chunked, one copy.
cups_page_header2_t RasterPageHeader(const cups_page_header2_t& base, unsigned width, unsigned height,
                                     double dpiX, double dpiY);

// A header with only the neutral settings (no PPD).
cups_page_header2_t PlainRasterHeader();

// The header a PPD gives with its defaults and `options` marked: the driver settings its
// setpagedevice code puts into the header (cupsInteger fields among them). The plain header
// when the PPD cannot be read.
cups_page_header2_t RasterHeaderFromPpd(const std::filesystem::path& ppdPath,
                                        const std::map<std::string, std::string>& options);

}  // namespace brisquel::designer
