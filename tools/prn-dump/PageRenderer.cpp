#include "tools/prn-dump/PageRenderer.h"

#include <algorithm>
#include <cmath>

namespace {
// Ink colours of the decoded planes: cyan, magenta, yellow, black, then the photo inks.
constexpr uint8_t kInk[7][3] = {{0, 174, 239},   {236, 0, 140},   {255, 242, 0},  {0, 0, 0},
                                {128, 214, 247}, {245, 128, 197}, {110, 110, 110}};

unsigned HorizontalResolution(unsigned modeCode) {
    switch (modeCode) {
        case 0:
            return 300;
        case 1:
            return 600;
        case 4:
            return 2400;
        case 9:
            return 4800;
        default:
            return 1200;
    }
}

// Picture pixel of a dot index counted from the picture's first dot.
size_t Scaled(int64_t index, unsigned dpi, unsigned resolution) {
    return static_cast<size_t>(index * dpi / resolution);
}
}  // namespace

RenderedPage RenderPage(const brisquel::sim::printer::PrintedPage& page, unsigned dpi) {
    const unsigned hres = HorizontalResolution(page.modeCode);
    const unsigned rowRes = page.modeCode <= 1 ? 600 : 1200;
    // The picture starts at the page's first row and column, or earlier when dots land there.
    const auto bounds = page.dots.Bounds();
    const int64_t top = std::min(0, bounds.firstRow), left = std::min(0, bounds.firstColumn);
    RenderedPage out;
    out.width = static_cast<unsigned>(Scaled(int64_t{bounds.lastColumn} - left, dpi, hres)) + 1;
    out.height = static_cast<unsigned>(Scaled(int64_t{bounds.lastRow} - top, dpi, rowRes)) + 1;
    const size_t pixels = size_t{out.width} * out.height;
    std::vector<float> coverage(pixels * 7, 0.0f);
    // Area of one drop in picture pixels. A full drop fills a cell of the nozzle pitch (1/600
    // inch square), or the wider cell of the 300-dpi draft mode. The 1200-row modes and the
    // colour planes of 2-bit pages print small drops of half that area (a 2-bit level is one
    // or two of them); the 2400- and 4800-dpi columns are finer positions of the same drops.
    const float cell600 = float(dpi) * dpi / (600.0f * 600.0f);
    const float fullDrop = float(dpi) * dpi / (float(std::min(hres, 600u)) * 600.0f);
    const bool twoBit = page.rasterType == 13 || page.rasterType == 14 || page.rasterType == 20;
    float planeDot[7];
    for (int p = 0; p < 7; ++p) planeDot[p] = rowRes > 600 || (twoBit && p < 3) ? cell600 / 2 : fullDrop;
    for (const auto& [key, count] : page.dots) {
        const auto [plane, row, col] = key;
        const size_t x = Scaled(col - left, dpi, hres), y = Scaled(row - top, dpi, rowRes);
        coverage[(y * out.width + x) * 7 + static_cast<size_t>(plane)] += planeDot[plane] * float(count);
    }
    out.rgb.assign(pixels * 3, 255);
    for (size_t i = 0; i < pixels; ++i) {
        float rgb[3] = {1, 1, 1};
        for (int p = 0; p < 7; ++p) {
            const float c = std::min(1.0f, coverage[i * 7 + p]);
            for (int k = 0; k < 3; ++k) rgb[k] *= 1.0f - c * (1.0f - kInk[p][k] / 255.0f);
        }
        for (int k = 0; k < 3; ++k) out.rgb[i * 3 + k] = static_cast<uint8_t>(std::lround(rgb[k] * 255));
    }
    return out;
}
