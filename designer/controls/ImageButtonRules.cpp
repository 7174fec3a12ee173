/*
 * Chooses an image button's picture from its pointer and press state, and builds the path that
 * covers the corners outside its rounded outline.
 */
#include "designer/controls/ImageButtonRules.h"

namespace brisquel::designer {

ImageButtonPicture PickImageButtonPicture(bool hover, bool pressed, bool pushed) {
    if (!hover) return pressed ? ImageButtonPicture::kHot : ImageButtonPicture::kNormal;
    return pushed ? ImageButtonPicture::kDown : ImageButtonPicture::kHot;
}

int ImageButtonCornerRadius(int side) {
    constexpr int kRadius = 15;
    // A side of 20 gives 10 and one of 31 gives 15, so two radii never exceed the side.
    return side < 2 * kRadius + 1 ? side / 2 : kRadius;
}

QPainterPath ImageButtonCornerShade(int width, int height) {
    QPainterPath path;
    // With the odd-even rule the rounded inside, covered by both shapes, drops out and just the
    // corners fill.
    path.setFillRule(Qt::OddEvenFill);
    const QRectF area(0, 0, width, height);
    path.addRect(area);
    path.addRoundedRect(area, ImageButtonCornerRadius(width), ImageButtonCornerRadius(height));
    return path;
}

}  // namespace brisquel::designer
