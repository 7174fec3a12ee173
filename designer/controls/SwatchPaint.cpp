/*
 * Turns a fill description into painter calls: PaintSwatch picks a branch by fillKind and passes
 * hatches and linear gradients to the two public helpers. Its result concerns the caption, not
 * success: true comes only from the branches that put white in place of a hatch or picture. A
 * cleared fill and an unreadable picture both return false with the rectangle unpainted.
 */
#include "designer/controls/SwatchPaint.h"

#include <QLinearGradient>
#include <QPainterPath>

#include "designer/document/FillKit.h"
#include "designer/document/HatchPattern.h"

namespace brisquel::designer {

void FillLinearGradient(QPainter& painter, const QRect& rect, int direction, const QColor& from,
                        const QColor& to) {
    // QRectF's right edge is x + width, while QRect's is one less: for x 10 and width 20 the
    // gradient runs from 10 to 30, not 29.
    const QRectF r(rect);
    // Direction 0, and any value outside 1-3, keeps this left-to-right line.
    QPointF start = r.topLeft(), end = r.topRight();
    if (direction == 1) {
        end = r.bottomLeft();
    } else if (direction == 2) {
        end = r.bottomRight();
    } else if (direction == 3) {
        start = r.topRight();
        end = r.bottomLeft();
    }
    QLinearGradient gradient(start, end);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(rect, gradient);
}

void FillHatch(QPainter& painter, const QRect& rect, int hatch, Argb foreground, Argb background) {
    painter.fillRect(rect, HatchBrush(ClampHatchIndex(hatch), static_cast<QRgb>(foreground),
                                      static_cast<QRgb>(background), QPoint(0, 0), painter.worldTransform()));
}

bool PaintSwatch(QPainter& painter, const QRect& rect, const FillState& fill, const SwatchOptions& options) {
    if (fill.cleared) return false;
    const QColor solid = RefToQColor(options.colour);
    switch (fill.fillKind) {
        case 1:
            if (options.hideEffects) {
                painter.fillRect(rect, Qt::white);
                return true;
            }
            FillHatch(painter, rect, fill.hatch, fill.fillColour, fill.fillColour2);
            return false;
        case 2: {
            if (options.hideEffects || options.picture == nullptr) {
                painter.fillRect(rect, Qt::white);
                return true;
            }
            const QImage& picture = *options.picture;
            if (picture.isNull()) return false;
            painter.save();
            // The unscaled drawImage below can be larger than the swatch; the clip stops it from
            // spilling over, and restore() removes the clip again.
            painter.setClipRect(rect);
            // A non-zero fit wins over wrap and stretches the picture to the rectangle, whatever
            // its proportions.
            if (fill.fit != 0) {
                painter.drawImage(QRectF(rect), picture);
            } else if (fill.wrap == 4) {
                painter.drawImage(rect.topLeft(), picture);
            } else {
                QBrush brush(WrapTile(picture, fill.wrap));
                // A texture brush starts at the painter's origin, so it is shifted: in a rectangle
                // at (30, 5) the first tile starts at (30, 5).
                brush.setTransform(QTransform::fromTranslate(rect.x(), rect.y()));
                painter.fillRect(rect, brush);
            }
            painter.restore();
            return false;
        }
        case 3: {
            QPainterPath path;
            path.addRect(QRectF(rect));
            const QColor a = ArgbToQColor(fill.fillColour);
            const QColor b = ArgbToQColor(fill.fillColour2);
            painter.save();
            if (fill.centreSwap)
                FillPathGradient(painter, path, b, a);
            else
                FillPathGradient(painter, path, a, b);
            painter.restore();
            return false;
        }
        case 4:
            FillLinearGradient(painter, rect, fill.gradientDirection, ArgbToQColor(fill.fillColour),
                               ArgbToQColor(fill.fillColour2));
            return false;
        default:
            // Plain fills take the colour from the options, not from fill.fillColour.
            painter.fillRect(rect, solid);
            return false;
    }
}

}  // namespace brisquel::designer
