#pragma once

#include "designer/document/DrawObj.h"

namespace brisquel::designer {

// Text on a straight line, an arc or a spiral, with edge and shadow effects.
class CDrawText : public CDrawObj {
public:
    CDrawText() = default;
    explicit CDrawText(const LabelRect& position) : CDrawObj(position) {}

    std::string_view ClassName() const override { return "CDrawText"; }
    void Serialize(archive::Writer& out) const override;
    void Serialize(archive::Reader& in, LabelLayout layout) override;
    std::unique_ptr<CDrawObj> Clone() const override {
        return std::unique_ptr<CDrawObj>(new CDrawText(*this));
    }

    std::string text = "Text";  // lines separated by CR LF; may hold data-field labels
    float rotation = 90.0f;
    ArgbColour textColour = kOpaqueBlack;
    std::string faceReserveString;
    ArgbColour faceReserveColour = kOpaqueBlack;
    std::uint32_t faceReserveKind = 0;
    std::int32_t faceReserveValue = 0;
    std::string fontName = "Arial";
    std::int32_t fontSize = 12;  // points
    std::uint32_t fontStyle = 0;
    std::uint32_t pathStyle = 0;  // low byte the path kind, bit 0x100 the aspect lock
    std::uint32_t styleReserve = 0;
    std::uint32_t justification = 1;
    std::uint8_t transparency = 0;
    std::uint8_t edgeStyle = 0;
    ArgbColour edgeColour = 0;
    std::string edgeReserveString;
    ArgbColour edgeReserveColour = kOpaqueBlack;
    std::uint32_t edgeReserveKind = 0;
    std::int32_t edgeReserveValue = 0;
    std::uint8_t edgeSize = 1;
    std::uint8_t edgeBlur = 0;
    std::uint8_t edgeTransparency = 0;
    std::int32_t shadow = 0;
    std::int32_t shadowX = 0, shadowY = 0;
    std::uint8_t shadowBlur = 0;
    std::uint8_t shadowTransparency = 0;
    std::int32_t tracking = 0;
    std::int32_t leading = 0;

    // Font sizes a label can hold; a crafted file's size is brought into this range.
    static constexpr std::int32_t kMinFontSize = 1;
    static constexpr std::int32_t kMaxFontSize = 1638;
};

}  // namespace brisquel::designer
