#include "driver/plugins/ui/BannerWidget.h"

#include <QFontMetrics>
#include <QPainter>

#include "driver/plugins/ui/BannerLayout.h"
#include "platform/ui/Pictures.h"

namespace brisquel::driver::ui {
namespace {

// The printer picture at the banner's right edge.
constexpr int kBannerBitmap = 245;

// A font of `height` pixels whose average character is `charWidth` pixels wide.
QFont BannerFont(QFont font, int height, int charWidth, bool bold) {
    font.setPixelSize(std::max(1, height));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    const int natural = QFontMetrics(font).averageCharWidth();
    if (natural > 0 && charWidth > 0) font.setStretch(std::clamp(100 * charWidth / natural, 1, 4000));
    return font;
}

}  // namespace

BannerWidget::BannerWidget(int controlId, QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(controlId));
    setMinimumHeight(2 * QFontMetrics(font()).height() + 24);
}

void BannerWidget::SetTexts(const QStringList& texts) {
    texts_ = texts;
    const int lines = static_cast<int>(LayoutBanner(size(), BaseUnits(), texts_).lines.size());
    setMinimumHeight(7 + (std::max(lines, 1) + 1) * LayoutBanner(size(), BaseUnits(), {}).fontHeight);
    update();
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
        painter.setFont(BannerFont(font(), layout.fontHeight,
                                   line.bold ? layout.boldCharWidth : layout.normalCharWidth, line.bold));
        painter.drawText(QRect(line.origin, QSize(width() - line.origin.x(), layout.fontHeight * 2)),
                         Qt::AlignLeft | Qt::AlignTop, line.text);
    }
}

}  // namespace brisquel::driver::ui
