#pragma once

#include <QPainterPath>

namespace brisquel::designer {

enum class ImageButtonPicture { kNormal, kDown, kHot };

// Which picture an image button shows: without the pointer over it the hot one when marked
// pressed, else the normal one; with the pointer over it the down one while pushed (held,
// checked), else the hot one.
ImageButtonPicture PickImageButtonPicture(bool hover, bool pressed, bool pushed);

// The corner radius for a side of the picture: 15 pixels, or half the side below 31.
int ImageButtonCornerRadius(int side);

// The four corners of a width x height picture outside the rounded rectangle that the corner
// radii give.
QPainterPath ImageButtonCornerShade(int width, int height);

}  // namespace brisquel::designer
