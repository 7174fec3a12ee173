#pragma once

#include <cstdint>
#include <string>

#include "designer/document/DrawObj.h"

namespace brisquel::designer {

// The attributes every new object takes from the drawing tools. The line panel and the text
// pages change them while nothing is selected. Objects read from a label keep their own
// values: only the tools apply these.
struct DrawDefaults {
    // Every object.
    std::uint8_t flags = 7;
    std::uint32_t dashStyle = 0;
    std::uint32_t dashCap = 0;
    std::uint32_t fillKind = 0;
    std::uint32_t lineFillKind = 0;
    std::uint32_t reserved = 0;
    std::uint8_t fillTransparency = 0;
    ArgbColour fillColour = kOpaqueWhite;
    ArgbColour fillColour2 = kOpaqueBlack;
    ArgbColour lineColour = kOpaqueBlack;
    ArgbColour lineColour2 = kOpaqueBlack;
    std::uint8_t lineWidth = 1;
    std::uint32_t gradientDirection = 2;
    std::uint32_t lineGradientMode = 2;
    std::int32_t hatchStyle = 0;
    std::uint8_t leftArrowSize = 2;
    std::uint8_t rightArrowSize = 4;
    std::uint32_t leftArrow = 241;
    std::uint32_t rightArrow = 19;
    std::string picturePath;
    std::uint32_t pictureWrapMode = 4;
    std::uint8_t gradientCentreSwap = 0;
    std::uint8_t pictureFit = 1;
    // Rectangles.
    LabelPoint roundness{100, 100};
    float startAngle = 90.0f;
    float endAngle = 0.0f;
    float thicknessX = 40.0f;
    float thicknessY = 40.0f;
    // Texts. The rotation is a value of its own: changing the arc's start angle leaves it.
    std::string text = "Text";
    float rotation = 90.0f;
    ArgbColour textColour = kOpaqueBlack;
    std::string fontName = "Arial";
    std::int32_t fontSize = 12;
    std::uint32_t fontStyle = 0;
    std::uint32_t pathStyle = 0;
    std::uint32_t styleReserve = 0;
    std::uint32_t justification = 1;
    std::uint8_t transparency = 0;
    std::uint8_t edgeStyle = 0;
    ArgbColour edgeColour = 0;
    std::uint8_t edgeSize = 1;
    std::uint8_t edgeBlur = 0;
    std::uint8_t edgeTransparency = 0;
    std::int32_t shadow = 0;
    std::int32_t shadowX = 0, shadowY = 0;
    std::uint8_t shadowBlur = 0;
    std::uint8_t shadowTransparency = 0;
    std::int32_t tracking = 0;
    std::int32_t leading = 0;
};

// The program's defaults (user-interface thread only).
DrawDefaults& TheDrawDefaults();
// Puts the defaults back to the values above.
void ResetDefaults();
// Gives a new object the defaults of its kind.
void ApplyDefaults(CDrawObj& object, const DrawDefaults& defaults = TheDrawDefaults());

}  // namespace brisquel::designer
