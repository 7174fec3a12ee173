/*
 * Tells whether a raster page header can go on to the printer, and gives the reason when it
 * cannot. The tests run from the pixel format through resolution and sizes, and the first that
 * fails sets the text. Later tests rely on earlier ones: the sizes are bounded before they are
 * turned into pixels and compared with the raster.
 */
#include "driver/plugins/render/PageHeaderCheck.h"

#include <algorithm>
#include <cmath>

namespace brisquel::driver {

namespace {

// Returns false so that a test can return the call itself; with a null `error` the reason is
// dropped.
bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Pixels of a length in points at a resolution, rounded up: a page of 340.16 points is 2835
// pixels at 600 dpi, and the rasteriser may round either way.
unsigned Pixels(float points, unsigned dpi) {
    return static_cast<unsigned>(std::ceil(static_cast<double>(points) * dpi / 72.0));
}

}  // namespace

bool CheckPageHeader(const cups_page_header2_t& h, std::string* error) {
    if (h.cupsBitsPerColor != 8) return Fail(error, "The page is not 8 bits per colour.");
    if (h.cupsColorSpace != CUPS_CSPACE_RGB || h.cupsColorOrder != CUPS_ORDER_CHUNKED ||
        h.cupsBitsPerPixel != 24)
        return Fail(error, "The page is not chunked RGB.");
    const unsigned dpi = h.HWResolution[0];
    if ((dpi != 300 && dpi != 600) || h.HWResolution[1] != dpi)
        return Fail(error, "The page resolution is not 300 or 600 dpi.");
    if (h.cupsWidth == 0 || h.cupsHeight == 0) return Fail(error, "The page is empty.");
    if (h.cupsHeight > kMaxPageRows) return Fail(error, "The page is too long.");
    if (h.cupsWidth > kMaxPageRows) return Fail(error, "The page is too wide.");
    if (h.cupsBytesPerLine / 3 < h.cupsWidth || h.cupsBytesPerLine != h.cupsWidth * 3)
        return Fail(error, "The page's bytes per line do not match its width.");
    // Written as not greater than zero, so a NaN size is refused too.
    if (!(h.cupsPageSize[0] > 0) || !(h.cupsPageSize[1] > 0) || h.PageSize[0] == 0 || h.PageSize[1] == 0)
        return Fail(error, "The page has no page size.");
    // 13200 rows * 72 / 600 gives 1584 points, which also keeps the pixel counts below within an
    // unsigned.
    constexpr float kMaxPoints = kMaxPageRows * 72.0f / 600.0f;
    if (h.cupsPageSize[0] > kMaxPoints || h.cupsPageSize[1] > kMaxPoints || h.PageSize[0] > kMaxPoints ||
        h.PageSize[1] > kMaxPoints)
        return Fail(error, "The page size is larger than the printer takes.");
    const float widthPoints = std::max(h.cupsPageSize[0], static_cast<float>(h.PageSize[0]));
    const float heightPoints = std::max(h.cupsPageSize[1], static_cast<float>(h.PageSize[1]));
    // One pixel of slack: 340.16 points at 600 dpi allows a width of 2836 and refuses 2837.
    if (h.cupsWidth > Pixels(widthPoints, dpi) + 1 || h.cupsHeight > Pixels(heightPoints, dpi) + 1)
        return Fail(error, "The page is larger than its page size.");
    return true;
}

}  // namespace brisquel::driver
