#pragma once

#include <array>

namespace brisquel::designer {

// The names the pattern page shows for hatch styles 0-52, spelled as the page has always shown
// them (three pairs of different styles share a name); entry 53 is never shown.
inline constexpr int kHatchNameCount = 54;
extern const std::array<const char*, kHatchNameCount> kHatchNames;

}  // namespace brisquel::designer
