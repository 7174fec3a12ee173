#include "designer/editor/print/CAdjustColorButton.h"

#include <QPainter>

#include "designer/document/DrawDoc.h"

namespace brisquel::designer {

CAdjustColorButton::CAdjustColorButton(QWidget* parent) : QPushButton(parent) {
    setFocusPolicy(Qt::NoFocus);
}

QImage CAdjustColorButton::Adjusted() const {
    QImage image = picture_.convertToFormat(QImage::Format_ARGB32);
    CDrawDoc::AdjustColours(image, saturation, gamma);
    return image;
}

void CAdjustColorButton::paintEvent(QPaintEvent*) {
    ++paintCount;
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPoint(0, 0), Adjusted(), QRect(QPoint(0, 0), size()));
}

}  // namespace brisquel::designer
