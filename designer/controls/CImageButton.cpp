/*
 * Paints a button from one of three stored pixmaps and lays a translucent black veil over it when
 * disabled. Enter and leave events set hover_, SetPressed sets the owner's mark, and paintEvent
 * passes both, with the button's own down or checked state, to PickImageButtonPicture. SetBitmaps
 * must supply the pictures and size first, as they start out null and zero.
 */
#include "designer/controls/CImageButton.h"

#include <QPaintEvent>
#include <QPainter>

#include "designer/controls/ImageButtonRules.h"

namespace brisquel::designer {

CImageButton::CImageButton(QWidget* parent) : CSeekButton(parent) {}

void CImageButton::SetBitmaps(const QPixmap& normal, const QPixmap& down, const QPixmap& hot, int width,
                              int height, bool roundedCorners) {
    normal_ = normal;
    down_ = down;
    hot_ = hot;
    width_ = width;
    height_ = height;
    roundedCorners_ = roundedCorners;
}

void CImageButton::SetPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    // repaint() paints a visible button before returning, so the new mark shows even if the caller
    // keeps the event loop busy.
    repaint();
}

QSize CImageButton::sizeHint() const {
    // Until SetBitmaps gives a positive width and height, the seek button's hint applies.
    if (width_ > 0 && height_ > 0) return QSize(width_, height_);
    return CSeekButton::sizeHint();
}

void CImageButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    CSeekButton::enterEvent(event);
}

void CImageButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    CSeekButton::leaveEvent(event);
}

void CImageButton::paintEvent(QPaintEvent* event) {
    if (rect().intersected(event->rect()).isEmpty()) return;
    QPainter painter(this);
    const QPixmap* picture = &normal_;
    switch (PickImageButtonPicture(hover_, pressed_, isDown() || isChecked())) {
        case ImageButtonPicture::kNormal:
            picture = &normal_;
            break;
        case ImageButtonPicture::kDown:
            picture = &down_;
            break;
        case ImageButtonPicture::kHot:
            picture = &hot_;
            break;
    }
    // Always from the button's corner: a partial repaint must not shift the picture.
    const QRect area(0, 0, width_, height_);
    // The source is in the picture's own pixels, more than the area's on a high-density screen.
    painter.drawPixmap(area.topLeft(), *picture,
                       QRectF(QPointF(0, 0), QSizeF(area.size()) * picture->devicePixelRatio()));

    // Set after the picture is drawn, so these hints affect only the veil, where antialiasing
    // smooths the edge of the corner shade.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    const QColor veil(0, 0, 0, kVeilAlpha);
    if (!isEnabled()) {
        painter.fillRect(area, veil);
    } else if (roundedCorners_) {
        painter.fillPath(ImageButtonCornerShade(width_, height_), veil);
    }
}

}  // namespace brisquel::designer
