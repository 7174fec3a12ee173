/*
 * Lets the style paint a normal push button and then draws a picture on top, placed by a factor of
 * the button's width.
 */
#include "jobmanager/shared/CIconButton.h"

#include <QPainter>

namespace brisquel::appshared {

CIconButton::CIconButton(QWidget* parent) : QPushButton(parent) {}

void CIconButton::SetImage(QImage image) {
    image_ = std::move(image);
    update();
}

void CIconButton::SetImagePosition(double factor) {
    factor_ = factor;
    update();
}

// With right 99 and width 100, factor 1.0 gives 99 - 25 = 74 and factor 3.0 gives 99 - 75 = 24.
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
    // The base class must paint first, or its background would cover the picture.
    QPushButton::paintEvent(event);
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(ImageRect().topLeft(), image_);
}

}  // namespace brisquel::appshared
