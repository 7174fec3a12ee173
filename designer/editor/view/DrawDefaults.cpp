/*
 * Holds the one shared set of drawing defaults and copies it into newly made objects. The drawing
 * tools call ApplyDefaults right after constructing an object and only then set what is particular
 * to it, because the call overwrites the fields it covers.
 */
#include "designer/editor/view/DrawDefaults.h"

#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"

namespace brisquel::designer {

DrawDefaults& TheDrawDefaults() {
    // Built on the first call and kept until the program ends, so references handed out stay
    // valid.
    static DrawDefaults defaults;
    return defaults;
}

void ResetDefaults() {
    // Assigns into the same object, so references already taken see the reset values.
    TheDrawDefaults() = DrawDefaults();
}

// Leaves the object's position alone, and a rectangle's shape too; those come from the caller.
void ApplyDefaults(CDrawObj& object, const DrawDefaults& d) {
    object.flags = d.flags;
    object.dashStyle = d.dashStyle;
    object.dashCap = d.dashCap;
    object.fillKind = d.fillKind;
    object.lineFillKind = d.lineFillKind;
    object.reserved = d.reserved;
    object.fillTransparency = d.fillTransparency;
    object.fillColour = d.fillColour;
    object.fillColour2 = d.fillColour2;
    object.lineColour = d.lineColour;
    object.lineColour2 = d.lineColour2;
    object.lineWidth = d.lineWidth;
    object.gradientDirection = d.gradientDirection;
    object.lineGradientMode = d.lineGradientMode;
    object.hatchStyle = d.hatchStyle;
    object.leftArrowSize = d.leftArrowSize;
    object.rightArrowSize = d.rightArrowSize;
    object.leftArrow = d.leftArrow;
    object.rightArrow = d.rightArrow;
    object.picturePath = d.picturePath;
    object.pictureWrapMode = d.pictureWrapMode;
    object.gradientCentreSwap = d.gradientCentreSwap;
    object.pictureFit = d.pictureFit;
    // The casts choose the extra fields by the object's real type; an object of neither type gets
    // only the common fields above. The two tests are independent, so a type that passed both
    // would get both groups.
    if (auto* rect = dynamic_cast<CDrawRect*>(&object)) {
        rect->roundness = d.roundness;
        rect->startAngle = d.startAngle;
        rect->endAngle = d.endAngle;
        rect->thicknessX = d.thicknessX;
        rect->thicknessY = d.thicknessY;
    }
    if (auto* text = dynamic_cast<CDrawText*>(&object)) {
        text->text = d.text;
        text->rotation = d.rotation;
        text->textColour = d.textColour;
        text->fontName = d.fontName;
        text->fontSize = d.fontSize;
        text->fontStyle = d.fontStyle;
        text->pathStyle = d.pathStyle;
        text->styleReserve = d.styleReserve;
        text->justification = d.justification;
        text->transparency = d.transparency;
        text->edgeStyle = d.edgeStyle;
        text->edgeColour = d.edgeColour;
        text->edgeSize = d.edgeSize;
        text->edgeBlur = d.edgeBlur;
        text->edgeTransparency = d.edgeTransparency;
        text->shadow = d.shadow;
        text->shadowX = d.shadowX;
        text->shadowY = d.shadowY;
        text->shadowBlur = d.shadowBlur;
        text->shadowTransparency = d.shadowTransparency;
        text->tracking = d.tracking;
        text->leading = d.leading;
    }
}

}  // namespace brisquel::designer
