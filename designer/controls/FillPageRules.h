#pragma once

#include <array>
#include <cstdint>

namespace brisquel::designer {

// The arithmetic of the fill pages, as plain functions.

// Transparency percentage shown for an alpha: 99 - ((alpha x 100) >> 8), so opaque shows 0
// and fully transparent 99.
int TransparencyFromAlpha(std::uint8_t alpha);
// Alpha for a transparency percentage: (100 - t) x 255 / 100.
std::uint8_t AlphaFromTransparency(int transparency);
// The grey level of the Dark/Light bar position 0-100.
int GreyFromPosition(int position);

// Gradient style 0-5: 0-3 linear (kind 4, direction = style); 4 "From corner" and 5 "From
// center" path gradients (kind 3, direction unchanged).
void ApplyGradientStyle(int style, int& fillKind, int& gradientDirection);

// The picture placement combo: item index to wrap and fit, and back.
struct Placement {
    int wrap;
    int fit;
};
inline constexpr int kPlacementCount = 7;
extern const std::array<const char*, kPlacementCount> kPlacementNames;
Placement PlacementFor(int index);
int PlacementIndex(int wrap, int fit);

}  // namespace brisquel::designer
