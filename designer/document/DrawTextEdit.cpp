// Format setters, handles and hit tests of the text object.
#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "designer/document/DrawText.h"
#include "designer/document/Geometry.h"
#include "designer/document/HandlePictures.h"

namespace brisquel::designer {
namespace {

using geometry::kPi;
using geometry::Trunc;
using geometry::Wrap360;

}  // namespace

// All fields are set before the one RecalcPath call, because the outlines depend on them together.
// For straight text that call also resizes the rectangle around its centre.
void CDrawText::SetFormat(std::string newText, std::uint32_t newPathStyle, ArgbColour colour,
                          std::uint32_t newJustification, std::uint8_t newTransparency, double newRotation,
                          std::int32_t newTracking, std::int32_t newLeading) {
    text = std::move(newText);
    pathStyle = newPathStyle;
    textColour = colour;
    justification = newJustification;
    transparency = ClampPercent(newTransparency);
    rotation = static_cast<float>(newRotation);
    tracking = newTracking;
    leading = newLeading;
    RecalcPath();
}

void CDrawText::SetFont(std::string name, std::int32_t size, std::uint32_t style) {
    fontName = std::move(name);
    fontSize = std::clamp(size, kMinFontSize, kMaxFontSize);
    fontStyle = style;
    RecalcPath();
}

// RecalcPath is not needed here: edge and shadow values do not enter the glyph outlines.
void CDrawText::SetEffects(ArgbColour newEdgeColour, std::uint8_t newEdgeStyle, std::uint8_t newEdgeSize,
                           std::uint8_t newEdgeBlur, std::uint8_t newEdgeTransparency, std::int32_t newShadow,
                           std::int32_t newShadowX, std::int32_t newShadowY, std::uint8_t newShadowBlur,
                           std::uint8_t newShadowTransparency) {
    edgeColour = newEdgeColour;
    edgeStyle = newEdgeStyle;
    edgeSize = newEdgeSize;
    edgeBlur = newEdgeBlur;
    edgeTransparency = ClampPercent(newEdgeTransparency);
    shadow = newShadow;
    shadowX = newShadowX;
    shadowY = newShadowY;
    shadowBlur = newShadowBlur;
    shadowTransparency = ClampPercent(newShadowTransparency);
}

// The colour arrives with red in its low byte, while textColour keeps red above green and blue.
// 0x00FF8000 thus becomes 0xFF0080FF. The incoming top byte is dropped and the result is opaque.
void CDrawText::SetTextColor(std::uint32_t colour) {
    const std::uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    textColour = 0xFF000000u | (r << 16) | (g << 8) | b;
    Invalidate();
}

// Straight text has a single handle, on a circle around the centre with half the width as radius.
// With rotation 90, width 200 and the centre at (0, 0), the angle is 180 degrees and the handle
// sits at (-100, 0). Other handle numbers give a default point.
LabelPoint CDrawText::GetHandle(int handle) const {
    const LabelRect n = Normalized(position);
    const std::int32_t cx = (n.left + n.right) / 2, cy = (n.top + n.bottom) / 2;
    const std::int32_t w = n.right - n.left, h = n.bottom - n.top;
    if (PathKind() == 0) {
        if (handle != 1) return {};
        const double r = w / 2;
        const double a = (rotation + 90.0) * kPi / 180.0;
        return {Trunc(cx + r * std::cos(a)), Trunc(cy + r * std::sin(a))};
    }
    if (handle == 9) {
        // For curved text the rotation is the parameter of the ellipse, not the direction seen
        // from the centre; the two differ once width and height differ. MoveHandleTo has to undo
        // exactly this mapping.
        const double a = rotation * kPi / 180.0;
        return {Trunc(cx + (w / 2) * std::cos(a)), Trunc(cy + (h / 2) * std::sin(a))};
    }
    return CDrawObj::GetHandle(handle);
}

LabelRect CDrawText::GetHandleRect(int handle) const {
    if (PathKind() == 0 || handle != 9) return CDrawObj::GetHandleRect(handle);
    // The start handle answers over its whole picture.
    const LabelPoint h = GetHandle(9);
    const int w = kStartHandleHitSize.width(), t = kStartHandleHitSize.height();
    // Adding the full size to the left and top edges keeps odd sizes whole: a width of 25 runs
    // from x - 12 to x + 13.
    return {h.x - w / 2, h.y - t / 2, h.x - w / 2 + w, h.y - t / 2 + t};
}

HandleCursor CDrawText::GetHandleCursor(int handle) const {
    if (PathKind() == 0 || handle == 9) return HandleCursor::SizeAll;
    switch (handle) {
        case 2:
        case 6:
            return HandleCursor::SizeNS;
        case 3:
        case 7:
            return HandleCursor::SizeNWSE;
        case 4:
        case 8:
            return HandleCursor::SizeWE;
        // Opposite handles share a cursor; 1 and 5 arrive here.
        default:
            return HandleCursor::SizeNESW;
    }
}

// Handles the rotation handle of straight text, the start handle of curved text and resizing with
// a locked aspect, each with its own return; other moves go to the base class.
void CDrawText::MoveHandleTo(int handle, LabelPoint p, const ViewContext* view) {
    const LabelRect n = Normalized(position);
    const std::int32_t cx = (n.left + n.right) / 2, cy = (n.top + n.bottom) / 2;
    const double dx = static_cast<double>(p.x) - cx, dy = static_cast<double>(p.y) - cy;
    if (PathKind() == 0 && handle == 1) {
        // Inverse of GetHandle, which adds the 90 degrees. A point straight to the left of the
        // centre has direction 180 and gives rotation 90.
        rotation = Wrap360(std::atan2(dy, dx) * 180.0 / kPi - 90.0);
        Invalidate(view);
        RecalcPath();
        return;
    }
    if (PathKind() != 0 && handle == 9) {
        const double w = static_cast<double>(n.right) - n.left, h = static_cast<double>(n.bottom) - n.top;
        // Weighting dy by the width and dx by the height turns the direction back into the ellipse
        // parameter. On a 400 x 200 ellipse, rotation 45 puts the handle at (141, 70) from the
        // centre, and dragging it there gives about 44.8; the rest is lost to whole coordinates.
        rotation = Wrap360(std::atan2(w * dy, h * dx) * 180.0 / kPi);
        Invalidate(view);
        RecalcPath();
        return;
    }
    if (PathKind() != 0 && (pathStyle & 0x100) != 0 && handle >= 1 && handle <= 8) {
        // An unusable ratio counts as 1, which also keeps the division below away from zero.
        const double ratio = std::isfinite(aspectRatio) && aspectRatio > 0 ? aspectRatio : 1.0;
        std::int32_t hx = std::abs(p.x - cx), hy = std::abs(p.y - cy);
        // The larger offset decides and the other follows from the ratio. With ratio 2, a pointer
        // 100 across and 30 up gives half sizes of 100 and 50. The rectangle grows around its
        // centre, whichever handle is dragged.
        if (hx > hy)
            hy = Trunc(hx / ratio);
        else
            hx = Trunc(hy * ratio);
        const LabelRect r{cx - hx, cy + hy, cx + hx, cy - hy};
        if (r != position) {
            // Invalidated once with the old rectangle and once with the new, so both areas are
            // repainted.
            Invalidate(view);
            position = r;
            Invalidate(view);
        }
        RecalcPath();
        return;
    }
    CDrawObj::MoveHandleTo(handle, p, view);
    // Curved outlines are laid out to the rectangle, so they must follow its new size.
    if (PathKind() != 0) RecalcPath();
}

// Curved text is hit on its ring only: the odd-even rule leaves the inside of the inner ellipse
// open, so a test rectangle lying wholly there misses. Straight text is hit on its turned
// rectangle, gaps between the letters included.
bool CDrawText::Intersects(const LabelRect& rect) const {
    const LabelRect r = Normalized(rect);
    const QRectF test(r.left, r.top, r.right - r.left, r.bottom - r.top);
    const QRectF bounds = Bounds();
    QPainterPath shape;
    shape.setFillRule(Qt::OddEvenFill);
    if (PathKind() != 0) {
        shape.addEllipse(bounds);
        shape.addEllipse(bounds.adjusted(bandWidth, bandWidth, -bandWidth, -bandWidth));
    } else {
        QPainterPath box;
        box.addRect(bounds);
        const QPointF c = bounds.center();
        // Qt applies these factors from left to right: centre to the origin, turn, and back. The
        // angle is the one GetHandle uses.
        const QTransform turn = QTransform::fromTranslate(-c.x(), -c.y()) *
                                QTransform().rotate(rotation + 90.0) *
                                QTransform::fromTranslate(c.x(), c.y());
        shape = turn.map(box);
    }
    return shape.intersects(test);
}

// Tests the glyph outlines, not the object's rectangle. They are stored relative to a corner, so
// they are moved to the label first. Text without outlines has an empty box, which
// QRectF::contains reports as not contained.
bool CDrawText::IsInside(const LabelRect& rect) const {
    const LabelRect r = Normalized(rect);
    const QRectF outer(r.left, r.top, r.right - r.left, r.bottom - r.top);
    const QRectF glyphs = textPath.boundingRect().translated(Bounds().topLeft());
    return outer.contains(glyphs);
}

LabelRect CDrawText::GetExtent(const LabelRect& rect) const {
    LabelRect e = CDrawObj::GetExtent(rect);
    if (PathKind() == 0) {
        const LabelRect n = Normalized(e);
        const double w = static_cast<double>(n.right) - n.left, h = static_cast<double>(n.bottom) - n.top;
        // Straight text may stand at any angle, so the extent is a square with the diagonal as its
        // side: 300 x 400 gives 500, or 250 to each side of the centre.
        const std::int32_t d = Trunc(std::sqrt(w * w + h * h));
        const std::int32_t cx = (n.left + n.right) / 2, cy = (n.top + n.bottom) / 2;
        e = {cx - d / 2, cy - d / 2, cx + d / 2, cy + d / 2};
    }
    const std::int32_t sx = std::abs(shadowX), sy = std::abs(shadowY);
    // Each blur is divided on its own in whole numbers, so values below 16 add nothing and 40 adds
    // 2.
    const std::int32_t blur = shadowBlur / 16 + edgeBlur / 16;
    const LabelRect n = Normalized(e);
    return {n.left - sx - blur, n.top - sy - blur, n.right + sx + blur, n.bottom + sy + blur};
}

// A source that is not a text passes on only what the base class copies. The outlines are not
// copied but rebuilt at the end from the copied fields.
void CDrawText::CopyAttributes(const CDrawObj& source) {
    CDrawObj::CopyAttributes(source);
    const auto* s = dynamic_cast<const CDrawText*>(&source);
    if (s == nullptr) return;
    // Every text field, and the position too: straight text sizes itself.
    const LabelRect keep = s->position;
    const std::string name = s->fontName;
    text = s->text;
    rotation = s->rotation;
    textColour = s->textColour;
    faceReserveString = s->faceReserveString;
    faceReserveColour = s->faceReserveColour;
    faceReserveKind = s->faceReserveKind;
    faceReserveValue = s->faceReserveValue;
    fontName = name;
    fontSize = s->fontSize;
    fontStyle = s->fontStyle;
    pathStyle = s->pathStyle;
    styleReserve = s->styleReserve;
    justification = s->justification;
    transparency = s->transparency;
    edgeStyle = s->edgeStyle;
    edgeColour = s->edgeColour;
    edgeReserveString = s->edgeReserveString;
    edgeReserveColour = s->edgeReserveColour;
    edgeReserveKind = s->edgeReserveKind;
    edgeReserveValue = s->edgeReserveValue;
    edgeSize = s->edgeSize;
    edgeBlur = s->edgeBlur;
    edgeTransparency = s->edgeTransparency;
    shadow = s->shadow;
    shadowX = s->shadowX;
    shadowY = s->shadowY;
    shadowBlur = s->shadowBlur;
    shadowTransparency = s->shadowTransparency;
    tracking = s->tracking;
    leading = s->leading;
    position = keep;
    // RecalcPath refreshes the ratio for straight text only, so curved text needs this call after
    // its position changes.
    RecomputeAspectRatio();
    RecalcPath();
}

void CDrawText::DrawTracker(QPainter& painter, int state) const {
    if (state != 1 && state != 2) return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const QPen blue(QColor(0, 0, 255), 2.0), red(QColor(255, 0, 0), 2.0);
    QPen dotBlue = blue, dotRed = red;
    dotBlue.setStyle(Qt::DotLine);
    dotRed.setStyle(Qt::DotLine);
    const auto square = [&](LabelPoint h) { DrawHandleSquare(painter, h, red.color(), blue.color()); };
    const auto arrow = [&](LabelPoint h, double degrees) {
        DrawHandlePicture(painter, HandlePicture::StraightArrow, QPointF(h.x, h.y), degrees);
    };
    const QRectF b = Bounds();
    if (PathKind() == 0) {
        // Drawn before the painter is turned, because GetHandle already includes the rotation; the
        // dotted rectangles after it rely on the turned painter.
        arrow(GetHandle(1), rotation + 90.0);  // the rotation arrow, across the radius
        const QPointF c = b.center();
        painter.translate(c);
        painter.rotate(rotation + 90.0);
        painter.translate(-c);
        painter.setPen(dotBlue);
        painter.drawRect(b);
        painter.setPen(dotRed);
        painter.drawRect(b.adjusted(-2, -2, 2, 2));
    } else {
        for (int n = 1; n <= 8; ++n) square(GetHandle(n));
        arrow(GetHandle(9), rotation);  // the start handle, along the ring
        // The same inner ellipse as in Intersects, so the guides show the ring that can be hit.
        const QRectF inner = b.adjusted(bandWidth, bandWidth, -bandWidth, -bandWidth);
        painter.setPen(dotBlue);
        painter.drawEllipse(b);
        painter.drawEllipse(inner);
        painter.setPen(dotRed);
        painter.drawEllipse(b.adjusted(-2, -2, 2, 2));
        painter.drawEllipse(inner.adjusted(-2, -2, 2, 2));
    }
    painter.restore();
}

}  // namespace brisquel::designer
