// The drawing kit: what Qt lacks, drawn by our own code, checked on pixels.
#include <gtest/gtest.h>

#include <cmath>

#include <QPainter>

#include "designer/document/FillKit.h"
#include "designer/document/HatchPattern.h"
#include "designer/document/LineKit.h"
#include "designer/document/PathShapes.h"

namespace brisquel::designer {
namespace {

QImage Canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

TEST(HatchPattern, FixedToEightDevicePixelsAtAnyScale) {
    for (const double scale : {1.0, 2.5, 0.3}) {
        SCOPED_TRACE(scale);
        QImage image = Canvas(64, 64);
        QPainter p(&image);
        p.setWorldTransform(QTransform(scale, 0, 0, -scale, 3, 61));
        const QRectF area(0, 0, 60 / scale, 60 / scale);
        p.fillRect(area, HatchBrush(1, qRgb(0, 0, 0), qRgb(255, 255, 255),
                                    HatchOrigin(area.center(), p.worldTransform()), p.worldTransform()));
        p.end();
        // Vertical hatch: one black column in eight, the same in every row.
        int black = 0;
        for (int x = 8; x < 56; ++x) {
            EXPECT_EQ(image.pixel(x, 20), image.pixel(x + 8, 20)) << x;
            EXPECT_EQ(image.pixel(x, 20), image.pixel(x, 33)) << x;
            if (qRed(image.pixel(x, 20)) < 128) ++black;
        }
        EXPECT_EQ(black, 6);
    }
}

TEST(HatchPattern, StylesAreDistinctAndClamped) {
    for (int a = 0; a < kHatchStyleCount; ++a)
        for (int b = a + 1; b < kHatchStyleCount; ++b)
            EXPECT_NE(HatchTile(a, 0xFF000000, 0xFFFFFFFF), HatchTile(b, 0xFF000000, 0xFFFFFFFF))
                << a << " " << b;
    EXPECT_EQ(HatchTile(99, 0xFF000000, 0xFFFFFFFF), HatchTile(52, 0xFF000000, 0xFFFFFFFF));
    EXPECT_EQ(HatchTile(-7, 0xFF000000, 0xFFFFFFFF), HatchTile(0, 0xFF000000, 0xFFFFFFFF));
    // The origin follows the device point modulo 8, with the sign of the dividend.
    EXPECT_EQ(HatchOrigin({13, -3}, QTransform()), QPoint(5, -3));
}

TEST(PathGradient, CentreColourAtTheCentroidAndSurroundAtTheEdge) {
    const struct {
        const char* name;
        QPainterPath path;
    } shapes[] = {
        {"rectangle",
         [] {
             QPainterPath p;
             p.addRect(10, 10, 80, 60);
             return p;
         }()},
        {"ellipse",
         [] {
             QPainterPath p;
             p.addEllipse(10, 10, 80, 60);
             return p;
         }()},
        {"polygon",
         [] {
             QPainterPath p;
             p.addPolygon(QPolygonF({{10, 10}, {90, 10}, {50, 70}}));
             p.closeSubpath();
             return p;
         }()},
        {"arc",
         [] {
             QPainterPath p;
             AddEllipticArc(p, QRectF(10, 10, 80, 80), 0, 180);
             p.closeSubpath();
             return p;
         }()},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        QImage image = Canvas(100, 100);
        QPainter p(&image);
        FillPathGradient(p, s.path, Qt::red, Qt::blue);
        p.end();
        const QPoint c = PathCentroid(s.path).toPoint();
        const QRgb centre = image.pixel(c);
        EXPECT_GT(qRed(centre), 230);
        EXPECT_LT(qBlue(centre), 25);
        // Just inside the edge on the ray to the right of the centroid.
        int x = c.x();
        while (s.path.contains(QPointF(x + 1.5, c.y()))) ++x;
        const QRgb edge = image.pixel(x - 1, c.y());
        EXPECT_GT(qBlue(edge), 200);
        EXPECT_EQ(image.pixel(99, 99), qRgb(255, 255, 255));  // nothing outside
    }
}

TEST(WrapTile, FlipsEveryOtherCopy) {
    QImage picture(3, 2, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) picture.setPixel(x, y, qRgb(x * 100, y * 100, 7));
    EXPECT_EQ(WrapTile(picture, 0), picture);
    EXPECT_EQ(WrapTile(picture, 4), picture);
    const QImage fx = WrapTile(picture, 1), fy = WrapTile(picture, 2), fxy = WrapTile(picture, 3);
    ASSERT_EQ(fx.size(), QSize(6, 2));
    ASSERT_EQ(fy.size(), QSize(3, 4));
    ASSERT_EQ(fxy.size(), QSize(6, 4));
    EXPECT_EQ(fx.pixel(3, 1), picture.pixel(2, 1));
    EXPECT_EQ(fy.pixel(1, 2), picture.pixel(1, 1));
    EXPECT_EQ(fxy.pixel(5, 3), picture.pixel(0, 0));
    EXPECT_EQ(fxy.pixel(0, 0), picture.pixel(0, 0));
}

// Columns of a stroked horizontal line that carry ink.
std::vector<bool> InkAlong(const LineStyle& style, int y = 10) {
    QImage image = Canvas(100, 20);
    QPainter p(&image);
    QPainterPath line(QPointF(10, 10));
    line.lineTo(90, 10);
    StrokePath(p, line, style);
    p.end();
    std::vector<bool> ink;
    for (int x = 0; x < 100; ++x) ink.push_back(qRed(image.pixel(x, y)) < 128);
    return ink;
}

TEST(LineKit, DashesCountInLineWidths) {
    LineStyle dash;
    dash.brush = Qt::black;
    dash.width = 2;
    dash.dashStyle = 1;  // 3 on, 1 off
    const auto ink = InkAlong(dash);
    for (int x = 10; x < 16; ++x) EXPECT_TRUE(ink[x]) << x;
    EXPECT_FALSE(ink[17]);
    EXPECT_TRUE(ink[19]);
    dash.dashStyle = 2;  // dots: 1 on, 1 off
    const auto dots = InkAlong(dash);
    EXPECT_TRUE(dots[10]);
    EXPECT_FALSE(dots[12]);
    EXPECT_TRUE(dots[14]);
    // Triangle caps point out of each dash: ink on the axis past the dash, none at its corner.
    dash.dashStyle = 1;
    dash.dashCap = 3;
    dash.width = 6;
    const auto axis = InkAlong(dash, 10);
    const auto corner = InkAlong(dash, 12);
    EXPECT_TRUE(axis[28] && axis[29]);  // the dash is 18 long from 10; its point reaches 31
    EXPECT_FALSE(corner[30]);
    EXPECT_TRUE(corner[26]);
}

TEST(LineKit, ArrowCapsAndTheirInset) {
    const ArrowEnd open{241, 8}, stealth{242, 8}, none{16, 8}, unknown{77, 8};
    EXPECT_DOUBLE_EQ(ArrowInset(open), -8);
    EXPECT_DOUBLE_EQ(ArrowInset(stealth), 8);
    EXPECT_TRUE(ArrowCapPath(none, {0, 0}, {100, 0}, 1).isEmpty());
    EXPECT_TRUE(ArrowCapPath(unknown, {0, 0}, {100, 0}, 1).isEmpty());
    EXPECT_TRUE(ArrowCapPath({20, 8}, {100, 100}, {100, 100}, 1).isEmpty());  // no direction
    // The arrow (20) points along the line: its tip lies beyond the end, its base behind it.
    const QRectF arrow = ArrowCapPath({20, 8}, {0, 0}, {100, 0}, 1).boundingRect();
    EXPECT_NEAR(arrow.left(), 92, 1e-6);
    EXPECT_NEAR(arrow.right(), 108, 1e-6);
    EXPECT_NEAR(arrow.height(), 16, 1e-6);
    const QRectF diamond = ArrowCapPath({19, 4}, {0, 0}, {0, 100}, 1).boundingRect();
    EXPECT_NEAR(diamond.height(), 16, 1e-6);
    EXPECT_NEAR(diamond.width(), 8, 1e-6);
}

TEST(PathShapes, EllipticArcsMeasureAnglesOnTheEllipse) {
    const QRectF r(-200, -100, 400, 200);
    // 45 degrees on the ellipse lies on the diagonal ray.
    const QPointF p = EllipsePoint(r, 45);
    EXPECT_NEAR(p.x(), p.y(), 1e-9);
    QPainterPath arc;
    AddEllipticArc(arc, r, 0, 90);
    EXPECT_NEAR(arc.pointAtPercent(0).x(), 200, 1e-6);
    EXPECT_NEAR(arc.pointAtPercent(1).y(), 100, 1e-6);  // growing towards +y
    EXPECT_NEAR(arc.pointAtPercent(1).x(), 0, 1e-6);
    QPainterPath back;
    AddEllipticArc(back, r, 90, -180);
    EXPECT_NEAR(back.pointAtPercent(0.5).x(), 200, 1e-6);
    // A cardinal curve passes through its points.
    const QPointF pts[] = {{0, 0}, {100, 50}, {200, 0}, {200, 0}};
    QPainterPath curve;
    AddCardinalCurve(curve, pts, false);
    EXPECT_EQ(curve.elementAt(3).x, 100);
    EXPECT_EQ(curve.currentPosition(), QPointF(200, 0));
    EXPECT_TRUE(curve.controlPointRect().isValid());
}

}  // namespace
}  // namespace brisquel::designer
