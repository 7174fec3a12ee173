#include "jobmanager/app/Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace brisquel::jobmanager {
namespace {

QImage Blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Picture 183 is the wizard's default: it stands for DVD-video burns and also for no job
// type at all (nothing selected), so it names no job.
const char* WizardCaption(int bitmap) {
    switch (bitmap) {
        case 172:
            return "Print";
        case 173:
            return "Burn and Print";
        case 174:
            return "Audio";
        case 175:
            return "Disc to Disc";
        case 176:
            return "Disc to Image";
        case 177:
            return "Streaming";
        case 178:
            return "Mixed";
        case 179:
            return "Auto Insert";
        default:
            return "";
    }
}

}  // namespace

QImage GoButtonImage() {
    QImage image = Blank(32, 32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2E, 0x9D, 0x3A));
    painter.setPen(QPen(QColor(0x1B, 0x5E, 0x20), 2));
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygonF({QPointF(12, 9), QPointF(24, 16), QPointF(12, 23)}));
    return image;
}

QImage StopButtonImage() {
    QImage image = Blank(32, 32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF octagon;
    for (int i = 0; i < 8; ++i) {
        const double angle = (22.5 + 45.0 * i) * M_PI / 180.0;
        octagon << QPointF(16 + 14 * std::cos(angle), 16 + 14 * std::sin(angle));
    }
    painter.setBrush(QColor(0xC6, 0x28, 0x28));
    painter.setPen(QPen(QColor(0x7F, 0x00, 0x00), 2));
    painter.drawPolygon(octagon);
    painter.fillRect(QRectF(10, 14, 12, 4), Qt::white);
    return image;
}

QImage WizardPicture(int bitmap) {
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(QColor(0xF4, 0xF6, 0xF8));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disc, and the job's name under it.
    painter.setPen(QPen(QColor(0x60, 0x70, 0x80), 2));
    painter.setBrush(QColor(0xC8, 0xD4, 0xE0));
    painter.drawEllipse(QPointF(100, 50), 36, 36);
    painter.setBrush(QColor(0xF4, 0xF6, 0xF8));
    painter.drawEllipse(QPointF(100, 50), 8, 8);
    painter.setPen(QColor(0x30, 0x38, 0x40));
    painter.drawText(QRect(0, 92, 200, 24), Qt::AlignCenter, WizardCaption(bitmap));
    return image;
}

}  // namespace brisquel::jobmanager
