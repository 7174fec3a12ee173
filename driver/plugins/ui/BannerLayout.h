#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <vector>

// Where the banner at the top of every status and popup dialog puts its image and its lines.
namespace brisquel::driver::ui {

struct BannerLine {
    QString text;
    QPoint origin;  // top-left of the text, in the control's pixels
    bool bold = false;
};

struct BannerLayout {
    QRect bitmap;             // where bitmap 245 is stretched to
    int fontHeight = 0;       // both fonts, pixels
    int boldCharWidth = 0;    // average character width the first line is laid out for
    int normalCharWidth = 0;  // that the further lines are laid out for
    std::vector<BannerLine> lines;
};

// Lays out `texts` (a line feed inside one starts a new line) in a banner control of `control`
// pixels on a dialog whose base units are `baseUnits` (width: average character width, height:
// character height). The image is right-aligned and as high as the control, over a width of
// (base height x control height) / (2 x base width), never left of 0. The font is 0.9 x the base
// height; the first line is bold, 0.8 x the base width per character, at (24, 7); the further
// lines are 0.7 x the base width, at x 36 and y = 7 + line number x font height.
BannerLayout LayoutBanner(QSize control, QSize baseUnits, const QStringList& texts);

// The font a banner line is drawn with: `base` (the window's font) at the layout's height,
// bold for the first line, in its natural width.
QFont BannerLineFont(QFont base, const BannerLayout& layout, bool bold);

// The room that a line leaves before the image: the control's pixels between the line's
// origin and the image's left edge.
int BannerLineRoom(const BannerLayout& layout, const BannerLine& line);

// The banner text kept in a control: "TEXT:" followed by NUL-separated texts up to an empty
// one. Anything else gives no texts.
QStringList ParseBannerText(const QString& controlText);

}  // namespace brisquel::driver::ui
