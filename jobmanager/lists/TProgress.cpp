/*
 * Draws a progress bar with a rounded trough, solid or block fill and a centred text. The free
 * functions do the geometry without touching the widget: paintEvent turns the value into a
 * fraction, the fraction into rectangles, and paints those into a pixmap that is copied to the
 * screen in one step. The setters only store state and leave the drawing to the next paint event.
 */
#include "jobmanager/lists/TProgress.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "common/TraceWriter.h"

namespace brisquel::lists {

double ProgressFraction(int position, int minimum, int maximum) {
    // An empty or reversed range counts as no progress, which also avoids a division by zero and
    // the reversed bounds that std::clamp does not allow. Position 30 in 10 to 50 gives 20 / 40 =
    // 0.5.
    if (maximum <= minimum) return 0.0;
    const double clamped = std::clamp(position, minimum, maximum);
    return (clamped - minimum) / (static_cast<double>(maximum) - minimum);
}

QSize TroughRadii(int width, int height) {
    // A radius never exceeds half its side, so opposite corners cannot overlap: a width of 4 gives
    // 2, a width of 10 gives 3.
    return QSize(width <= 6 ? width / 2 : 3, height <= 6 ? height / 2 : 3);
}

std::vector<QRect> ProgressBlocks(int width, int height, double fraction, bool smooth, bool vertical) {
    std::vector<QRect> blocks;
    if (smooth) {
        if (vertical) {
            const int filled = static_cast<int>(height * fraction);
            if (filled > 0) blocks.emplace_back(0, height - filled, width, filled);
        } else {
            const int filled = static_cast<int>(width * fraction);
            if (filled > 0) blocks.emplace_back(0, 0, filled, height);
        }
        return blocks;
    }
    const int side = vertical ? height : width;
    // Blocks sit 2 pixels apart. A side of 200 gives blocks of 182 / 18 = 10 pixels starting every
    // 12; at half progress the count is int(9.9) = 9 and the last block ends at 106. Adding 0.9
    // makes a small fraction such as 0.01 show one block, while 0 shows none. A side under 36
    // gives none at all.
    const int block = (side - 18) / 18;
    const int count = static_cast<int>(18 * fraction + 0.9);
    if (block <= 0) return blocks;
    for (int i = 0; i < count; ++i) {
        const int start = i * (block + 2);
        // At full progress the last blocks can start beyond the bar: with a side of 200 the 18th
        // would start at 204.
        if (start >= side) break;
        if (vertical)
            blocks.emplace_back(0, height - start - block, width, block);
        else
            blocks.emplace_back(start, 0, block, height);
    }
    return blocks;
}

// The trace writer may be null, which turns tracing off. Otherwise it must outlive the bar,
// because the destructor writes to it too.
TProgress::TProgress(QWidget* parent, TraceWriter* trace) : QProgressBar(parent), trace_(trace) {
    Trace("TProgress");
    QFont font = QApplication::font();
    font.setPointSize(9);
    setFont(font);
    setTextVisible(false);
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TProgress::~TProgress() {
    Trace("~TProgress");
}

void TProgress::Trace(std::string_view operation) const {
    if (trace_) trace_->Write("TProgress::" + std::string(operation));
}

void TProgress::SetPos(int position) {
    Trace("SetPos");
    // QProgressBar ignores a value outside its range, so without the clamp the bar would stay
    // where it was instead of going to the nearer end.
    if (maximum() >= minimum()) position = std::clamp(position, minimum(), maximum());
    setValue(position);
}

void TProgress::SetText(std::string_view text) {
    Trace("SetText");
    text_ = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    update();
}

std::string TProgress::GetText() const {
    Trace("GetText");
    return text_.toStdString();
}

void TProgress::SetSmooth(bool smooth) {
    smooth_ = smooth;
    update();
}

void TProgress::paintEvent(QPaintEvent*) {
    Trace("OnPaint");
    const int w = width(), h = height();
    const int l = 0, t = 0, r = w - 1, b = h - 1;
    const bool vertical = orientation() == Qt::Vertical;
    const double fraction = ProgressFraction(value(), minimum(), maximum());
    const std::vector<QRect> blocks = ProgressBlocks(w, h, fraction, smooth_, vertical);

    QPixmap buffer(size());
    QPainter painter(&buffer);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Active, QPalette::Window));

    const QSize radii = TroughRadii(w, h);
    QPainterPath trough;
    trough.addRoundedRect(QRectF(l, t, r - l, b - t), radii.width(), radii.height());
    painter.setPen(QPen(QColor(0, 0, 0), 1));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawPath(trough);

    QPainterPath inside;
    inside.addRoundedRect(QRectF(l + 2, t + 2, (r - 2) - (l + 2), (b - 1) - (t + 2)), 1, 1);
    QRect filled;
    painter.save();
    // The blocks start at the widget's edge and span its full thickness; the clip keeps them off
    // the trough's border.
    painter.setClipPath(inside);
    for (const QRect& block : blocks) {
        painter.fillRect(block, QColor(0, 0, 255));
        // The union also spans the gaps between blocks, so the text changes colour once, at the
        // end of the fill, and not at every gap.
        filled = filled.united(block);
    }
    painter.restore();

    if (!text_.isEmpty()) {
        // The fill reaches from the bar's start to the end of its last block, across the bar.
        QRect over;
        if (!filled.isEmpty())
            over =
                vertical ? QRect(0, filled.top(), w, h - filled.top()) : QRect(0, 0, filled.right() + 1, h);
        const QRegion whole(rect());
        const QRegion fillRegion(over);
        const struct {
            QRegion clip;
            QPalette::ColorRole role;
        } passes[] = {{fillRegion, QPalette::HighlightedText},
                      {whole.subtracted(fillRegion), QPalette::WindowText}};
        for (const auto& pass : passes) {
            if (pass.clip.isEmpty()) continue;
            painter.save();
            painter.setClipRegion(pass.clip);
            painter.setPen(colours.color(QPalette::Active, pass.role));
            painter.setFont(font());
            if (vertical) {
                // Reads upward, centred in the client area.
                painter.translate(0, h);
                // After the shift and the turn, x runs upward from the bottom edge and y runs to
                // the right, so the rectangle's width is the widget's height.
                painter.rotate(-90);
                painter.drawText(QRect(0, 0, h, w), static_cast<int>(Qt::AlignCenter) | Qt::TextSingleLine,
                                 text_);
            } else {
                painter.drawText(rect(), static_cast<int>(Qt::AlignCenter) | Qt::TextSingleLine, text_);
            }
            painter.restore();
        }
    }
    // Painting on the pixmap must end before it is used as a source.
    painter.end();
    QPainter(this).drawPixmap(0, 0, buffer);
}

}  // namespace brisquel::lists
