// Drawing of a text object: soft shadow, edge style, face.
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "designer/document/BitmapBlur.h"
#include "designer/document/DrawText.h"
#include "designer/document/FillKit.h"
#include "designer/document/LargeImage.h"

namespace brisquel::designer {
namespace {

QColor WithPercent(ArgbColour colour, std::uint8_t transparency) {
    return ColorWithAlpha(static_cast<QRgb>(colour), transparency);
}

}  // namespace

void CDrawText::DrawBlurredLayer(QPainter& painter, const QRectF& r, bool stroke, const QColor& colour,
                                 double penWidth, int blur, QPointF offset) const {
    QRectF dest = r;
    QPainterPath path = PrivateCopy(textPath);  // painted on several threads at once
    if (PathKind() == 0) {
        // A turned straight text may leave its rectangle: use the square of its diagonal.
        const double d = std::sqrt(r.width() * r.width() + r.height() * r.height());
        dest = QRectF(r.x() - (d - r.width()) / 2, r.y() - (d - r.height()) / 2, d, d);
        path.translate((d - r.width()) / 2, (d - r.height()) / 2);
    }
    const double halfW = dest.width() / 2, halfH = dest.height() / 2;
    // Layers beyond 4096 pixels a side (a text over 2.7 m wide) are left out like a failed one.
    if (!(halfW >= 1) || !(halfH >= 1) || halfW > 4096 || halfH > 4096) return;
    const auto make = [&]() -> PaintLayerCache::Layer {
        QImage layer =
            NewZeroedImage(static_cast<int>(halfW), static_cast<int>(halfH), QImage::Format_ARGB32);
        if (layer.isNull()) return {};
        {
            QPainter p(&layer);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                             QPainter::TextAntialiasing);
            p.scale(0.5, 0.5);
            if (stroke) {
                // The pen is edge-size bitmap pixels wide, twice that in units.
                p.strokePath(path, QPen(colour, penWidth * 2.0));
            } else {
                p.fillPath(path, colour);
            }
        }
        CBitmapBlur blurrer;
        return {blurrer.Blur(std::move(layer), static_cast<float>(blur) / 32.0f), {}};
    };
    // The layer is in the text's own units: every band of a printed page uses the same one.
    const QImage blurred = layers_
                               ->Get({path,
                                      QTransform(),
                                      {stroke ? 1.0 : 0.0, static_cast<double>(colour.rgba()), penWidth,
                                       static_cast<double>(blur), halfW, halfH}},
                                     make)
                               .image;
    if (blurred.isNull()) return;
    dest.translate(offset);
    painter.drawImage(dest, blurred);
}

void CDrawText::OnDraw(QPainter& painter, double dpiX, double) {
    const QFont font = MakeFont(fontName, fontSize, fontStyle, dpiX > 0 ? dpiX : kLayoutDpi);
    const double h = QFontMetricsF(font).lineSpacing();
    const QColor face = WithPercent(textColour, transparency);
    const QRectF r = Bounds();

    if (shadow != 0) {
        const QColor shade = WithPercent(0xFF000000u, shadowTransparency);
        // Positive y moves the shadow down on the label (y points up).
        DrawBlurredLayer(painter, r, false, shade, 0, shadowBlur, QPointF(shadowX, -shadowY));
    }

    // The bands of a printed page paint the text on several threads at once.
    const QPainterPath p = PrivateCopy(textPath).translated(r.x(), r.y());
    const QColor edge = WithPercent(edgeColour, edgeTransparency);
    switch (edgeStyle) {
        case 0:
            painter.fillPath(p, face);
            break;
        case 1:
            painter.strokePath(p, QPen(edge, edgeSize));
            painter.fillPath(p, face);
            break;
        case 2:
        case 3: {
            const QColor light = edge;
            const QColor dark(edge.red() / 2, edge.green() / 2, edge.blue() / 2, edge.alpha());
            const QColor base = WithPercent(fillColour, edgeTransparency);
            const QColor& first = edgeStyle == 2 ? light : dark;
            const QColor& second = edgeStyle == 2 ? dark : light;
            painter.fillPath(p, first);
            painter.fillPath(p.translated(h / 32, h / 32), second);
            painter.fillPath(p.translated(h / 32 - h / 64, h / 32 - h / 64),
                             QColor(base.red(), base.green(), base.blue(), edge.alpha()));
            break;
        }
        case 4:
        case 5:
            DrawBlurredLayer(painter, r, true, edge, edgeSize, edgeBlur, QPointF());
            if (edgeStyle == 4) painter.fillPath(p, face);
            break;
        default:
            break;
    }
}

}  // namespace brisquel::designer
