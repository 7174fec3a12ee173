/*
 * Copies a button's fill into the dialog's editable values and back, folding fill kind, direction
 * and centre swap into one gradient style on the way out and leaving either a hatch or a picture
 * on the way in.
 */
#include "designer/controls/EffectValues.h"

namespace brisquel::designer {

EffectValues EffectValuesFromFill(FillState& fill, int pages) {
    if (!fill.picture.isEmpty() && fill.hatch != -1) {
        fill.picture.clear();
        fill.hatch = -1;
    }
    EffectValues v;
    v.pages = pages;
    v.fillKind = fill.fillKind;
    v.fillColour = fill.fillColour;
    v.fillColour2 = fill.fillColour2;
    v.picture = fill.picture;
    // Alpha is masked off, so a second colour of 0xFF000000 counts as one colour and 0xFF0000FF as
    // two.
    v.colours = (fill.fillColour2 & 0x00FFFFFFu) == 0 ? 1 : 2;
    v.gradientDirection = fill.gradientDirection;
    if (fill.fillKind == 3)
        v.style = static_cast<std::uint8_t>(4 + (fill.centreSwap ? 1 : 0));
    else if (fill.fillKind == 4)
        v.style = static_cast<std::uint8_t>(fill.gradientDirection);
    v.fit = fill.fit;
    v.hatch = fill.hatch;
    v.wrap = fill.wrap;
    return v;
}

void ApplyEffectValues(FillState& fill, const EffectValues& v, bool heldPicture) {
    // A button that held a picture keeps the picture side unless a hatch was chosen; otherwise a
    // hatch is taken unless a picture was named.
    const bool takeHatch = heldPicture ? v.hatch != -1 : v.picture.isEmpty();
    if (takeHatch) {
        fill.hatch = v.hatch;
        fill.picture.clear();
    } else {
        fill.picture = v.picture;
        fill.hatch = -1;
    }
    fill.fillKind = v.fillKind;
    fill.fillColour = v.fillColour;
    fill.fillColour2 = v.fillColour2;
    fill.gradientDirection = v.gradientDirection;
    fill.centreSwap = v.style == 5 ? 1 : 0;
    fill.wrap = v.wrap;
    fill.fit = v.fit;
    fill.cleared = 0;
}

}  // namespace brisquel::designer
