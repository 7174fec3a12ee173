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

    int GetHandleCount() const override;
    LabelPoint GetHandle(int handle) const override;
    HandleCursor GetHandleCursor(int handle) const override;
    void DrawTracker(QPainter& painter, int state) const override;
    bool Intersects(const LabelRect& rect) const override;
    void MoveHandleTo(int handle, LabelPoint point, const ViewContext* view = nullptr) override;
    void CopyAttributes(const CDrawObj& source) override;

    // Sizes the object to its picture, one pixel per unit, hanging below its top-left corner.
    // False, the position unchanged and the reason in `error` (when given), when the picture
    // cannot be read or its file ends before the picture does.
    bool LoadPicture(std::string* error = nullptr);
    // The outline of the shape for these bounds (what the fill and the hit test use).
    QPainterPath BuildPath(const QRectF& bounds) const;

    std::uint32_t ShapeNumber() const { return shape & 0xFF; }
    bool AspectLocked() const { return (shape & kAspectLock) != 0; }

    std::uint32_t shape = rectangle;  // bits 0-7 the shape, bit 8 the aspect lock
    LabelPoint roundness{100, 100};
    float startAngle = 90.0f;
    float thicknessHandleAngle = 45.0f;  // not stored
    float endAngle = 0.0f;
    float thicknessX = 40.0f;
    float thicknessY = 40.0f;

protected:
    void OnDraw(QPainter& painter, double dpiX, double dpiY) override;

private:
    void ResetRingThickness();
};

}  // namespace brisquel::designer
