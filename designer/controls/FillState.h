#pragma once

#include <cstdint>

#include <QString>

#include "designer/controls/ColourRef.h"

namespace brisquel::designer {

// The fill a colour button carries besides its colour; its owners read and write it directly.
struct FillState {
    int cleared = 0;                // 1 after "Clear": the swatch is not filled at all
    Argb fillColour = 0xFF000000;   // hatch foreground, gradient start
    Argb fillColour2 = 0xFF000000;  // hatch background, gradient end
    int fillKind = 0;               // 0 plain, 1 hatch, 2 picture, 3 path gradient, 4 linear gradient
    int gradientDirection = 0;      // 0 horizontal, 1 vertical, 2 diagonal up, 3 diagonal down
    QString picture;                // picture file of a picture fill
    int hatch = -1;                 // hatch style 0-52, -1 none
    int wrap = 0;                   // 0 tile, 1 flip x, 2 flip y, 3 flip both, 4 no repeat
    std::uint8_t centreSwap = 0;    // path gradients: 1 = second colour at the centre
    std::uint8_t fit = 0;           // non-repeating picture: 0 centre, 1 fit, 2 stretch
};

}  // namespace brisquel::designer
