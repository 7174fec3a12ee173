// What the rectangle family paints, checked on pixels at one pixel per unit.
#include <gtest/gtest.h>

#include <QPainter>

#include "designer/document/DrawRect.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// Draws with the label's y axis up, the origin at the picture's centre.
QImage Paint(CDrawObj& object) {
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setWorldTransform(QTransform(1, 0, 0, -1, 100, 100));
    object.Draw(p);
    return image;
}

QRgb At(const QImage& image, int x, int y) {
    return image.pixel(100 + x, 100 - y);
}

TEST(DrawRectPaint, ArrowsAreDrawnEvenWithoutTheLine) {
    CDrawRect line(LabelRect{-80, 0, 80, 0});
    line.shape = CDrawRect::lineWithArrows;
    line.lineWidth = 2;
    line.leftArrow = 20;
    line.rightArrow = 20;
    line.leftArrowSize = line.rightArrowSize = 10;
    line.flags = 0;
    const QImage without = Paint(line);
    EXPECT_EQ(At(without, 0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(At(without, -80, 0), qRgb(0, 0, 0));  // the start arrow at its end point
    EXPECT_EQ(At(without, 82, 2), qRgb(0, 0, 0));   // the end arrow reaches 10 units past the end
    line.flags = 1;
    EXPECT_EQ(At(Paint(line), 0, 0), qRgb(0, 0, 0));
}

TEST(DrawRectPaint, PicturesStretchCentreOrTileFromTheCorner) {
    test::TempRoot root;
    // 60 x 60: a red middle square of 20 in blue.
    QImage picture(60, 60, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(20, 20, 20, 20, Qt::red);
    const std::string path = (root / "p.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));

    CDrawRect rect(LabelRect{-10, -10, 10, 10});
    rect.fillKind = 2;
    rect.picturePath = path;
    rect.flags = 2;
    rect.pictureFit = 0;
    rect.pictureWrapMode = 4;  // once, at its own size, centred and clipped
    QImage image = Paint(rect);
    EXPECT_EQ(At(image, 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(At(image, 9, 9), qRgb(255, 0, 0));
    EXPECT_EQ(At(image, 15, 0), qRgb(255, 255, 255));

    rect.pictureFit = 1;  // stretched into the bounds: blue rim inside the rectangle
    image = Paint(rect);
    EXPECT_EQ(At(image, -9, 0), qRgb(0, 0, 255));
    EXPECT_EQ(At(image, 0, 0), qRgb(255, 0, 0));

    CDrawRect tiled(LabelRect{-50, -50, 70, 70});
    tiled.fillKind = 2;
    tiled.picturePath = path;
    tiled.flags = 2;
    tiled.pictureFit = 0;
    tiled.pictureWrapMode = 0;
    image = Paint(tiled);
    // Tiles start at the object's corner (-50, -50): the red squares of the first two tiles.
    EXPECT_EQ(At(image, -50 + 25, -50 + 25), qRgb(255, 0, 0));
    EXPECT_EQ(At(image, -50 + 85, -50 + 25), qRgb(255, 0, 0));
    EXPECT_EQ(At(image, -50 + 5, -50 + 5), qRgb(0, 0, 255));

    CDrawRect placed(LabelRect{100, 200, 0, 0});
    placed.picturePath = path;
    placed.LoadPicture();
    EXPECT_EQ(placed.position, (LabelRect{100, 200, 160, 140}));
}

TEST(DrawRectPaint, FillAndOutlineFollowTheFlagsAndTransparency) {
    CDrawRect ellipse(LabelRect{-60, -40, 60, 40});
    ellipse.shape = CDrawRect::ellipse;
    ellipse.fillColour = 0xFF00FF00;
    ellipse.fillTransparency = 50;
    ellipse.lineWidth = 4;
    QImage image = Paint(ellipse);
    const QRgb middle = At(image, 0, 0);
    EXPECT_NEAR(qRed(middle), 128, 2);  // half green over white
    EXPECT_EQ(qGreen(middle), 255);
    EXPECT_EQ(At(image, 59, 0), qRgb(0, 0, 0));
    EXPECT_EQ(At(image, 59, 39), qRgb(255, 255, 255));  // outside the ellipse's corner
    ellipse.flags = 1;
    EXPECT_EQ(At(Paint(ellipse), 0, 0), qRgb(255, 255, 255));
    ellipse.fillKind = 9;  // no such fill: nothing but the outline
    ellipse.flags = 3;
    EXPECT_EQ(At(Paint(ellipse), 0, 0), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace brisquel::designer
