// Drawing of the rectangle family.
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "designer/document/DrawRect.h"
#include "designer/document/FillKit.h"
#include "designer/document/HandlePictures.h"
#include "designer/document/LineKit.h"
#include "designer/document/PathShapes.h"

namespace brisquel::designer {

// Builds the closed outline that OnDraw both fills and strokes. Odd-even filling turns the second
// ellipse of a halo into a hole in the first. The two line shapes reach the default branch and get
// an empty path, since OnDraw draws them from the position instead. The rectangle is copied
// because the arc branch may widen it.
QPainterPath CDrawRect::BuildPath(const QRectF& boundsIn) const {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    QRectF bounds = boundsIn;
    // A ring thickness without a value (a damaged file) counts as none.
    const double tx = std::isfinite(thicknessX) ? thicknessX : 0.0,
                 ty = std::isfinite(thicknessY) ? thicknessY : 0.0;
    const QRectF inner(bounds.x() + tx, bounds.y() + ty, bounds.width() - 2.0 * tx,
                       bounds.height() - 2.0 * ty);
    switch (ShapeNumber()) {
        case rectangle:
            path.addRect(bounds);
            break;
        case roundRectangle: {
            // Roundness holds the full width and height of the corner ellipse, so it is halved to
            // a radius. A radius that would overlap its neighbour is cut to half the side: with
            // width 30 and roundness.x 40, rx starts at 20 and becomes 15.
            int rx = roundness.x / 2, ry = roundness.y / 2;
            if (bounds.width() <= 2.0 * rx) rx = static_cast<int>(bounds.width() / 2.0);
            if (bounds.height() <= 2.0 * ry) ry = static_cast<int>(bounds.height() / 2.0);
            const int l = static_cast<int>(bounds.x()), r = static_cast<int>(bounds.x() + bounds.width());
            const int t = static_cast<int>(bounds.y()), b = static_cast<int>(bounds.y() + bounds.height());
            // The corners follow one another as top left, top right, bottom right, bottom left,
            // and each arc starts at the angle where the one before ended (180, 270, 0, 90).
            // Changing the order of the calls would cross the outline.
            AddEllipticArc(path, QRectF(l, t, 2 * rx, 2 * ry), 180, 90);
            AddEllipticArc(path, QRectF(r - 2 * rx, t, 2 * rx, 2 * ry), 270, 90);
            AddEllipticArc(path, QRectF(r - 2 * rx, b - 2 * ry, 2 * rx, 2 * ry), 0, 90);
            AddEllipticArc(path, QRectF(l, b - 2 * ry, 2 * rx, 2 * ry), 90, 90);
            path.closeSubpath();
            break;
        }
        case ellipse:
            path.addEllipse(bounds);
            break;
        case halo:
            path.addEllipse(bounds);
            path.addEllipse(inner);
            break;
        case arc: {
            if (bounds.width() == 0) bounds.setWidth(0.1);
            const double start = std::isfinite(startAngle) ? startAngle : 0.0;
            double s = std::isfinite(endAngle) ? endAngle : 0.0;
            // Bring the end to the start or below it, less than one turn away.
            if (s > start) s -= 360.0 * std::ceil((s - start) / 360.0);
            if (start - s >= 360.0) s += 360.0 * std::floor((start - s) / 360.0);
            // The sweep lies above -360 and at most at 0. With start 0, an end of 90 becomes -270
            // and an end of -400 becomes -40; equal angles give a sweep of 0.
            const double sweep = s - start;
            AddEllipticArc(path, bounds, start, sweep);
            // The inner edge runs back from the end angle to the start, so the two arcs and the
            // closing line form one band.
            AddEllipticArc(path, inner, start + sweep, -sweep);
            path.closeSubpath();
            break;
        }
        default:
            break;
    }
    return path;
}

// The fill is drawn before the stroke, so the outline stays on top. Bit 2 of the flags turns the
// fill on and bit 1 the stroke.
void CDrawRect::OnDraw(QPainter& painter, double, double) {
    const QRectF bounds = Bounds();
    const QPainterPath path = BuildPath(bounds);
    const LineStyle outline = OutlineStyle(bounds);
    const std::uint32_t s = ShapeNumber();
    const bool fill = (flags & 2) != 0, stroke = (flags & 1) != 0;
    switch (s) {
        case rectangle:
            if (fill) {
                // This combination passes no path and has no colour fallback; in the other cases
                // FillArea steps in when DrawPictureFill returns false.
                if (fillKind == 2 && pictureFit == 1)
                    DrawPictureFill(painter, bounds, nullptr);
                else if (!DrawPictureFill(painter, bounds, &path))
                    FillArea(painter, path, path, bounds);
            }
            if (stroke) StrokePath(painter, path, outline);
            break;
        case roundRectangle:
        case arc:
        case halo:
        case ellipse:
            if (fill && !DrawPictureFill(painter, bounds, &path)) FillArea(painter, path, path, bounds);
            if (stroke) StrokePath(painter, path, outline);
            break;
        case line:
            if (stroke) {
                // The line keeps the stored corners as its ends, so swapping left with right or
                // top with bottom changes its slope or direction.
                QPainterPath l(QPointF(position.left, position.top));
                l.lineTo(position.right, position.bottom);
                StrokePath(painter, l, outline);
            }
            break;
        case lineWithArrows:
            DrawArrowLine(painter, QLineF(position.left, position.top, position.right, position.bottom),
                          outline, {leftArrow, static_cast<double>(leftArrowSize)},
                          {rightArrow, static_cast<double>(rightArrowSize)}, stroke);
            break;
        default:
            break;
    }
}

// States other than 1 and 2 draw nothing. An arc first gets dotted guides along its full outer and
// inner ellipses, then every shape gets its handles.
void CDrawRect::DrawTracker(QPainter& painter, int state) const {
    if (state != 1 && state != 2) return;
    if (ShapeNumber() == arc) {
        painter.save();
        painter.setBrush(Qt::NoBrush);
        const QRectF b = Bounds();
        const QRectF inner = b.adjusted(thicknessX, thicknessY, -thicknessX, -thicknessY);
        const auto guide = [&](const QRectF& r, const QColor& colour) {
            QPen pen(colour, 2.0);
            pen.setStyle(Qt::DotLine);
            painter.setPen(pen);
            painter.drawEllipse(r);
        };
        // The guides stand 2 and 4 units clear of the band, outwards here and inwards for the
        // inner ellipse.
        guide(b.adjusted(-2, -2, 2, 2), Qt::blue);
        guide(b.adjusted(-4, -4, 4, 4), Qt::white);
        guide(inner.adjusted(2, 2, -2, -2), Qt::blue);
        guide(inner.adjusted(4, 4, -4, -4), Qt::white);
        painter.restore();
    }
    // The special handles show pictures of the way they move; the others the squares.
    const std::uint32_t s = ShapeNumber();
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Handle numbers start at 1, so the loop includes the count itself.
    for (int n = 1; n <= GetHandleCount(); ++n) {
        const LabelPoint h = GetHandle(n);
        const QPointF at(h.x, h.y);
        if (s == roundRectangle && n == 9) {
            DrawHandlePicture(painter, HandlePicture::Move, at, 0.0);
        } else if ((s == halo && n == 9) || (s == arc && n == 11)) {
            if (AspectLocked())
                DrawHandlePicture(painter, HandlePicture::StraightArrow, at, -45.0);
            else
                DrawHandlePicture(painter, HandlePicture::Move, at, 0.0);
        } else if (s == arc && (n == 9 || n == 10)) {
            // Handles 9 and 10 stand for the two end angles of the arc, and each arrow is turned
            // by the angle it changes.
            DrawHandlePicture(painter, HandlePicture::StraightArrow, at, n == 9 ? startAngle : endAngle);
        } else {
            DrawHandleSquare(painter, h, Qt::black, Qt::white);
        }
    }
    painter.restore();
}

}  // namespace brisquel::designer
