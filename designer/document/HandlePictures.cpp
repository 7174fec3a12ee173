/*
 * Draws the handle arrows as vector paths, built anew for each call. DrawHandlePicture places and
 * turns the painter, then paints the shape from Outline, which starts from one vertical arrow and
 * adds a crossing one for Move.
 */
#include "designer/document/HandlePictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace brisquel::designer {
namespace {

// The double-headed arrow along the vertical axis, centred on the origin.
constexpr double kHalfLength = 23.0;  // tip to centre
constexpr double kHeadLength = 12.0;
constexpr double kHeadHalfWidth = 11.0;
constexpr double kShaftHalfWidth = 3.5;
// The pen is centred on the outline, so half the rim lies outside: 23 + 1.25 = 24.25 units, inside
// kHandleReach.
constexpr double kRimWidth = 2.5;

QPolygonF VerticalArrow() {
    // The heads begin 23 - 12 = 11 units from the centre.
    const double neck = kHalfLength - kHeadLength;
    return QPolygonF({{0, kHalfLength},
                      {kHeadHalfWidth, neck},
                      {kShaftHalfWidth, neck},
                      {kShaftHalfWidth, -neck},
                      {kHeadHalfWidth, -neck},
                      {0, -kHalfLength},
                      {-kHeadHalfWidth, -neck},
                      {-kShaftHalfWidth, -neck},
                      {-kShaftHalfWidth, neck},
                      {-kHeadHalfWidth, neck},
                      {0, kHalfLength}});
}

QPainterPath Outline(HandlePicture picture) {
    QPainterPath path;
    path.addPolygon(VerticalArrow());
    if (picture == HandlePicture::Move) {
        QPainterPath across;
        across.addPolygon(QTransform().rotate(90).map(VerticalArrow()));
        // Uniting the arrows removes the edges inside the crossing, where the white rim would
        // otherwise be drawn too.
        path = path.united(across);
    }
    return path.simplified();
}

}  // namespace

void DrawHandlePicture(QPainter& painter, HandlePicture picture, QPointF at, double degrees) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(at);
    painter.rotate(degrees);
    painter.setPen(QPen(Qt::white, kRimWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::black);
    painter.drawPath(Outline(picture));
    painter.restore();
}

}  // namespace brisquel::designer
