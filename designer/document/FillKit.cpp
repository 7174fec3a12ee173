/*
 * Paints gradients and pictures into paths. FillPathGradient works in device pixels: it paints
 * shrinking copies of the path around PathCentroid into an off-screen image, in parallel bands,
 * then draws that image through a clip of the path. A given cache can supply the finished image
 * instead, so the painting must depend only on what is in the cache key.
 */
#include "designer/document/FillKit.h"

#include <algorithm>
#include <cmath>

#include "designer/document/ParallelWork.h"

namespace brisquel::designer {

// The alpha byte of `rgb` is ignored. The division drops the fraction: 50 percent gives 50 * 255 /
// 100 = 127.
QColor ColorWithAlpha(QRgb rgb, int transparencyPercent) {
    const int t = std::clamp(transparencyPercent, 0, 100);
    return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb), (100 - t) * 255 / 100);
}

// Sums signed cross products over the edges, so area2 is twice the area and a subpath wound the
// other way counts as a hole. For the square (0,0) to (2,2), area2 is 8 and cx is 24, giving x =
// 24 / (3 * 8) = 1. The overall winding direction cancels in the division.
QPointF PathCentroid(const QPainterPath& path) {
    double area2 = 0, cx = 0, cy = 0, sx = 0, sy = 0;
    int count = 0;
    for (const QPolygonF& polygon : path.toSubpathPolygons()) {
        const int n = static_cast<int>(polygon.size());
        for (int i = 0; i < n; ++i) {
            const QPointF& a = polygon[i];
            const QPointF& b = polygon[(i + 1) % n];
            const double cross = a.x() * b.y() - b.x() * a.y();
            area2 += cross;
            cx += (a.x() + b.x()) * cross;
            cy += (a.y() + b.y()) * cross;
            sx += a.x();
            sy += a.y();
            ++count;
        }
    }
    if (std::fabs(area2) > 1e-9) return {cx / (3 * area2), cy / (3 * area2)};
    if (count == 0) return {};
    return {sx / count, sy / count};
}

void FillPathGradient(QPainter& painter, const QPainterPath& path, const QColor& centre,
                      const QColor& surround, PaintLayerCache* cache) {
    const QTransform world = painter.worldTransform();
    const QRect device = world.map(path).boundingRect().toAlignedRect();
    if (device.isEmpty() || device.width() > 20000 || device.height() > 20000) return;
    const auto make = [&]() -> PaintLayerCache::Layer {
        // Layers of the path shrunk towards the centroid, each replacing the one below, so
        // that a point at a fraction f of its ray takes the colour at f. Drawn off screen
        // first so that translucent colours do not pile up.
        QImage layers(device.size(), QImage::Format_ARGB32_Premultiplied);
        layers.fill(Qt::transparent);
        // A page-sized layer is painted in bands of rows on every core: each band through an
        // image of its own over the one buffer, clipped to its rows, so the pixels are those
        // of one painter.
        const unsigned cores = UsableCores();
        // One band for each 128 rows, at most two per core: 1000 rows give 7 bands if the cores
        // allow.
        const int bands = std::clamp(device.height() / 128, 1, static_cast<int>(2 * cores));
        uchar* bits = layers.bits();
        const qsizetype stride = layers.bytesPerLine();
        const QPointF c = PathCentroid(path);
        // About one step per pixel of radius: a 100 pixel wide shape gets 50.
        const int steps = std::clamp(std::max(device.width(), device.height()) / 2, 2, 256);
        RunParallel(bands, cores, [&](int band) {
            const QPainterPath own = PrivateCopy(path);
            // Wraps the shared buffer without copying it, so `layers` must stay alive and unmoved
            // until the bands are done.
            QImage view(bits, device.width(), device.height(), stride, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&view);
            if (bands > 1) {
                // A band ends where the next begins, whatever the rounding: 1000 rows in 7 bands
                // start at 0, 142, 285, leaving no row out or painted twice.
                const int top = device.height() * band / bands;
                p.setClipRect(QRect(0, top, device.width(), device.height() * (band + 1) / bands - top));
            }
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.setPen(Qt::NoPen);
            // World transform first, then the shift that puts the device rectangle's corner at the
            // layer's (0, 0).
            p.setTransform(world * QTransform::fromTranslate(-device.x(), -device.y()));
            for (int i = 0; i < steps; ++i) {
                // With 4 steps the scales are 1, 0.75, 0.5 and 0.25, and f is 0.125, 0.375, 0.625
                // and 0.875, the middle of each visible ring.
                const double scale = 1.0 - static_cast<double>(i) / steps;
                const double f = (i + 0.5) / steps;  // 0 at the edge, 1 at the centre
                const auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
                const QColor colour(mix(surround.red(), centre.red()), mix(surround.green(), centre.green()),
                                    mix(surround.blue(), centre.blue()),
                                    mix(surround.alpha(), centre.alpha()));
                const QTransform shrink =
                    QTransform::fromTranslate(c.x(), c.y()).scale(scale, scale).translate(-c.x(), -c.y());
                p.setBrush(colour);
                p.drawPath(shrink.map(own));
            }
        });
        return {layers, device.topLeft()};
    };
    // The key holds what determines the pixels; a new input to `make` has to be added to it.
    const PaintLayerCache::Layer layer =
        cache != nullptr
            ? cache->Get(
                  {path, world, {static_cast<double>(centre.rgba()), static_cast<double>(surround.rgba())}},
                  make)
            : make();
    painter.save();
    // The clip is set while the world transform still applies, because the path is in world units.
    // The transform is reset only afterwards, as the layer is already in device pixels.
    painter.setClipPath(path, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    painter.setWorldTransform(QTransform());
    painter.drawImage(layer.at, layer.image);
    painter.restore();
}

QPainterPath PrivateCopy(const QPainterPath& path) {
    QPainterPath own = path;
    // Setting an element to where it is makes the copy's data its own, and changes nothing.
    if (own.elementCount() > 0) own.setElementPositionAt(0, path.elementAt(0).x, path.elementAt(0).y);
    return own;
}

// Flipped axes double the tile, so neighbouring copies meet at identical edges. A 10 x 6 picture
// in mode 3 gives 20 x 12, with the copy mirrored both ways at (10, 6).
QImage WrapTile(const QImage& picture, int wrapMode) {
    if (picture.isNull() || wrapMode <= 0 || wrapMode >= 4) return picture;
    const bool flipX = wrapMode == 1 || wrapMode == 3, flipY = wrapMode == 2 || wrapMode == 3;
    const int w = picture.width(), h = picture.height();
    QImage tile(flipX ? 2 * w : w, flipY ? 2 * h : h, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.drawImage(0, 0, picture);
    if (flipX) p.drawImage(w, 0, picture.mirrored(true, false));
    if (flipY) p.drawImage(0, h, picture.mirrored(false, true));
    if (flipX && flipY) p.drawImage(w, h, picture.mirrored(true, true));
    return tile;
}

void DrawImageClippedToPath(QPainter& painter, const QImage& image, const QRectF& destination,
                            const QPainterPath& path) {
    if (image.isNull()) return;
    painter.save();
    painter.setClipPath(path, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    painter.drawImage(destination, image);
    painter.restore();
}

}  // namespace brisquel::designer
