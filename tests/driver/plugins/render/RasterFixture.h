#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

// Raster jobs written with libcups, as a rasteriser or the designer writes them.
namespace brisquel::driver::test {

struct RasterPage {
    unsigned width = 600, height = 60, dpi = 600;
    std::uint32_t paperMode = 0, mediaType = 1, mediaPosition = 7;
    // The colour of a pixel; white when unset.
    std::function<std::array<std::uint8_t, 3>(unsigned x, unsigned y)> pixel;
};

cups_page_header2_t HeaderOf(const RasterPage& page);
void WriteRaster(const std::filesystem::path& path, const std::vector<RasterPage>& pages);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

}  // namespace brisquel::driver::test
