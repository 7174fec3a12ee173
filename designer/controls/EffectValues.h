#pragma once

#include <cstdint>

#include <QString>

#include "designer/controls/FillState.h"

namespace brisquel::designer {

// Page bits of the fill-effects dialog.
inline constexpr int kEffectGradient = 1;
inline constexpr int kEffectPattern = 2;
inline constexpr int kEffectPicture = 4;

// The values the fill-effects dialog edits; its pages write into them as the user works.
struct EffectValues {
    int pages = kEffectGradient | kEffectPattern | kEffectPicture;
    Argb fillColour = 0xFF000000;
    Argb fillColour2 = 0xFF000000;
    int fillKind = 0;
    int gradientDirection = 0;
    QString picture;
    int hatch = 0;
    int colours = 1;  // 1 = one colour and a grey level, 2 = two colours
    int wrap = 0;
    std::uint8_t style = 0;  // gradient style 0-5
    std::uint8_t fit = 0;
};

// What the colour button hands the dialog. A button holding both a picture and a hatch has
// both cleared first (`fill` is changed then).
EffectValues EffectValuesFromFill(FillState& fill, int pages);

// Writes a confirmed dialog back into the button's fill. `heldPicture`: the button held a
// picture (and no hatch) when the dialog opened, which decides whether the dialog's hatch or
// its picture wins.
void ApplyEffectValues(FillState& fill, const EffectValues& values, bool heldPicture);

}  // namespace brisquel::designer
