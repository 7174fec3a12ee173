/*
 * Renders colour swatches into a small image and checks single pixels for each kind of fill:
 * solid, hatch, picture and two gradients. The image starts out in a ground colour, so a pixel
 * that still has it shows that nothing was painted there. PaintSwatch also reports whether a
 * caption on top should be black, which matters where an effect is replaced by plain white. The
 * last test goes through a CColourPicker to check when it reads its picture file again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include "tests/support/QtApp.h"
#include "designer/controls/CColourPicker.h"
#include "designer/controls/SwatchPaint.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// Opaque and unlike the fill colours used below, so it cannot be mistaken for painted output.
constexpr QRgb kGround = 0xFF123456;

QImage Render(const FillState& fill, SwatchOptions options, bool* blackCaption = nullptr) {
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(kGround);
    QPainter painter(&image);
    const bool black = PaintSwatch(painter, QRect(0, 0, 64, 48), fill, options);
    if (blackCaption) *blackCaption = black;
    return image;
}

// Compares channel by channel with a tolerance, because a gradient's outermost pixel lies slightly
// inside the ramp and need not have the pure end colour.
bool Near(QRgb a, QColor b, int tolerance = 12) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

TEST(SwatchRender, SolidClearedAndHidden) {
    FillState fill;
    SwatchOptions options;
    options.colour = RgbRef(10, 20, 30);
    EXPECT_EQ(QColor(Render(fill, options).pixel(30, 20)), QColor(10, 20, 30));
    fill.cleared = 1;
    EXPECT_EQ(Render(fill, options).pixel(30, 20), kGround);
    fill.cleared = 0;
    fill.fillKind = 1;
    options.hideEffects = true;
    bool black = false;
    // A hidden effect paints white in place of the hatch, and the caller learns that the caption
    // must be black.
    EXPECT_EQ(QColor(Render(fill, options, &black).pixel(30, 20)), QColor(Qt::white));
    EXPECT_TRUE(black);
}

TEST(SwatchRender, HatchRepeatsEveryEightPixels) {
    FillState fill;
    fill.fillKind = 1;
    fill.hatch = 5;  // diagonal cross
    fill.fillColour = 0xFFFF0000u;
    fill.fillColour2 = 0xFF0000FFu;
    const QImage image = Render(fill, {});
    int red = 0, blue = 0;
    // The bounds stop 8 short of 64 and 48, so that x + 8 and y + 8 stay inside the image.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 56; ++x) {
            ASSERT_EQ(image.pixel(x, y), image.pixel(x + 8, y)) << x << "," << y;
            ASSERT_EQ(image.pixel(x, y), image.pixel(x, y + 8)) << x << "," << y;
            red += image.pixel(x, y) == 0xFFFF0000u;
            blue += image.pixel(x, y) == 0xFF0000FFu;
        }
    EXPECT_GT(red, 0);
    EXPECT_GT(blue, 0);
    // Every pixel is one of the two colours, which rules out blended edges.
    EXPECT_EQ(red + blue, 40 * 56);
    // A period shorter than 8 would also pass the checks above: the tile itself is not
    // periodic at 4.
    bool differsAtFour = false;
    for (int x = 0; x < 8; ++x) differsAtFour |= image.pixel(x, 0) != image.pixel(x + 4, 0);
    EXPECT_TRUE(differsAtFour);
}

TEST(SwatchRender, GradientEnds) {
    FillState fill;
    fill.fillColour = 0xFFFF0000u;
    fill.fillColour2 = 0xFF0000FFu;
    fill.fillKind = 4;
    for (int direction : {0, 1, 2, 3}) {
        fill.gradientDirection = direction;
        const QImage image = Render(fill, {});
        // Indexed by direction: left to right, top to bottom, then the diagonals from the top left
        // and from the top right.
        const QPoint start[] = {{0, 24}, {32, 0}, {0, 0}, {63, 0}};
        const QPoint end[] = {{63, 24}, {32, 47}, {63, 47}, {0, 47}};
        EXPECT_TRUE(Near(image.pixel(start[direction]), Qt::red)) << direction;
        EXPECT_TRUE(Near(image.pixel(end[direction]), Qt::blue)) << direction;
    }
    fill.fillKind = 3;
    for (int swap : {0, 1}) {
        // Without the swap the first colour is in the centre and the second at the corners; the
        // swap exchanges them.
        fill.centreSwap = static_cast<std::uint8_t>(swap);
        const QImage image = Render(fill, {});
        const QColor centre = swap ? Qt::blue : Qt::red;
        const QColor edge = swap ? Qt::red : Qt::blue;
        EXPECT_TRUE(Near(image.pixel(32, 24), centre, 20)) << swap;
        EXPECT_TRUE(Near(image.pixel(0, 0), edge, 20)) << swap;
    }
}

TEST(SwatchRender, PictureTiledOrStretched) {
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    // One odd pixel at the origin makes the repeat visible: when tiled, it comes back every 4
    // pixels.
    picture.setPixel(0, 0, 0xFFFF0000u);
    FillState fill;
    fill.fillKind = 2;
    SwatchOptions options;
    options.picture = &picture;
    QImage image = Render(fill, options);
    EXPECT_EQ(image.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(4, 4), 0xFFFF0000u);  // tiled
    EXPECT_EQ(image.pixel(1, 0), 0xFF00FF00u);
    fill.fit = 2;
    image = Render(fill, options);
    EXPECT_EQ(image.pixel(4, 4), 0xFFFF0000u);  // stretched: 16 x 12 pixels per source pixel
    // 20 / 16 falls in source column 1, which is green.
    EXPECT_EQ(image.pixel(20, 4), 0xFF00FF00u);

    // A picture that could not be read leaves the ground untouched, unlike a null pointer, which
    // paints white and asks for a black caption.
    const QImage unreadable;
    options.picture = &unreadable;
    EXPECT_EQ(Render(fill, options).pixel(30, 20), kGround);
    options.picture = nullptr;  // pictures not shown
    bool black = false;
    EXPECT_EQ(QColor(Render(fill, options, &black).pixel(30, 20)), QColor(Qt::white));
    EXPECT_TRUE(black);
}

TEST(SwatchRender, ButtonDecodesAPictureOncePerPathAndModificationTime) {
    test::EnsureQtApp();
    test::TempRoot root;
    const QString path = QString::fromStdString((root / "fill.png").string());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));

    CColourPicker button;
    button.resize(80, 24);
    button.fill.fillKind = 2;
    button.fill.picture = path;
    const QPoint probe = button.SwatchRect().center();
    EXPECT_EQ(QColor(button.grab().toImage().pixel(probe)), QColor(Qt::red));

    // The same file at the same time is not read again...
    const QDateTime stamp = QFileInfo(path).lastModified();
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    file.close();
    // The file is blue by now; red shows that the button used the picture it had already decoded.
    EXPECT_EQ(QColor(button.grab().toImage().pixel(probe)), QColor(Qt::red));
    // ...a changed one is.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Just the time changes here, not the contents. Five seconds is enough to differ even where
    // file times are stored coarsely.
    ASSERT_TRUE(file.setFileTime(stamp.addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(QColor(button.grab().toImage().pixel(probe)), QColor(Qt::blue));
}

}  // namespace
}  // namespace brisquel::designer
