/*
 * Computes where a banner's picture and text lines go, without drawing anything. LayoutBanner does
 * the arithmetic in whole pixels, and the font and room helpers work from its result.
 */
#include "driver/plugins/ui/BannerLayout.h"

#include <algorithm>

namespace brisquel::driver::ui {

BannerLayout LayoutBanner(QSize control, QSize baseUnits, const QStringList& texts) {
    BannerLayout layout;
    // At least 1, as the width is a divisor below.
    const int baseWidth = std::max(1, baseUnits.width());
    const int baseHeight = baseUnits.height();
    // Base units 8 x 16 and a control of 400 x 60 give 16 * 60 / 16 = 60, so the image spans x 340
    // to 400.
    const int imageWidth = baseHeight * control.height() / (2 * baseWidth);
    const int imageLeft = std::max(0, control.width() - imageWidth);
    layout.bitmap = QRect(imageLeft, 0, control.width() - imageLeft, control.height());

    // Multiplied before dividing to keep precision: 16 gives 144 / 10 = 14.
    layout.fontHeight = baseHeight * 9 / 10;
    layout.boldCharWidth = baseWidth * 8 / 10;
    layout.normalCharWidth = baseWidth * 7 / 10;

    int lineNumber = 0;
    for (const QString& text : texts) {
        for (const QString& part : text.split(QLatin1Char('\n'))) {
            BannerLine line;
            line.text = part;
            line.bold = lineNumber == 0;
            line.origin = line.bold ? QPoint(24, 7) : QPoint(36, 7 + lineNumber * layout.fontHeight);
            layout.lines.push_back(line);
            ++lineNumber;
        }
    }
    return layout;
}

QFont BannerLineFont(QFont base, const BannerLayout& layout, bool bold) {
    // The window's own family at its natural width: narrowing it to the layout's character
    // widths squeezed the headings into a face unlike the rest of the window.
    base.setPixelSize(std::max(1, layout.fontHeight));
    base.setWeight(bold ? QFont::Bold : QFont::Normal);
    base.setStretch(QFont::Unstretched);
    return base;
}

// Zero or negative when the image reaches the line's start.
int BannerLineRoom(const BannerLayout& layout, const BannerLine& line) {
    return layout.bitmap.left() - line.origin.x();
}

QStringList ParseBannerText(const QString& controlText) {
    static const QString kMarker = QStringLiteral("TEXT:");
    if (!controlText.startsWith(kMarker)) return {};
    QStringList texts;
    for (const QString& part : controlText.mid(kMarker.size()).split(QChar(0))) {
        if (part.isEmpty()) break;
        texts << part;
    }
    return texts;
}

}  // namespace brisquel::driver::ui
