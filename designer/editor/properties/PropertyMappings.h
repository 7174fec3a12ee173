#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

#include "designer/document/DrawObj.h"

namespace brisquel::designer {

// The value translations between the property panels' controls and the objects' fields.

// Arrow picker index (0 none, 1 arrow, 2 open arrow, 3 stealth, 4 diamond, 5 oval) to the line
// cap an object keeps for an arrow end, and back.
std::uint32_t ArrowIndexToCap(int index);
int CapToArrowIndex(std::uint32_t cap);

// Cap list index ("Flat End", "Round End", "Triangle End") to the dash cap, and back.
std::uint32_t CapListToDashCap(int index);
int DashCapToCapList(std::uint32_t dashCap);

// The justification entries a path kind offers: straight and curved kinds three, spirals two.
bool IsSpiralKind(int pathKind);
QStringList JustifyEntries(int pathKind);

// The font sizes of the size list, in list order (111 entries).
const std::vector<int>& FontSizes();

// The position rectangle centred on the document origin keeping its size (signed width and
// height, halving toward zero).
LabelRect CentredOnOrigin(const LabelRect& rect);
// The square of a diameter (inches) at a number of units per inch, centred on the origin.
LabelRect DiameterSquare(double diameterInches, double unitsPerInchX, double unitsPerInchY);
// Moves an object's rectangle and sets its aspect ratio to |width| / |height|.
void PlaceWithAspect(CDrawObj& object, const LabelRect& rect);

// Font style bits: 1 bold, 2 italic, 4 underline, 8 strikeout.
inline constexpr std::uint32_t kStyleUnderline = 4;
inline constexpr std::uint32_t kStyleStrikeout = 8;

}  // namespace brisquel::designer
