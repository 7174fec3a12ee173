#include "sim/printer/picture/PageRenderer.h"

#include <algorithm>
#include <cmath>

namespace {
// Ink colours of the decoded planes: cyan, magenta, yellow, black, then the photo inks.
constexpr uint8_t kInk[7][3] = {{0, 174, 239},   {236, 0, 140},   {255, 242, 0},  {0, 0, 0},
                                {128, 214, 247}, {245, 128, 197}, {110, 110, 110}};

// Picture pixel of a dot index counted from the picture's first dot.
size_t Scaled(int64_t index, unsigned dpi, unsigned resolution) {
    return static_cast<size_t>(index * dpi / resolution);
}
}  // namespace

RenderedPage RenderPage(const brisquel::sim::printer::PrintedPage& page, unsigned dpi) {
    const unsigned hres = brisquel::sim::printer::HorizontalResolution(page.modeCode);
    const unsigned rowRes = page.modeCode <= 1 ? 600 : 1200;
    // The picture starts at the page's first row and column, or earlier when dots land there.
    const auto bounds = page.dots.Bounds();
    const int64_t top = std::min(0, bounds.firstRow), left = std::min(0, bounds.firstColumn);
    RenderedPage out;
    out.width = static_cast<unsigned>(Scaled(int64_t{bounds.lastColumn} - left, dpi, hres)) + 1;
    out.height = static_cast<unsigned>(Scaled(int64_t{bounds.lastRow} - top, dpi, rowRes)) + 1;
    const size_t pixels = size_t{out.width} * out.height;
    // Area of one drop in picture pixels. A full drop fills a cell of the nozzle pitch (1/600
    // inch square), or the wider cell of the 300-dpi draft mode; the black head always fires
    // full drops. The other heads print small drops of half that area in the 1200-row modes and
    // on the colour planes of 2-bit pages (a 2-bit level is one or two of them). The 2400- and
    // 4800-dpi columns are finer positions of the same drops.
    const float cell600 = float(dpi) * dpi / (600.0f * 600.0f);
    const float fullDrop = float(dpi) * dpi / (float(std::min(hres, 600u)) * 600.0f);
    const bool twoBit = page.rasterType == 13 || page.rasterType == 14 || page.rasterType == 20;
    // The dots come plane by plane: each plane's coverage is composited into the picture
    // before the next one is summed, so only one plane's sums are held at a time.
    std::vector<float> coverage;
    out.rgb.assign(pixels * 3, 255);
    auto composite = [&](int plane) {
        for (size_t i = 0; i < pixels; ++i) {
            const float c = std::min(1.0f, coverage[i]);
            if (c <= 0) continue;
            for (int k = 0; k < 3; ++k) {
                const float v = out.rgb[i * 3 + k] * (1.0f - c * (1.0f - kInk[plane][k] / 255.0f));
                out.rgb[i * 3 + k] = static_cast<uint8_t>(std::lround(v));
            }
        }
    };
    int plane = -1;
    float dot = 0;
    for (const auto& [key, count] : page.dots) {
        const auto [p, row, col] = key;
        if (p != plane) {
            if (plane >= 0) composite(plane);
            plane = p;
            coverage.assign(pixels, 0.0f);
            dot = p != 3 && (rowRes > 600 || (twoBit && p < 3)) ? cell600 / 2 : fullDrop;
        }
        const size_t x = Scaled(col - left, dpi, hres), y = Scaled(row - top, dpi, rowRes);
        coverage[y * out.width + x] += dot * float(count);
    }
    if (plane >= 0) composite(plane);
    return out;
}

RenderedPage RenderPages(const std::vector<brisquel::sim::printer::PrintedPage>& pages, unsigned dpi) {
    std::vector<RenderedPage> rendered;
    RenderedPage out;
    for (const auto& page : pages) {
        rendered.push_back(RenderPage(page, dpi));
        out.width = std::max(out.width, rendered.back().width);
        out.height += rendered.back().height;
    }
    out.rgb.assign(size_t{out.width} * out.height * 3, 255);
    size_t y0 = 0;
    for (const RenderedPage& p : rendered) {
        for (unsigned y = 0; y < p.height; ++y)
            std::copy(p.rgb.begin() + size_t{y} * p.width * 3, p.rgb.begin() + size_t{y + 1} * p.width * 3,
                      out.rgb.begin() + (y0 + y) * out.width * 3);
        y0 += p.height;
    }
    return out;
}
