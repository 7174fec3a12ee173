/*
 * Draws the dialogs' pictures in code, a grey box with the bitmap's number on a green ground, and
 * makes the green see-through for display. MakePictureControl runs both steps and puts the result
 * in a label.
 */
#include "driver/plugins/ui/DialogBitmaps.h"

#include <QBitmap>
#include <QLabel>
#include <QPainter>

namespace brisquel::driver::ui {

QImage DialogBitmap(int bitmapId) {
    const QSize size = bitmapId == kBannerBitmap ? QSize(64, 48) : QSize(120, 90);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0, 255, 0));
    QPainter painter(&image);
    // Smoothed edges would blend with the green into shades that the exact colour match of the
    // mask misses.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(64, 64, 64));
    painter.setBrush(QColor(200, 200, 210));
    painter.drawRoundedRect(QRect(QPoint(4, size.height() / 4), QSize(size.width() - 8, size.height() / 2)),
                            4, 4);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(bitmapId));
    return image;
}

QPixmap WithGreenTransparent(const QImage& image) {
    QPixmap pixmap = QPixmap::fromImage(image);
    // Pixels of exactly this green become transparent, so it must equal the fill colour in
    // DialogBitmap.
    pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(qRgb(0, 255, 0), Qt::MaskInColor)));
    return pixmap;
}

QLabel* MakePictureControl(int bitmapId, int controlId, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::number(controlId));
    const QPixmap pixmap = WithGreenTransparent(DialogBitmap(bitmapId));
    label->setPixmap(pixmap);
    label->setFixedSize(pixmap.size());
    return label;
}

}  // namespace brisquel::driver::ui
