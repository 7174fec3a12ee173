/*
 * Converts between stored fill values and what the fill pages show, in integer arithmetic that
 * truncates.
 */
#include "designer/controls/FillPageRules.h"

#include <algorithm>

namespace brisquel::designer {

const std::array<const char*, kPlacementCount> kPlacementNames{
    "Tile",   "Flip Horizontally", "Flip Vertically", "Flip Horizontally and Vertically ", "Center", "Fit",
    "Stretch"};

int TransparencyFromAlpha(std::uint8_t alpha) {
    // Alpha 128 gives 12800 >> 8 = 50, so 49 is shown; AlphaFromTransparency turns 49 into 130, so
    // a round trip can shift the alpha.
    return 99 - ((alpha * 100) >> 8);
}

std::uint8_t AlphaFromTransparency(int transparency) {
    const int t = std::clamp(transparency, 0, 100);
    return static_cast<std::uint8_t>((100 - t) * 255 / 100);
}

int GreyFromPosition(int position) {
    return std::clamp(position, 0, 100) * 255 / 100;
}

void ApplyGradientStyle(int style, int& fillKind, int& gradientDirection) {
    if (style < 4) {
        fillKind = 4;
        gradientDirection = style;
    } else {
        fillKind = 3;
    }
}

Placement PlacementFor(int index) {
    if (index > 4) return {4, index - 4};
    return {index, 0};
}

int PlacementIndex(int wrap, int fit) {
    // The sum undoes PlacementFor because fit is non-zero only with wrap 4: index 6 becomes {4,
    // 2}, then 6 again.
    return wrap + fit;
}

}  // namespace brisquel::designer
