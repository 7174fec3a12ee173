#pragma once

#include "designer/document/DrawObj.h"

namespace brisquel::designer {

// Rectangle, rounded rectangle, ellipse, arc (ring sector), halo (ring) and the two lines.
class CDrawRect : public CDrawObj {
public:
    enum Shape : std::uint32_t {
        rectangle = 0,
        roundRectangle = 1,
        ellipse = 2,
        arc = 3,
        halo = 4,
        line = 9,
        lineWithArrows = 10,
    };
    static constexpr std::uint32_t kAspectLock = 0x100;

    CDrawRect() = default;
    explicit CDrawRect(const LabelRect& position) : CDrawObj(position) {}

    std::string_view ClassName() const override { return "CDrawRect"; }
    void Serialize(archive::Writer& out) const override;
    void Serialize(archive::Reader& in, LabelLayout layout) override;
    std::unique_ptr<CDrawObj> Clone() const override {
        return std::unique_ptr<CDrawObj>(new CDrawRect(*this));
    }

    std::uint32_t shape = rectangle;  // bits 0-7 the shape, bit 8 the aspect lock
    LabelPoint roundness{100, 100};
    float startAngle = 90.0f;
    float thicknessHandleAngle = 45.0f;  // not stored
    float endAngle = 0.0f;
    float thicknessX = 40.0f;
    float thicknessY = 40.0f;
};

}  // namespace brisquel::designer
