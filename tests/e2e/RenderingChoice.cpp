#include "tests/e2e/RenderingChoice.h"

#include <algorithm>
#include <cmath>

namespace brisquel::test {
namespace {

// A brightness difference of a square that is a change of design, not of rendering.
constexpr float kChanged = 24.0f;
// How far (in dots) the fine placement may move from the coarse one.
constexpr int kSlack = 4;

// Brightness averages of `block` x `block` squares; the square (x, y) starts at dot
// (x * block + offsetX, y * block + offsetY), so a picture can be sampled at any dot shift.
struct Squares {
    int width = 0, height = 0;
    std::vector<float> values;
    float At(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }
};

// Brightness of each dot of a picture.
struct Dots {
    int width = 0, height = 0;
    std::vector<float> values;
};

Dots DotBrightness(const Rgb_Picture& picture) {
    Dots out;
    out.width = static_cast<int>(picture.width);
    out.height = static_cast<int>(picture.height);
    out.values.resize(static_cast<std::size_t>(picture.width) * picture.height);
    for (std::size_t i = 0; i < out.values.size(); ++i)
        out.values[i] =
            0.299f * picture.rgb[i * 3] + 0.587f * picture.rgb[i * 3 + 1] + 0.114f * picture.rgb[i * 3 + 2];
    return out;
}

// Average brightness of the `block` x `block` square from dot (x0, y0); -1 when it does not
// lie within the picture.
float SquareBrightness(const Dots& dots, int block, int x0, int y0) {
    if (x0 < 0 || y0 < 0 || x0 + block > dots.width || y0 + block > dots.height) return -1.0f;
    float sum = 0;
    for (int dy = 0; dy < block; ++dy) {
        const float* row = dots.values.data() + static_cast<std::size_t>(y0 + dy) * dots.width + x0;
        for (int dx = 0; dx < block; ++dx) sum += row[dx];
    }
    return sum / static_cast<float>(block * block);
}

Squares Brightness(const Dots& dots, unsigned block, int offsetX, int offsetY, int width, int height) {
    Squares out;
    out.width = width;
    out.height = height;
    out.values.resize(static_cast<std::size_t>(width) * height);
    const int b = static_cast<int>(block);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.values[static_cast<std::size_t>(y) * width + x] =
                SquareBrightness(dots, b, x * b + offsetX, y * b + offsetY);
    return out;
}

double Correlation(const std::vector<float>& a, const std::vector<float>& b) {
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= n;
    mb /= n;
    double cov = 0, va = 0, vb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        cov += (a[i] - ma) * (b[i] - mb);
        va += (a[i] - ma) * (a[i] - ma);
        vb += (b[i] - mb) * (b[i] - mb);
    }
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0.0;
}

}  // namespace

std::optional<std::vector<double>> RegionCorrelations(const Rgb_Picture& printed,
                                                      const std::vector<Rgb_Picture>& renderings,
                                                      unsigned block, int shiftX, int shiftY) {
    if (renderings.size() < 2 || block == 0) return std::nullopt;
    const int width = static_cast<int>(renderings.front().width / block);
    const int height = static_cast<int>(renderings.front().height / block);
    std::vector<Squares> designs;
    for (const Rgb_Picture& rendering : renderings) {
        if (rendering.width != renderings.front().width || rendering.height != renderings.front().height)
            return std::nullopt;
        designs.push_back(Brightness(DotBrightness(rendering), block, 0, 0, width, height));
    }
    std::vector<std::size_t> region;
    for (std::size_t i = 0; i < designs.front().values.size(); ++i) {
        const bool changes = std::any_of(designs.begin() + 1, designs.end(), [&](const Squares& other) {
            return std::abs(other.values[i] - designs.front().values[i]) > kChanged;
        });
        if (changes) region.push_back(i);
    }
    if (region.size() < 4) return std::nullopt;
    // Only the region's squares of the print are compared, at each placement.
    const Dots print = DotBrightness(printed);
    const int b = static_cast<int>(block);
    std::vector<std::vector<float>> wanted(designs.size());
    for (std::size_t k = 0; k < designs.size(); ++k)
        for (std::size_t i : region) wanted[k].push_back(designs[k].values[i]);
    std::vector<double> best(designs.size(), -1.0);
    for (int dy = -kSlack; dy <= kSlack; ++dy)
        for (int dx = -kSlack; dx <= kSlack; ++dx) {
            std::vector<float> seen;
            for (std::size_t i : region) {
                const int x = static_cast<int>(i % static_cast<std::size_t>(width)),
                          y = static_cast<int>(i / static_cast<std::size_t>(width));
                seen.push_back(SquareBrightness(print, b, x * b + shiftX + dx, y * b + shiftY + dy));
            }
            if (std::any_of(seen.begin(), seen.end(), [](float v) { return v < 0; })) continue;
            for (std::size_t k = 0; k < designs.size(); ++k)
                best[k] = std::max(best[k], Correlation(seen, wanted[k]));
        }
    if (std::all_of(best.begin(), best.end(), [](double c) { return c == -1.0; })) return std::nullopt;
    return best;
}

}  // namespace brisquel::test
