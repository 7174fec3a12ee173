/*
 * Turns RasterPage descriptions into CUPS raster files for tests and reads files back as bytes.
 * HeaderOf derives a whole page header from the pixel size and resolution, and WriteRaster writes
 * that header and then the page's rows, top to bottom, for one page after another. A file that
 * cannot be created throws.
 */
#include "tests/driver/plugins/render/RasterFixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace brisquel::driver::test {

cups_page_header2_t HeaderOf(const RasterPage& page) {
    cups_page_header2_t h{};
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsColorSpace = CUPS_CSPACE_RGB;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.HWResolution[0] = h.HWResolution[1] = page.dpi;
    h.cupsWidth = page.width;
    h.cupsHeight = page.height;
    h.cupsBytesPerLine = page.width * 3;
    // Pixels become points at 72 to the inch, so dpi must not be 0: 600 pixels at 600 dpi are 72
    // points.
    h.cupsPageSize[0] = static_cast<float>(page.width) * 72.0f / static_cast<float>(page.dpi);
    h.cupsPageSize[1] = static_cast<float>(page.height) * 72.0f / static_cast<float>(page.dpi);
    // Adding 0.5 rounds to the nearest whole point: 60 rows at 600 dpi are 7.2 points, stored as
    // 7.
    h.PageSize[0] = static_cast<unsigned>(h.cupsPageSize[0] + 0.5f);
    h.PageSize[1] = static_cast<unsigned>(h.cupsPageSize[1] + 0.5f);
    h.cupsMediaType = page.mediaType;
    h.MediaPosition = page.mediaPosition;
    h.NumCopies = 1;
    h.cupsInteger[1] = page.paperMode;
    h.cupsInteger[4] = 1;  // the quality item decides: Normal
    h.cupsInteger[5] = 1;
    h.cupsInteger[6] = 2;
    return h;
}

void WriteRaster(const std::filesystem::path& path, const std::vector<RasterPage>& pages) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write the raster");
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
    for (const RasterPage& page : pages) {
        cups_page_header2_t h = HeaderOf(page);
        cupsRasterWriteHeader2(raster, &h);
        // One row buffer serves the whole page; the loop overwrites all its pixels, so nothing of
        // the row above remains.
        std::vector<std::uint8_t> row(h.cupsBytesPerLine);
        for (unsigned y = 0; y < page.height; ++y) {
            for (unsigned x = 0; x < page.width; ++x) {
                const std::array<std::uint8_t, 3> rgb =
                    page.pixel ? page.pixel(x, y) : std::array<std::uint8_t, 3>{255, 255, 255};
                std::copy(rgb.begin(), rgb.end(), row.begin() + 3 * x);
            }
            cupsRasterWritePixels(raster, row.data(), h.cupsBytesPerLine);
        }
    }
    // Closing the raster does not close the descriptor, so that is done separately afterwards.
    cupsRasterClose(raster);
    ::close(fd);
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, not an error.
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace brisquel::driver::test
