/*
 * Draws a push button itself, as a link or picture button, and leaves only the bevel of the framed
 * look to the style. The mouse handlers keep the hover state and the setters keep the look; a
 * change to either asks for a repaint. paintEvent then works out background, picture, font and
 * colours from that state each time, so nothing drawn is cached.
 */
#include "jobmanager/shared/CHyperButtonEx.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace brisquel::appshared {

// The lowest byte is red and the third is blue: 0x008C0000 gives red 0, green 0, blue 140.
QColor CHyperButtonEx::FromColorRef(std::uint32_t colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

CHyperButtonEx::CHyperButtonEx(QWidget* parent) : CHyperButtonEx(QString(), parent) {}

CHyperButtonEx::CHyperButtonEx(const QString& text, QWidget* parent)
    : QPushButton(text, parent),
      textColor_(FromColorRef(kTextColor)),
      hoverTextColor_(FromColorRef(kHoverTextColor)) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Click Here!"));
    setAttribute(Qt::WA_Hover, true);
}

void CHyperButtonEx::SetFlat(bool flat) {
    flat_ = flat;
    if (flat) rounded_ = false;
    update();
}

void CHyperButtonEx::SetPicture(QImage picture, QImage disabledPicture) {
    picture_ = std::move(picture);
    disabledPicture_ = std::move(disabledPicture);
    update();
}

void CHyperButtonEx::SetHovering(bool hovering) {
    // Repaints only on a real change, so repeated enter or leave events cost nothing.
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    update();
}

void CHyperButtonEx::enterEvent(QEnterEvent* event) {
    // A pointer that comes in while the left button is still marked as held does not start the
    // hover look.
    if (!mouseDown_) SetHovering(true);
    QPushButton::enterEvent(event);
}

void CHyperButtonEx::leaveEvent(QEvent* event) {
    SetHovering(false);
    QPushButton::leaveEvent(event);
}

// Hover tracking pauses while the button is held on the control.
void CHyperButtonEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseDown_ = true;
    QPushButton::mousePressEvent(event);
}

void CHyperButtonEx::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseDown_ = false;
    QPushButton::mouseReleaseEvent(event);
    // Checked after the base class has handled the release: letting go outside the button ends the
    // hover look, letting go inside keeps it.
    if (!rect().contains(event->position().toPoint())) SetHovering(false);
}

bool CHyperButtonEx::Underlined() const {
    return underlineMode_ == kUnderlineAlways || (hovering_ && underlineMode_ == kUnderlineHover);
}

QFont CHyperButtonEx::DrawingFont() const {
    QFont drawing = font();
    if (bold_) drawing.setWeight(QFont::Bold);
    drawing.setUnderline(Underlined());
    return drawing;
}

QImage CHyperButtonEx::Embossed(const QImage& picture, QColor light, QColor shadow) {
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    // One pixel wider and taller than the source, to make room for the shifted light copy: a 16x16
    // picture gives 17x17.
    QImage result(source.width() + 1, source.height() + 1, QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    // Dark pixels of the picture make the shape, as a one-bit copy would.
    auto paintShape = [&](QColor colour, int offset) {
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                const QRgb pixel = source.pixel(x, y);
                // A pixel counts when it is at least half opaque and darker than light grey: an
                // opaque grey of 128 is part of the shape, while white or a grey of 200 is left
                // out.
                if (qAlpha(pixel) >= 128 && qGray(pixel) < 192)
                    result.setPixelColor(x + offset, y + offset, colour);
            }
        }
    };
    // The light copy must come first, so that the shadow copy covers it where they overlap and
    // light shows only along the lower right edges.
    paintShape(light, 1);
    paintShape(shadow, 0);
    return result;
}

QImage CHyperButtonEx::CurrentPicture() const {
    // An enabled button shows its picture as it is. A disabled one prefers the disabled picture
    // and falls back to embossing, which is done anew on each call.
    if (isEnabled() || picture_.isNull()) return picture_;
    if (!disabledPicture_.isNull()) return disabledPicture_;
    return Embossed(picture_, palette().color(QPalette::Light), palette().color(QPalette::Dark));
}

void CHyperButtonEx::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QRect area = rect();
    const bool enabled = isEnabled();
    // A flat button gets a frame only while disabled. Any other button gets one unless it is both
    // rounded and frameless, which is the default.
    const bool framed = flat_ ? !enabled : (!rounded_ || !frameless_);

    if (framed) {
        QStyleOptionButton option;
        initStyleOption(&option);
        // The style draws just the bevel; caption and picture are drawn further down, inside the
        // frame width taken off the area.
        option.text.clear();
        option.icon = QIcon();
        if (rounded_ && enabled) option.features |= QStyleOptionButton::Flat;
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        const int edge = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        area.adjust(edge, edge, -edge, -edge);
    } else {
        const QColor fill = !enabled ? palette().color(QPalette::Button)
                            : flat_  ? palette().color(backgroundRole())
                                     : (hovering_ ? hoverBackground_ : background_);
        painter.setRenderHint(QPainter::Antialiasing, rounded_ && frameless_);
        if (rounded_ && frameless_) {
            painter.setPen(palette().color(QPalette::Dark));
            painter.setBrush(fill);
            // The half-pixel inset puts the one-pixel outline on pixel centres, so it is sharp and
            // not clipped at the edge. The corner sizes are full widths, so 13 becomes a radius of
            // 6.5.
            painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), cornerWidth_ / 2.0,
                                    cornerHeight_ / 2.0);
        } else {
            painter.fillRect(area, fill);
        }
    }

    const QImage picture = CurrentPicture();
    const QFont drawingFont = DrawingFont();
    painter.setFont(drawingFont);
    const QString caption = text();
    // Measured with the drawing font, since bold text is wider than the widget's own font
    // suggests.
    const int textWidth = caption.isEmpty() ? 0 : QFontMetrics(drawingFont).horizontalAdvance(caption);
    const int pictureWidth = picture.isNull() ? 0 : picture.width() + (caption.isEmpty() ? 0 : 2);
    int left = area.left();
    if (!picture.isNull()) {
        // Centres picture and caption as one block with a gap of 2. In an unframed button 100
        // wide, a 16-pixel picture and a 40-pixel caption give x = (100 - 18 - 40) / 2 = 21, and
        // the text starts at 39. Content wider than the button starts at 0 and runs off the right
        // side only.
        const int x = std::max(0, area.left() + (area.width() - pictureWidth - textWidth) / 2);
        const int y = area.top() + (area.height() - picture.height()) / 2;
        painter.drawImage(QPoint(x, y), picture);
        left = x + pictureWidth;
    }
    if (caption.isEmpty()) return;
    // QRect::right() is the last column inside the rectangle, hence the + 1. Without a picture the
    // text starts at the left edge of the area.
    const QRect textArea(left, area.top(), area.right() - left + 1, area.height());
    if (enabled) {
        painter.setPen(CurrentTextColor());
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    } else {
        // The system's disabled text: light copy one pixel down-right, shadow copy on top.
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(textArea.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         caption);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    }
}

}  // namespace brisquel::appshared
