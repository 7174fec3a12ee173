/*
 * Draws a bar of used space or play time with a text over it. SetUsed and SetTime turn an amount
 * into a position and a text, which SetPos and SetText store, and paintEvent works out the
 * coloured zones afresh from the stored state. To avoid needless drawing, SetPos compares the new
 * pixel length with drawnLength_, and SetText ignores an unchanged text.
 */
#include "jobmanager/editors/CSpaceUsedCtrl.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace brisquel::editors {

CSpaceUsedCtrl::CSpaceUsedCtrl(QWidget* parent, bool vertical) : QWidget(parent), vertical_(vertical) {
    // Painting covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSpaceUsedCtrl::SetRange(int lower, int upper) {
    lower_ = lower;
    upper_ = upper;
    // A position inside the range never gives a length of -1, so the next SetPos is sure to
    // repaint.
    drawnLength_ = -1;
    update();
}

int CSpaceUsedCtrl::BarLength() const {
    // An empty or reversed range counts as an empty bar and avoids a division by zero.
    if (upper_ <= lower_) return 0;
    const double fraction = static_cast<double>(position_ - lower_) / (upper_ - lower_);
    return static_cast<int>(fraction * width());
}

// Repaints at once, but only if the length in whole pixels differs: in a range of 0 to 1000 at
// width 100, going from 500 to 501 stays at 50 pixels. The position is stored either way.
int CSpaceUsedCtrl::SetPos(int position) {
    const int previous = position_;
    position_ = position;
    const int length = BarLength();
    if (length != drawnLength_) {
        drawnLength_ = length;
        repaint();
    }
    return previous;
}

int CSpaceUsedCtrl::SetStep(int step) {
    const int previous = step_;
    step_ = step;
    return previous;
}

// The swap leaves the former colour in the parameter, which is returned. No colour means the
// palette's own.
std::optional<QColor> CSpaceUsedCtrl::SetBarColor(std::optional<QColor> colour) {
    std::swap(colour, barColour_);
    update();
    return colour;
}

std::optional<QColor> CSpaceUsedCtrl::SetBkColor(std::optional<QColor> colour) {
    std::swap(colour, backgroundColour_);
    update();
    return colour;
}

std::optional<QColor> CSpaceUsedCtrl::SetTextColor(std::optional<QColor> colour) {
    std::swap(colour, textColour_);
    update();
    return colour;
}

void CSpaceUsedCtrl::SetShowText(bool show) {
    if (show == showText_) return;
    showText_ = show;
    update();
}

void CSpaceUsedCtrl::SetText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

// Units change at 1024 and 1048576 bytes: 1023 gives "1023 bytes used" and 1536 gives "1.50 Kbytes
// used".
QString CSpaceUsedCtrl::UsedText(std::int64_t bytes) {
    if (bytes < 1024) return QString::asprintf("%lld bytes used", static_cast<long long>(bytes));
    if (bytes < 1048576) return QString::asprintf("%.2f Kbytes used", static_cast<double>(bytes) / 1024.0);
    return QString::asprintf("%.2f Mbytes used", static_cast<double>(bytes) / 1048576.0);
}

QString CSpaceUsedCtrl::TimeText(unsigned minutes, unsigned seconds) {
    return QString::asprintf("%2.2u:%2.2u", minutes, seconds);
}

// A full capacity lands on position 90, not 100, so an overfull disc can still show as longer: 350
// of 700 bytes gives 45.
void CSpaceUsedCtrl::SetUsed(std::int64_t bytes) {
    // A capacity of 0 would divide by zero: the bar stays empty, the text still tells.
    SetPos(capacity_ == 0 ? 0 : static_cast<int>(bytes * 90 / capacity_));
    SetText(UsedText(bytes));
}

// Position 100 stands for 6600 seconds, so 55 minutes give 50; longer times are not capped.
void CSpaceUsedCtrl::SetTime(unsigned minutes, unsigned seconds) {
    const double total = static_cast<double>(minutes) * 60.0 + seconds;
    SetPos(static_cast<int>(total / 6600.0 * 100.0));
    SetText(TimeText(minutes, seconds));
}

// Each value is an end point measured from the start edge, not a width. With limits 0.5 and 0.8,
// 0.9 gives green 0.5, yellow 0.8 and red 0.9, while 0.6 gives green 0.5, yellow 0.6 and no red.
CSpaceUsedCtrl::Zones CSpaceUsedCtrl::ZonesFor(double f, double firstLimit, double secondLimit) {
    Zones zones;
    zones.green = f <= firstLimit ? f : firstLimit;
    zones.yellow = f <= firstLimit ? 0 : (f <= secondLimit ? f : secondLimit);
    zones.red = f > secondLimit ? f : 0;
    return zones;
}

QColor CSpaceUsedCtrl::BarColor() const {
    return barColour_.value_or(palette().color(QPalette::Highlight));
}

QColor CSpaceUsedCtrl::BackgroundColor() const {
    return backgroundColour_.value_or(palette().color(QPalette::Base));
}

void CSpaceUsedCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    drawnLength_ = -1;
}

void CSpaceUsedCtrl::paintEvent(QPaintEvent*) {
    ++paintCount_;
    QPainter painter(this);
    const QRect client = rect();
    painter.fillRect(client, BackgroundColor());
    if (lower_ >= upper_) return;
    const double f = static_cast<double>(position_ - lower_) / (upper_ - lower_);
    const Zones zones = ZonesFor(f);
    // Each zone is drawn from the start edge over the one before, red first.
    auto zoneRect = [&](double fraction) {
        if (vertical_) {
            const int length = static_cast<int>(fraction * client.height());
            // y grows downwards, so a vertical bar starts at the bottom: a quarter of height 200
            // begins at y 150.
            return QRect(0, client.height() - length, client.width(), length);
        }
        return QRect(0, 0, static_cast<int>(fraction * client.width()), client.height());
    };
    painter.fillRect(zoneRect(zones.red), QColor(255, 0, 0));
    painter.fillRect(zoneRect(zones.yellow), QColor(255, 255, 0));
    const QRect green = zoneRect(zones.green);
    painter.fillRect(green, QColor(0, 255, 0));
    if (vertical_ || !showText_) return;

    const QString text = text_.isEmpty() ? QString::asprintf("%d%%", static_cast<int>(f * 100)) : text_;
    if (parentWidget()) painter.setFont(parentWidget()->font());
    const int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
    // Twice, so the text reads on the green part and on the rest alike.
    painter.save();
    painter.setClipRect(green);
    painter.setPen(textColour_.value_or(BackgroundColor()));
    painter.drawText(client, flags, text);
    painter.restore();
    // QRect::right() is the last pixel inside, hence the 1: with 60 green pixels of 200, this clip
    // starts at x 60 and is 140 wide.
    painter.setClipRect(QRect(green.right() + 1, 0, client.width() - green.width(), client.height()));
    painter.setPen(textColour_.value_or(BarColor()));
    painter.drawText(client, flags, text);
}

}  // namespace brisquel::editors
