#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "designer/document/LabelLayout.h"
#include "platform/archive/Reader.h"
#include "platform/archive/Writer.h"

namespace brisquel::designer {

class CDrawDoc;

// A rectangle in label units (1/300 inch, y up), not normalised: a line keeps its two end
// points in it.
struct LabelRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const LabelRect&) const = default;
};

struct LabelPoint {
    std::int32_t x = 0, y = 0;
    bool operator==(const LabelPoint&) const = default;
};

// An ARGB colour as GDI+ keeps it: alpha in the top byte.
using ArgbColour = std::uint32_t;
inline constexpr ArgbColour kOpaqueBlack = 0xFF000000;
inline constexpr ArgbColour kOpaqueWhite = 0xFFFFFFFF;

// Colours are stored as the bytes alpha, red, green, blue.
void WriteArgb(archive::Writer& out, ArgbColour colour);
ArgbColour ReadArgb(archive::Reader& in);
std::uint8_t ClampPercent(std::uint8_t percent);

// The base of every object a label holds: position, outline and fill attributes, arrow
// ends and the picture fill. The stored fields are plain data; drawing builds on them.
class CDrawObj {
public:
    CDrawObj() = default;
    explicit CDrawObj(const LabelRect& position);
    virtual ~CDrawObj() = default;

    // The class name under which the object is stored ("CDrawRect", ...).
    virtual std::string_view ClassName() const = 0;
    // Writes or reads the common part, then (in the overrides) the class's own part.
    virtual void Serialize(archive::Writer& out) const;
    virtual void Serialize(archive::Reader& in, LabelLayout layout);
    // Called when the object joins a document; text objects rebuild their text path here.
    virtual void UpdateLayout() {}
    virtual std::unique_ptr<CDrawObj> Clone() const = 0;

    void RecomputeAspectRatio();

    LabelRect position;
    double aspectRatio = 1.0;
    CDrawDoc* document = nullptr;
    std::uint8_t flags = 7;  // bit 0 outline drawn, bit 1 fill drawn
    std::uint32_t dashStyle = 0;
    std::uint32_t dashCap = 0;
    std::uint32_t fillKind = 0;  // 0 solid, 1 hatch, 2 picture, 3 path gradient, 4 linear gradient
    std::uint32_t lineFillKind = 0;
    std::uint32_t reserved = 0;
    std::uint8_t fillTransparency = 0;  // percent
    ArgbColour fillColour = kOpaqueWhite;
    ArgbColour fillColour2 = kOpaqueBlack;
    ArgbColour lineColour = kOpaqueBlack;
    ArgbColour lineColour2 = kOpaqueBlack;
    std::uint8_t lineWidth = 1;
    std::uint32_t gradientDirection = 2;
    std::uint32_t lineGradientMode = 2;
    std::int32_t hatchStyle = 0;  // 0 to 52; -1 none
    std::uint8_t leftArrowSize = 2;
    std::uint8_t rightArrowSize = 4;
    std::uint32_t leftArrow = 241;
    std::uint32_t rightArrow = 19;
    std::string picturePath;
    std::uint32_t pictureWrapMode = 4;
    std::uint8_t gradientCentreSwap = 0;
    std::uint8_t pictureFit = 1;

protected:
    CDrawObj(const CDrawObj&) = default;
    CDrawObj& operator=(const CDrawObj&) = default;
};

}  // namespace brisquel::designer
