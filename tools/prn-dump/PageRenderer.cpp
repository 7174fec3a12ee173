#include "tools/prn-dump/PageRenderer.h"

#include <algorithm>
#include <cmath>

namespace {
// Ink colours of the decoded planes: cyan, magenta, yellow, black, then the photo inks.
constexpr uint8_t kInk[7][3] = {{0, 174, 239},   {236, 0, 140},   {255, 242, 0},  {0, 0, 0},
                                {128, 214, 247}, {245, 128, 197}, {110, 110, 110}};
}  // namespace

RenderedPage RenderPage(const brisquel::sim::printer::PrintedPage& page, unsigned modeCode, unsigned dpi) {
    const unsigned hres = modeCode == 0   ? 300
                          : modeCode == 1 ? 600
                          : modeCode == 4 ? 2400
                          : modeCode == 9 ? 4800
                                          : 1200;
    const unsigned rowRes = modeCode <= 1 ? 600 : 1200;
    RenderedPage out;
    int maxRow = 0, maxCol = 0;
    for (const auto& [key, count] : page.dots) {
        maxRow = std::max(maxRow, std::get<1>(key));
        maxCol = std::max(maxCol, std::get<2>(key));
    }
    out.width = static_cast<unsigned>(uint64_t(maxCol + 1) * dpi / hres) + 1;
    out.height = static_cast<unsigned>(uint64_t(maxRow + 1) * dpi / rowRes) + 1;
    const size_t pixels = size_t{out.width} * out.height;
    std::vector<float> coverage(pixels * 7, 0.0f);
    const float perDot = float(dpi) * dpi / (float(hres) * rowRes);
    for (const auto& [key, count] : page.dots) {
        const auto [plane, row, col] = key;
        if (row < 0 || col < 0 || plane < 0 || plane > 6) continue;
        const size_t x = uint64_t(col) * dpi / hres, y = uint64_t(row) * dpi / rowRes;
        coverage[(y * out.width + x) * 7 + plane] += perDot * float(count);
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
