// The paint set-up shared by the rectangle and polygon families.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "designer/document/DrawObj.h"
#include "designer/document/FillKit.h"
#include "designer/document/HatchPattern.h"
#include "designer/document/LineKit.h"

namespace brisquel::designer {
namespace {

// Colours run from `from` at the start point to `to` at the end point, and a mode other than 1, 2
// or 3 keeps the horizontal pair. For bounds from (0, 0) to (100, 50), mode 3 starts at (100, 0)
// and ends at (0, 50).
QLinearGradient Gradient(const QRectF& b, std::uint32_t mode, const QColor& from, const QColor& to) {
    QPointF start = b.topLeft(), end = b.topRight();  // horizontal
    if (mode == 1)
        end = b.bottomLeft();  // vertical
    else if (mode == 2)
        end = b.bottomRight();  // forward diagonal
    else if (mode == 3) {
        start = b.topRight();
        end = b.bottomLeft();
    }  // backward diagonal
    QLinearGradient g(start, end);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

}  // namespace

// The save and restore pair keeps pens, brushes and transforms set by OnDraw from reaching the
// next object painted.
void CDrawObj::Draw(QPainter& painter, double dpiX, double dpiY) {
    painter.save();
    OnDraw(painter, dpiX, dpiY);
    painter.restore();
}

// The edges are subtracted as doubles so far-apart coordinates cannot overflow an integer. A
// position may have its bottom below its top in value: top 100 and bottom 40 come out as y 40 and
// height 60.
QRectF CDrawObj::Bounds() const {
    return QRectF(position.left, position.top, static_cast<double>(position.right) - position.left,
                  static_cast<double>(position.bottom) - position.top)
        .normalized();
}

// Only the path gradient (kind 3) uses `gradientPath`; the other kinds fill `area`. An unknown
// kind paints nothing.
void CDrawObj::FillArea(QPainter& painter, const QPainterPath& area, const QPainterPath& gradientPath,
                        const QRectF& bounds) {
    const QColor solid = ColorWithAlpha(fillColour, fillTransparency);
    switch (fillKind) {
        case 0:
            painter.fillPath(area, solid);
            break;
        case 1: {
            // The pattern stays fixed to the object when it moves.
            const QPoint origin = HatchOrigin(bounds.center(), painter.worldTransform());
            painter.fillPath(
                area, HatchBrush(ClampHatchIndex(hatchStyle), solid.rgba(), ArgbToColor(fillColour2).rgba(),
                                 origin, painter.worldTransform()));
            break;
        }
        case 2: {
            const QImage& picture = picture_.Refresh(picturePath, DocumentFolder());
            if (picture.isNull()) break;
            QBrush brush(WrapTile(picture, static_cast<int>(pictureWrapMode)));
            // A texture brush tiles from the painter's origin, so it is shifted to the top-left of
            // the bounds; otherwise the tiles would slide inside the object as it moves.
            brush.setTransform(QTransform::fromTranslate(bounds.x(), bounds.y()));
            painter.fillPath(area, brush);
            break;
        }
        case 3: {
            const QColor a = ArgbToColor(fillColour), b = ArgbToColor(fillColour2);
            if (gradientCentreSwap == 0)
                FillPathGradient(painter, gradientPath, a, b, layers_.get());
            else
                FillPathGradient(painter, gradientPath, b, a, layers_.get());
            break;
        }
        case 4: {
            const QColor a = ArgbToColor(fillColour), b = ArgbToColor(fillColour2);
            // Directions other than 0 swap the colours, and 2 maps to mode 3 while the remaining
            // values map to mode 2. Direction 1 thus has fillColour2 at the top and fillColour at
            // the bottom.
            QLinearGradient g = gradientDirection == 0   ? Gradient(bounds, 0, a, b)
                                : gradientDirection == 1 ? Gradient(bounds, 1, b, a)
                                : gradientDirection == 2 ? Gradient(bounds, 3, b, a)
                                                         : Gradient(bounds, 2, b, a);
            painter.fillPath(area, g);
            break;
        }
        default:
            break;
    }
}

LineStyle CDrawObj::OutlineStyle(const QRectF& bounds) const {
    LineStyle style;
    style.width = lineWidth;
    style.dashStyle = dashStyle;
    style.dashCap = dashCap;
    // The gradient box grows by one unit on each side, so a flat line with bounds 0 high still
    // gets a box 2 high and two distinct gradient ends.
    if (lineFillKind == 4)
        style.brush = Gradient(bounds.adjusted(-1, -1, 1, 1), lineGradientMode, ArgbToColor(lineColour),
                               ArgbToColor(lineColour2));
    else
        style.brush = ArgbToColor(lineColour);
    return style;
}

// True means the fill is dealt with and FillArea must not follow, even when the picture is null.
// False leaves the fill, including tiled pictures, to FillArea.
bool CDrawObj::DrawPictureFill(QPainter& painter, const QRectF& bounds, const QPainterPath* clip) {
    if (fillKind != 2 || (pictureFit != 1 && pictureWrapMode != 4)) return false;
    const QImage& picture = picture_.Refresh(picturePath, DocumentFolder());
    if (picture.isNull()) return true;  // nothing to draw, and no other fill either
    QRectF target = bounds;
    // Without fitting, the picture is centred at one pixel per unit: 40 wide in bounds 100 wide
    // starts 30 in, and 140 wide overhangs by 20 on both sides.
    if (pictureFit != 1)
        target = QRectF(bounds.x() + bounds.width() * 0.5 - picture.width() * 0.5,
                        bounds.y() + bounds.height() * 0.5 - picture.height() * 0.5, picture.width(),
                        picture.height());
    if (clip != nullptr)
        DrawImageClippedToPath(painter, picture, target, *clip);
    else
        painter.drawImage(target, picture);
    return true;
}

}  // namespace brisquel::designer
