#include "jobmanager/shared/CIconButton.h"

#include <QPainter>
#include <algorithm>

namespace brisquel::appshared {

CIconButton::CIconButton(QWidget* parent) : QPushButton(parent) {}

void CIconButton::SetImage(QImage image) {
    image_ = std::move(image);
    updateGeometry();
    update();
}

void CIconButton::SetImagePosition(double factor) {
    factor_ = factor;
    updateGeometry();
    update();
}

QSize CIconButton::sizeHint() const {
    QSize size = QPushButton::sizeHint();
    if (image_.isNull()) return size;
    const QSize picture = image_.deviceIndependentSize().toSize();
    size.setHeight(std::max(size.height(), picture.height() + 4));
    if (text().isEmpty() || factor_ == 2.0) return size;
    // The picture's centre sits a quarter of the width in from its side, the text's in the
    // middle: they clear each other when the width is twice the picture and the text side
    // by side (a small gap and the frame's margin included).
    constexpr int kGap = 6;
    const int textWidth = fontMetrics().horizontalAdvance(text().remove('&'));
    size.setWidth(std::max(size.width(), 2 * (picture.width() + textWidth + kGap)));
    return size;
}

int CIconButton::ImageCentreX(int right, int width, double factor) {
    return right - static_cast<int>(width * 0.25 * factor);
}

QRect CIconButton::ImageRect() const {
    const QRect area = rect();
    const int centreX = ImageCentreX(area.right(), area.width(), factor_);
    const int centreY = area.top() + area.height() / 2;
    // The picture's size on the screen: a picture drawn for a high-density screen has more
    // pixels than it covers.
    const QSize size = image_.deviceIndependentSize().toSize();
    return QRect(centreX - size.width() / 2, centreY - size.height() / 2, size.width(), size.height());
}

void CIconButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(ImageRect().topLeft(), image_);
}

}  // namespace brisquel::appshared
