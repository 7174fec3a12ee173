#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include "designer/controls/FillState.h"

namespace brisquel::designer {

// How a swatch paints a fill kind: the swatches of the colour button and the previews of the
// fill pages draw with the label's own drawing kit, so they show what the label prints.

// A linear gradient over the rectangle from `from` to `to` in a direction 0-3 (horizontal,
// vertical, forward diagonal, backward diagonal).
void FillLinearGradient(QPainter& painter, const QRect& rect, int direction, const QColor& from,
                        const QColor& to);
// The hatch pattern, fixed to the painter's device pixels.
void FillHatch(QPainter& painter, const QRect& rect, int hatch, Argb foreground, Argb background);

struct SwatchOptions {
    ColorRef colour = 0;       // the button's colour, for plain fills
    bool hideEffects = false;  // hatch and picture fills show white
    // The decoded picture of a picture fill; nullptr when pictures are not shown (white), a
    // null image when the file could not be read (the swatch stays unfilled).
    const QImage* picture = nullptr;
};

// Paints the swatch of the fill; returns true when the caption must be drawn black because
// the fill was replaced by white.
bool PaintSwatch(QPainter& painter, const QRect& rect, const FillState& fill, const SwatchOptions& options);

}  // namespace brisquel::designer
