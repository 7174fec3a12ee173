#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include "designer/document/PaintLayerCache.h"

namespace brisquel::designer {

// Fills the path with a gradient from `centre` at its centroid to `surround` on its edge:
// a point's colour follows where it lies on the ray from the centroid to the edge.
// The layer is made off screen; with a cache, once for each path, transform and colours.
void FillPathGradient(QPainter& painter, const QPainterPath& path, const QColor& centre,
                      const QColor& surround, PaintLayerCache* cache = nullptr);

// A copy of the path with data of its own: painting or mapping a path writes caches into the
// data its copies share, so a path painted on several threads at once is one copy each.
QPainterPath PrivateCopy(const QPainterPath& path);

// Centroid of the area the path encloses (the mean of its points for a path without area).
QPointF PathCentroid(const QPainterPath& path);

// A tile for a texture brush with the wrap mode: 0 tile, 1 flipped in x, 2 flipped in y,
// 3 flipped in both (every other copy mirrored); 4 (clamp) returns the picture as it is, which
// the caller draws once.
QImage WrapTile(const QImage& picture, int wrapMode);

// Draws the image stretched into the rectangle, clipped to the path as well as to the
// painter's current clip, which is restored afterwards.
void DrawImageClippedToPath(QPainter& painter, const QImage& image, const QRectF& destination,
                            const QPainterPath& path);

// The colour with alpha (100 - percent) x 255 / 100; percentages above 100 count as 100.
QColor ColorWithAlpha(QRgb rgb, int transparencyPercent);

// GDI+ ARGB value (alpha on top) as a Qt colour.
inline QColor ArgbToColor(std::uint32_t argb) {
    return QColor::fromRgba(static_cast<QRgb>(argb));
}

}  // namespace brisquel::designer
