// Drawing of the polygon family.
#include <vector>

#include <QPainter>
#include <QPainterPath>

#include "designer/document/DrawPoly.h"
#include "designer/document/FillKit.h"
#include "designer/document/LineKit.h"
#include "designer/document/PathShapes.h"

namespace brisquel::designer {

// The fill goes down first and the outline over it, so the line covers the edge of the fill. Bit 1
// of `flags` turns the fill on and bit 0 the outline; open shapes are not filled.
void CDrawPoly::OnDraw(QPainter& painter, double, double) {
    if (points.empty()) return;
    const QRectF bounds = Bounds();
    std::vector<QPointF> pts;
    pts.reserve(points.size());
    for (const auto& p : points) pts.emplace_back(p.x, p.y);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    if (polyShape == curve || polyShape == closedCurve) {
        AddCardinalCurve(path, pts, polyShape == closedCurve);
    } else {
        path.addPolygon(QPolygonF(QList<QPointF>(pts.begin(), pts.end())));
        if (polyShape == polygon) path.closeSubpath();
    }
    const bool fill = (flags & 2) != 0, stroke = (flags & 1) != 0;
    if (fill && (polyShape == polygon || polyShape == closedCurve)) {
        // A centred picture in a closed curve is clipped to the bounding box, not to the curve.
        // The result can be ignored, since for this combination DrawPictureFill returns true.
        if (fillKind == 2 && pictureFit != 1 && pictureWrapMode == 4 && polyShape == closedCurve) {
            QPainterPath box;
            box.addRect(bounds);
            DrawPictureFill(painter, bounds, &box);
        } else if (!DrawPictureFill(painter, bounds, &path)) {
            FillArea(painter, path, path, bounds);
        }
    }
    if (stroke) StrokePath(painter, path, OutlineStyle(bounds));
}

void CDrawPoly::DrawTracker(QPainter& painter, int state) const {
    // Handles appear only in states 1 and 2.
    if (state != 1 && state != 2) return;
    painter.save();
    for (int n = 1; n <= GetHandleCount(); ++n) {
        const LabelPoint h = GetHandle(n);
        // The selected point gets a red square of 20 units inside a blue frame of 24, both centred
        // on the handle; the others get the plain handle square.
        if (n == selectedPoint) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(0, 0, 255), 2.0));
            painter.drawRect(QRect(h.x - 12, h.y - 12, 24, 24));
            painter.fillRect(QRect(h.x - 10, h.y - 10, 20, 20), QColor(255, 0, 0));
        } else {
            painter.setBrush(Qt::NoBrush);
            DrawHandleSquare(painter, h, Qt::black, Qt::white);
        }
    }
    painter.restore();
}

}  // namespace brisquel::designer
