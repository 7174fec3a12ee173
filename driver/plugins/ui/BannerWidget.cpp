#include "driver/plugins/ui/BannerWidget.h"

#include <QFontMetrics>
#include <QPainter>

#include "driver/plugins/ui/BannerLayout.h"
#include "platform/ui/Pictures.h"

namespace brisquel::driver::ui {
namespace {

// The printer picture at the banner's right edge.
constexpr int kBannerBitmap = 245;

// Space kept between the longest line and the image.
constexpr int kTextGap = 8;

}  // namespace

BannerWidget::BannerWidget(int controlId, QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(controlId));
    // As high as its lines: a taller banner would widen its picture over the text.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(2 * QFontMetrics(font()).height() + 24);
}

void BannerWidget::SetTexts(const QStringList& texts) {
    texts_ = texts;
    const int lines = static_cast<int>(LayoutBanner(size(), BaseUnits(), texts_).lines.size());
    setMinimumHeight(7 + (std::max(lines, 1) + 1) * LayoutBanner(size(), BaseUnits(), {}).fontHeight);
    updateGeometry();
    update();
}

QSize BannerWidget::minimumSizeHint() const {
    // As wide as the longest line needs beside the image: the dialog grows to its banner.
    const int height = minimumHeight();
    // The picture's width depends on the height alone (any control wider than it shows it whole).
    const BannerLayout empty = LayoutBanner(QSize(QWIDGETSIZE_MAX, height), BaseUnits(), {});
    const int imageWidth = empty.bitmap.width();
    const BannerLayout layout = LayoutBanner(QSize(imageWidth, height), BaseUnits(), texts_);
    int width = 0;
    for (const BannerLine& line : layout.lines) {
        const QFontMetrics metrics(BannerLineFont(font(), layout, line.bold));
        width = std::max(width, line.origin.x() + metrics.horizontalAdvance(line.text) + kTextGap);
    }
    return {width + imageWidth, height};
}

QSize BannerWidget::sizeHint() const {
    return minimumSizeHint();
}

QSize BannerWidget::BaseUnits() const {
    const QFontMetrics metrics(font());
    return {metrics.averageCharWidth(), metrics.height()};
}

void BannerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const BannerLayout layout = LayoutBanner(size(), BaseUnits(), texts_);
    if (!layout.bitmap.isEmpty())
        painter.drawPixmap(layout.bitmap.topLeft(),
                           brisquel::ui::RenderPicture(kBannerBitmap, layout.bitmap.size(), devicePixelRatioF()));
    painter.setPen(Qt::black);
    for (const BannerLine& line : layout.lines) {
        painter.setFont(BannerLineFont(font(), layout, line.bold));
        painter.drawText(QRect(line.origin, QSize(BannerLineRoom(layout, line), layout.fontHeight * 2)),
                         Qt::AlignLeft | Qt::AlignTop, line.text);
    }
}

}  // namespace brisquel::driver::ui
