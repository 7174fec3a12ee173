#include "sim/printer/picture/PageRenderer.h"

#include <algorithm>
#include <cstring>

namespace {
using brisquel::sim::printer::PageDots;
using brisquel::sim::printer::PrintedPage;

// Ink colours of the decoded planes: cyan, magenta, yellow, black, then the photo inks.
constexpr uint8_t kInk[7][3] = {{0, 174, 239},   {236, 0, 140},   {255, 242, 0},  {0, 0, 0},
                                {128, 214, 247}, {245, 128, 197}, {110, 110, 110}};

// Picture pixel of a dot index counted from the picture's first dot.
size_t Scaled(int64_t index, unsigned dpi, unsigned resolution) {
    return static_cast<size_t>(index * dpi / resolution);
}

// std::lround for a channel value (0 to 255), without the library call.
uint8_t RoundedChannel(float v) {
    const int whole = static_cast<int>(v);
    return static_cast<uint8_t>(whole + (v - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// Where a page's dots land in its picture.
struct Layout {
    unsigned hres = 0, rowRes = 0;
    int64_t top = 0, left = 0;  // the dot of the picture's first pixel
    unsigned width = 0, height = 0;
};

Layout PageLayout(const PrintedPage& page, unsigned dpi) {
    Layout l;
    l.hres = brisquel::sim::printer::HorizontalResolution(page.modeCode);
    l.rowRes = page.modeCode <= 1 ? 600 : 1200;
    // The picture starts at the page's first row and column, or earlier when dots land there.
    const auto bounds = page.dots.Bounds();
    l.top = std::min(0, bounds.firstRow);
    l.left = std::min(0, bounds.firstColumn);
    l.width = static_cast<unsigned>(Scaled(int64_t{bounds.lastColumn} - l.left, dpi, l.hres)) + 1;
    l.height = static_cast<unsigned>(Scaled(int64_t{bounds.lastRow} - l.top, dpi, l.rowRes)) + 1;
    return l;
}

// Draws the page into `rgb`, a white picture `stride` pixels wide, from its row `y0`.
// `coverage` holds at least the page's pixels, all zero, and is left so.
void DrawPage(const PrintedPage& page, unsigned dpi, const Layout& l, uint8_t* rgb, size_t stride, size_t y0,
              std::vector<float>& coverage) {
    // Area of one drop in picture pixels. A full drop fills a cell of the nozzle pitch (1/600
    // inch square), or the wider cell of the 300-dpi draft mode; the black head always fires
    // full drops. The other heads print small drops of half that area in the 1200-row modes and
    // on the colour planes of 2-bit pages (a 2-bit level is one or two of them). The 2400- and
    // 4800-dpi columns are finer positions of the same drops.
    const float cell600 = float(dpi) * dpi / (600.0f * 600.0f);
    const float fullDrop = float(dpi) * dpi / (float(std::min(l.hres, 600u)) * 600.0f);
    const bool twoBit = page.rasterType == 13 || page.rasterType == 14 || page.rasterType == 20;
    // Picture column of each column the page's tiles hold (columns without dots at 0).
    const auto bounds = page.dots.Bounds();
    const int64_t firstTileColumn = int64_t{bounds.firstColumn >> PageDots::kTileColumnBits}
                                    << PageDots::kTileColumnBits;
    std::vector<uint32_t> columnX(size_t(int64_t{bounds.lastColumn} - firstTileColumn) +
                                  PageDots::kTileColumns);
    for (int64_t column = bounds.firstColumn; column <= bounds.lastColumn; ++column)
        columnX[size_t(column - firstTileColumn)] =
            static_cast<uint32_t>(Scaled(column - l.left, dpi, l.hres));
    // Plane by plane, each plane's coverage summed in the order of its dots (rows of each tile
    // in turn) and composited into the picture before the next one is summed.
    for (int plane = 0; plane < PageDots::kPlanes; ++plane) {
        const float dot = plane != 3 && (l.rowRes > 600 || (twoBit && plane < 3)) ? cell600 / 2 : fullDrop;
        size_t firstY = l.height, lastY = 0;
        page.dots.ForEachTileRow(
            plane, [&](int row, int firstColumn, std::span<const uint8_t, PageDots::kTileColumns> counts) {
                const uint32_t* xs = columnX.data() + (firstColumn - firstTileColumn);
                float* line = nullptr;
                // The sum of the pixel the last dots went to, held here until the dots move on
                // to the next pixel: the same additions in the same order.
                uint32_t x = 0;
                float sum = 0;
                for (size_t i = 0; i < counts.size(); ++i) {
                    if (i % 8 == 0 && i + 8 <= counts.size()) {
                        uint64_t eight;
                        std::memcpy(&eight, counts.data() + i, sizeof eight);
                        if (eight == 0) {
                            i += 7;
                            continue;
                        }
                    }
                    const uint8_t count = counts[i];
                    if (count == 0) continue;
                    if (!line) {
                        line = coverage.data() + Scaled(row - l.top, dpi, l.rowRes) * l.width;
                        x = xs[i];
                        sum = line[x];
                    } else if (xs[i] != x) {
                        line[x] = sum;
                        x = xs[i];
                        sum = line[x];
                    }
                    sum += dot * float(count);
                }
                if (!line) return;
                line[x] = sum;
                const size_t y = Scaled(row - l.top, dpi, l.rowRes);
                firstY = std::min(firstY, y);
                lastY = std::max(lastY, y);
            });
        for (size_t y = firstY; y <= lastY && firstY < l.height; ++y) {
            float* line = coverage.data() + y * l.width;
            uint8_t* pixel = rgb + ((y0 + y) * stride) * 3;
            for (size_t x = 0; x < l.width; ++x, pixel += 3) {
                const float c = std::min(1.0f, line[x]);
                line[x] = 0;
                if (c <= 0) continue;
                for (int k = 0; k < 3; ++k) {
                    const float v = pixel[k] * (1.0f - c * (1.0f - kInk[plane][k] / 255.0f));
                    pixel[k] = RoundedChannel(v);
                }
            }
        }
    }
}
}  // namespace

RenderedPage RenderPage(const PrintedPage& page, unsigned dpi) {
    return RenderPages(std::span<const PrintedPage>(&page, 1), dpi);
}

RenderedPage RenderPages(std::span<const PrintedPage> pages, unsigned dpi) {
    std::vector<Layout> layouts;
    RenderedPage out;
    size_t mostPixels = 0;
    for (const auto& page : pages) {
        const Layout& l = layouts.emplace_back(PageLayout(page, dpi));
        out.width = std::max(out.width, l.width);
        out.height += l.height;
        mostPixels = std::max(mostPixels, size_t{l.width} * l.height);
    }
    out.rgb.assign(size_t{out.width} * out.height * 3, 255);
    // The pages are drawn in place, one below the other; one coverage plane serves them all.
    std::vector<float> coverage(mostPixels, 0.0f);
    size_t y0 = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        DrawPage(pages[i], dpi, layouts[i], out.rgb.data(), out.width, y0, coverage);
        y0 += layouts[i].height;
    }
    return out;
}
