#include "tests/e2e/RenderingChoice.h"

#include <algorithm>
#include <cmath>

namespace brisquel::test {
namespace {

// A difference of a square's channel mean that is a change of design, not of rendering.
constexpr float kChanged = 24.0f;

struct Squares {
    int width = 0, height = 0;
    std::vector<float> values;  // 3 per square
    float At(int x, int y, int c) const { return values[(static_cast<std::size_t>(y) * width + x) * 3 + c]; }
};

Squares Average(const Rgb_Picture& picture, unsigned block) {
    Squares out;
    out.width = static_cast<int>(picture.width / block);
    out.height = static_cast<int>(picture.height / block);
    out.values.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0.0f);
    for (int y = 0; y < out.height * static_cast<int>(block); ++y)
        for (int x = 0; x < out.width * static_cast<int>(block); ++x)
            for (int c = 0; c < 3; ++c)
                out.values[((y / block) * out.width + x / block) * 3 + c] +=
                    picture.rgb[(static_cast<std::size_t>(y) * picture.width + x) * 3 + c];
    for (float& v : out.values) v /= static_cast<float>(block * block);
    return out;
}

}  // namespace

std::optional<std::vector<double>> RegionDifferences(const Rgb_Picture& printed,
                                                     const std::vector<Rgb_Picture>& renderings,
                                                     unsigned block, const PictureMatch& placement) {
    if (renderings.size() < 2) return std::nullopt;
    const Squares print = Average(printed, block);
    std::vector<Squares> designs;
    for (const Rgb_Picture& rendering : renderings) designs.push_back(Average(rendering, block));
    const Squares& first = designs.front();
    // The region: squares of the first rendering that lie on the print and change in another.
    std::vector<std::pair<int, int>> region;
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x) {
            const int px = x + placement.shiftX, py = y + placement.shiftY;
            if (px < 0 || py < 0 || px >= print.width || py >= print.height) continue;
            const bool changes = std::any_of(designs.begin() + 1, designs.end(), [&](const Squares& other) {
                if (other.width != first.width || other.height != first.height) return true;
                for (int c = 0; c < 3; ++c)
                    if (std::abs(other.At(x, y, c) - first.At(x, y, c)) > kChanged) return true;
                return false;
            });
            if (changes) region.emplace_back(x, y);
        }
    if (region.empty()) return std::nullopt;
    std::vector<double> differences;
    for (const Squares& design : designs) {
        if (design.width != first.width || design.height != first.height) return std::nullopt;
        double total = 0;
        for (const auto& [x, y] : region)
            for (int c = 0; c < 3; ++c)
                total +=
                    std::abs(print.At(x + placement.shiftX, y + placement.shiftY, c) - design.At(x, y, c));
        differences.push_back(total / (3.0 * static_cast<double>(region.size())));
    }
    return differences;
}

}  // namespace brisquel::test
