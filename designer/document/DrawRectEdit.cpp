// Handles, hit tests and handle drags of the rectangle family.
#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "designer/document/DrawRect.h"
#include "designer/document/Geometry.h"

namespace brisquel::designer {
namespace {

using geometry::kPi;
using geometry::Radians;
using geometry::Trunc;
using geometry::Wrap360;

struct Frame {
    std::int32_t l, t, r, b, w, h, cx, cy;
};

// Gives the edges in order with the size and the centre. The centre is whole units: edges 0 and 25
// give 12.
Frame FrameOf(const LabelRect& position) {
    const LabelRect n = Normalized(position);
    return {n.left,
            n.top,
            n.right,
            n.bottom,
            n.right - n.left,
            n.bottom - n.top,
            (n.left + n.right) / 2,
            (n.top + n.bottom) / 2};
}

// Where the ring's inner edge crosses the ray at `degrees`, for a thickness handle.
LabelPoint RingHandle(const Frame& f, double degrees, double thicknessX, double thicknessY) {
    // Starts on the outer ellipse at this angle and steps inward by the thickness. A 200 by 200
    // frame centred on (100, 100) with thickness 40 puts the handle for 0 degrees at (160, 100).
    const double a = Radians(degrees);
    return {Trunc(f.cx + std::cos(a) * (f.w / 2) - std::cos(a) * thicknessX),
            Trunc(f.cy + std::sin(a) * (f.h / 2) - std::sin(a) * thicknessY)};
}

}  // namespace

// Shape-specific handles are numbered after the eight of the frame: 9 is the corner rounding or
// halo thickness, and for an arc 9 and 10 are the angles and 11 the thickness. GetHandle,
// GetHandleCursor and MoveHandleTo rely on the same numbers.
int CDrawRect::GetHandleCount() const {
    switch (ShapeNumber()) {
        case line:
        case lineWithArrows:
            return 2;
        case roundRectangle:
        case halo:
            return 9;
        case arc:
            return 11;
        default:
            return 8;
    }
}

LabelPoint CDrawRect::GetHandle(int handle) const {
    const std::uint32_t s = ShapeNumber();
    const Frame f = FrameOf(position);
    // Line ends come from the raw position, because ordering the edges could turn the line into
    // the other diagonal.
    if (s == line || s == lineWithArrows) {
        return handle == 2 ? LabelPoint{position.right, position.bottom}
                           : LabelPoint{position.left, position.top};
    }
    // The rounding is twice the distance from the right and bottom edges, so 100 puts the handle
    // 50 units in; MoveHandleTo doubles the distance to get back.
    if (s == roundRectangle && handle == 9) return {f.r - roundness.x / 2, f.b - roundness.y / 2};
    if (s == halo && handle == 9)
        return RingHandle(f, AspectLocked() ? 45.0 : startAngle, thicknessX, thicknessY);
    if (s == arc && (handle == 9 || handle == 10)) {
        // The angle handles sit midway through the ring: for a width of 200 and a thickness of 40
        // the radius is 80, between the inner 60 and the outer 100.
        const double a = Radians(handle == 9 ? startAngle : endAngle);
        return {Trunc(std::cos(a) * (f.w - thicknessX) / 2.0 + f.cx),
                Trunc(std::sin(a) * (f.h - thicknessY) / 2.0 + f.cy)};
    }
    if (s == arc && handle == 11)
        return RingHandle(f, AspectLocked() ? 45.0 : thicknessHandleAngle, thicknessX, thicknessY);
    return CDrawObj::GetHandle(handle);
}

HandleCursor CDrawRect::GetHandleCursor(int handle) const {
    const std::uint32_t s = ShapeNumber();
    // The second end of a line stands for handle 5 of the base class, as it does in MoveHandleTo.
    if ((s == line || s == lineWithArrows) && handle == 2) return CDrawObj::GetHandleCursor(5);
    if (s == roundRectangle && handle == 9) return HandleCursor::SizeNWSE;
    if ((s == arc && handle >= 9) || (s == halo && handle == 9)) return HandleCursor::SizeAll;
    return CDrawObj::GetHandleCursor(handle);
}

// Sets the ring to a sixteenth of the frame on each axis: 320 by 160 gives 20 and 10. It reads
// `position`, so it must run after a resize.
void CDrawRect::ResetRingThickness() {
    const LabelRect n = Normalized(position);
    thicknessX = static_cast<float>(Trunc((static_cast<double>(n.right) - n.left) / 16));
    thicknessY = static_cast<float>(Trunc((static_cast<double>(n.bottom) - n.top) / 16));
}

void CDrawRect::MoveHandleTo(int handle, LabelPoint p, const ViewContext* view) {
    const std::uint32_t s = ShapeNumber();
    if ((s == line || s == lineWithArrows) && (handle == 1 || handle == 2)) {
        // The opposite end stays put and anchors the 45-degree snap, which comes after the grid
        // snap.
        const LabelPoint fixed = handle == 1 ? LabelPoint{position.right, position.bottom}
                                             : LabelPoint{position.left, position.top};
        if (view != nullptr && view->alt) {
            if (view->snapStepX >= 1) p.x = (p.x / view->snapStepX) * view->snapStepX;
            if (view->snapStepY >= 1) p.y = (p.y / view->snapStepY) * view->snapStepY;
        }
        if (view != nullptr && view->shift) p = geometry::SnapTo45Degrees(fixed, p);
        CDrawObj::MoveHandleTo(handle == 1 ? 1 : 5, p, view);
        return;
    }
    // With the aspect locked, all eight frame handles resize about the centre, and the larger of
    // the two distances decides. At ratio 2, a pointer 100 across and 30 up or down gives half
    // sizes 100 and 50.
    if (handle >= 1 && handle <= 8 && AspectLocked()) {
        const LabelPoint c{(position.left + position.right) / 2, (position.top + position.bottom) / 2};
        // A zero, negative or non-finite ratio would break the divisions below, so it counts as 1.
        const double ratio = std::isfinite(aspectRatio) && aspectRatio > 0 ? aspectRatio : 1.0;
        std::int32_t hx = std::abs(p.x - c.x), hy = std::abs(p.y - c.y);
        if (hx > hy)
            hy = Trunc(hx / ratio);
        else
            hx = Trunc(hy * ratio);
        // The top gets the larger y value here, as in LoadPicture; code that needs ordered edges
        // goes through Normalized or Bounds.
        const LabelRect r{c.x - hx, c.y + hy, c.x + hx, c.y - hy};
        if (r != position) {
            Invalidate(view);
            position = r;
            Invalidate(view);
        }
        if (s == arc || s == halo) {
            ResetRingThickness();
            Invalidate(view);
        }
        return;
    }
    if (handle >= 1 && handle <= 8 && (s == arc || s == halo)) {
        CDrawObj::MoveHandleTo(handle, p, view);
        ResetRingThickness();
        Invalidate(view);
        return;
    }
    const Frame f = FrameOf(position);
    const double dx = static_cast<double>(p.x) - f.cx, dy = static_cast<double>(p.y) - f.cy;
    // Scaling each offset by the other dimension treats the ellipse as a circle. In a 200 by 100
    // frame, the offset (100, 50) gives 45 degrees.
    const auto angleOf = [&] { return std::atan2(f.w * dy, f.h * dx) * 180.0 / kPi; };
    // Ring thickness from the point on the handle's ray: w / 2 - dx / cos a and h / 2 - dy / sin a.
    // On an axis one of the two has no value; the other axis's distance stands in for it.
    const auto setThickness = [&](double degrees) {
        const double a = Radians(degrees);
        const double c = std::cos(a), sn = std::sin(a);
        // The cosine of 90 degrees is a tiny number in floating point rather than exact zero,
        // hence the threshold. At 0 degrees in a 200 by 200 frame, dx = 60 gives 60 for both axes
        // and a thickness of 40.
        double rx = std::fabs(c) > 1e-9 ? dx / c : std::nan("");
        double ry = std::fabs(sn) > 1e-9 ? dy / sn : std::nan("");
        if (std::isnan(rx)) rx = ry;
        if (std::isnan(ry)) ry = rx;
        const double halfW = f.w / 2, halfH = f.h / 2;
        double tx = halfW - rx, ty = halfH - ry;
        if (!std::isfinite(tx)) tx = 0;
        if (!std::isfinite(ty)) ty = 0;
        // Held between zero and half the frame, so the inner edge cannot pass the centre.
        thicknessX = static_cast<float>(std::clamp(tx, 0.0, halfW));
        thicknessY = static_cast<float>(std::clamp(ty, 0.0, halfH));
    };
    if (s == roundRectangle && handle == 9) {
        std::int32_t x = p.x, y = p.y;
        // The handle is kept between the middle of the frame and one unit inside the edge. For a
        // frame from 0 to 200, x stays within 100 to 199 and the rounding within 2 to 200.
        if (x > f.r - 1)
            x = f.r - 1;
        else if (x < f.l + f.w / 2)
            x = f.l + f.w / 2;
        if (y > f.b - 1)
            y = f.b - 1;
        else if (y < f.t + f.h / 2)
            y = f.t + f.h / 2;
        roundness = {(f.r - x) * 2, (f.b - y) * 2};
        Invalidate(view);
        return;
    }
    if (s == halo && handle == 9) {
        double angle = angleOf();
        if (!AspectLocked()) angle = 45.0;
        startAngle = static_cast<float>(angle);
        setThickness(angle);
        Invalidate(view);
        return;
    }
    if (s == arc && handle == 9) {
        const float newStart = Wrap360(angleOf());
        // Dragging the start turns the whole arc, keeping its sweep: start 90 and end 0 with a new
        // start of 120 give an end of 30. The end is computed first because it needs the old
        // start.
        endAngle = Wrap360(static_cast<double>(endAngle) - (static_cast<double>(startAngle) - newStart));
        startAngle = newStart;
        Invalidate(view);
        return;
    }
    if (s == arc && handle == 10) {
        // Only the end moves here, so this drag changes the sweep.
        endAngle = Wrap360(angleOf());
        Invalidate(view);
        return;
    }
    if (s == arc && handle == 11) {
        double angle = angleOf();
        if (!AspectLocked()) angle = 45.0;
        thicknessHandleAngle = static_cast<float>(angle);
        setThickness(angle);
        Invalidate(view);
        return;
    }
    CDrawObj::MoveHandleTo(handle, p, view);
}

bool CDrawRect::Intersects(const LabelRect& rect) const {
    const LabelRect r = Normalized(rect);
    const LabelRect n = Normalized(position);
    // A horizontal or vertical line has a frame without area, so the quick frame test is skipped
    // for it and the exact test below decides.
    const bool empty = n.left >= n.right || n.top >= n.bottom;
    if (!empty && !RectsIntersect(n, r)) return false;
    const std::uint32_t s = ShapeNumber();
    if (s == line || s == lineWithArrows)
        return SegmentBandHit({position.left, position.top}, {position.right, position.bottom}, rect);
    return BuildPath(Bounds()).intersects(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

void CDrawRect::CopyAttributes(const CDrawObj& source) {
    CDrawObj::CopyAttributes(source);
    // Copying `shape` also copies the aspect lock. A source of another class leaves these fields
    // as they were.
    if (const auto* s = dynamic_cast<const CDrawRect*>(&source)) {
        shape = s->shape;
        roundness = s->roundness;
        startAngle = s->startAngle;
        endAngle = s->endAngle;
        thicknessX = s->thicknessX;
        thicknessY = s->thicknessY;
    }
}

bool CDrawRect::LoadPicture(std::string* error) {
    // Placed only whole: judged on the bytes the picture was decoded from.
    const QImage& image = picture_.Refresh(picturePath, DocumentFolder());
    if (image.isNull() || !picture_.Whole()) {
        if (error != nullptr) *error = picture_.Error().empty() ? "No picture is named." : picture_.Error();
        return false;
    }
    position.right = position.left + image.width();
    // The bottom lies below the top in value: top 500 and a picture 120 high give 380. The aspect
    // ratio is renewed afterwards because locked drags in MoveHandleTo scale by it.
    position.bottom = position.top - image.height();
    RecomputeAspectRatio();
    return true;
}

}  // namespace brisquel::designer
