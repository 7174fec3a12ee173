/*
 * Paints a ruler of nine lettered colour bands that slides under a fixed arrow as the offset
 * changes. SetOffset stores the offset and asks for a repaint; paintEvent then takes each band's
 * place from BandCentre and draws the arrow last, on top. The same code serves both directions by
 * working along one axis and swapping coordinates at the end.
 */
#include "designer/editor/print/CPrintPosButton.h"

#include <QPainter>
#include <QPainterPath>

namespace brisquel::designer {
namespace {

// Has to equal the step of the calibration dialog's spin controls, so that one spin step moves the
// bands by one sixteenth.
constexpr double kStepInches = 0.00375;

}  // namespace

CPrintPosButton::CPrintPosButton(QWidget* parent) : QPushButton(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void CPrintPosButton::SetOffset(float inches) {
    offset_ = inches;
    update();
}

// A band is as long as the ruler, and index 4 (G) is the centre at no offset. On a 160 pixel ruler
// G lies at 80; one step of 0.00375 inch takes it to 70, and 16 steps bring H to 80.
double CPrintPosButton::BandCentre(int index) const {
    const double length = horizontal_ ? width() : height();
    const float steps = offset_ / static_cast<float>(kStepInches);
    const double shift = length / 2.0 - length / 16.0 * steps;
    return shift + length * (index - 4);
}

void CPrintPosButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    const double length = horizontal_ ? width() : height();
    const double across = horizontal_ ? height() : width();
    const QColor stripes[] = {QColor(255, 255, 0), QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)};
    // Axis coordinates to the widget: along the width for the horizontal ruler.
    auto band = [this](double start, double extent, double acrossExtent) {
        return horizontal_ ? QRectF(start, 0, extent, acrossExtent) : QRectF(0, start, acrossExtent, extent);
    };
    QFont font(QStringLiteral("Ariel"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(150);
    // Bands outside the widget are simply clipped. The limit of 0.27 inch is 72 steps, or four and
    // a half bands, which brings the outer edge of C or K to the arrow's tip.
    for (int i = 0; i < 9; ++i) {
        const double centre = BandCentre(i);
        const double start = centre - length / 2;
        for (int s = 0; s < 4; ++s)
            painter.fillRect(band(start + s * length / 4, length / 4, across), stripes[s]);
        const QRectF cell = band(start, length, across);
        QPainterPath letter;
        letter.addText(0, 0, font, QString(QChar('C' + i)));
        const QRectF bounds = letter.boundingRect();
        // Centres the drawn outline itself by its bounding box, so the letter's baseline and side
        // spacing do not shift it.
        letter.translate(cell.center() - bounds.center());
        painter.setPen(QPen(Qt::black, 2));
        painter.setBrush(Qt::white);
        painter.drawPath(letter);
    }
    // The reference arrow, its tip at the centre.
    const QPointF c = QRectF(rect()).center();
    QPolygonF arrow;
    if (horizontal_) {
        arrow << c << c + QPointF(80, 40) << c + QPointF(80, 20) << c + QPointF(200, 20)
              << c + QPointF(200, -20) << c + QPointF(80, -20) << c + QPointF(80, -40);
    } else {
        arrow << c << c + QPointF(40, 80) << c + QPointF(20, 80) << c + QPointF(20, 200)
              << c + QPointF(-20, 200) << c + QPointF(-20, 80) << c + QPointF(-40, 80);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(arrow);
}

}  // namespace brisquel::designer
