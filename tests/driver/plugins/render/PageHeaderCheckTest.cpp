/*
 * Feeds CheckPageHeader raster page headers and looks at both its verdict and the error text it
 * leaves. Two good headers, at 600 and 300 dpi, must pass. Then a table of edits is applied, one
 * entry at a time, to a fresh copy of the 600 dpi page, and the result must be refused with a
 * message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "driver/plugins/render/PageHeaderCheck.h"

namespace brisquel::driver {
namespace {

// A 120 mm disc page at 600 dpi as the rasteriser writes it.
cups_page_header2_t DiscPage() {
    cups_page_header2_t h{};
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsColorSpace = CUPS_CSPACE_RGB;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.HWResolution[0] = h.HWResolution[1] = 600;
    h.PageSize[0] = h.PageSize[1] = 340;
    h.cupsPageSize[0] = h.cupsPageSize[1] = 340.16f;
    // 340.16 points / 72 * 600 dpi is about 2834.7, so the page is 2835 pixels a side.
    h.cupsWidth = h.cupsHeight = 2835;
    h.cupsBytesPerLine = 2835 * 3;
    return h;
}

TEST(PageHeaderCheck, TakesTheDevicesPagesAndRefusesTheRest) {
    std::string error;
    EXPECT_TRUE(CheckPageHeader(DiscPage(), &error)) << error;
    cups_page_header2_t low = DiscPage();
    low.HWResolution[0] = low.HWResolution[1] = 300;
    low.cupsWidth = low.cupsHeight = 1418;
    low.cupsBytesPerLine = 1418 * 3;
    EXPECT_TRUE(CheckPageHeader(low, &error)) << error;

    const std::pair<const char*, std::function<void(cups_page_header2_t&)>> bad[] = {
        {"16 bits", [](auto& h) { h.cupsBitsPerColor = 16; }},
        {"grey", [](auto& h) { h.cupsColorSpace = CUPS_CSPACE_K; }},
        {"banded", [](auto& h) { h.cupsColorOrder = CUPS_ORDER_BANDED; }},
        {"32 bits per pixel", [](auto& h) { h.cupsBitsPerPixel = 32; }},
        {"1200 dpi", [](auto& h) { h.HWResolution[0] = h.HWResolution[1] = 1200; }},
        {"uneven dpi", [](auto& h) { h.HWResolution[1] = 300; }},
        {"no width", [](auto& h) { h.cupsWidth = 0; }},
        {"no height", [](auto& h) { h.cupsHeight = 0; }},
        {"huge height", [](auto& h) { h.cupsHeight = 0xFFFFFFFF; }},
        {"short lines", [](auto& h) { h.cupsBytesPerLine = 2835 * 3 - 1; }},
        {"wrapping lines",
         [](auto& h) {
             // 0x55555556 pixels of 3 bytes make 0x100000002, which wraps to 2 in 32 bits, so a
             // 32-bit product would agree with this line length.
             h.cupsWidth = 0x55555556;
             h.cupsBytesPerLine = 2;
         }},
        {"wider than the page",
         [](auto& h) {
             // 9000 is 3000 * 3, so the line length fits the width and only the page size is
             // exceeded.
             h.cupsWidth = 3000;
             h.cupsBytesPerLine = 9000;
         }},
        {"longer than the page", [](auto& h) { h.cupsHeight = 3000; }},
        {"no page size",
         [](auto& h) {
             // The size is held both as whole points and as a float, so both are cleared to leave
             // no width to fall back on.
             h.PageSize[0] = 0;
             h.cupsPageSize[0] = 0;
         }},
        {"huge page size", [](auto& h) { h.PageSize[1] = 0xFFFFFFFF; }},
        {"infinite page size", [](auto& h) { h.cupsPageSize[0] = std::numeric_limits<float>::infinity(); }},
        {"not a number", [](auto& h) { h.cupsPageSize[1] = std::numeric_limits<float>::quiet_NaN(); }},
    };
    for (const auto& [name, change] : bad) {
        cups_page_header2_t h = DiscPage();
        change(h);
        // A message left by the entry before would otherwise pass for this one's.
        error.clear();
        EXPECT_FALSE(CheckPageHeader(h, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

}  // namespace
}  // namespace brisquel::driver
