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
    // The picture carries its device pixel ratio: it draws at its own size in the button's
    // pixels, cut to the button.
    painter.setClipRect(rect());
    painter.drawImage(QPoint(0, 0), Adjusted());
}

}  // namespace brisquel::designer
