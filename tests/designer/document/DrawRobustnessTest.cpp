// Values a crafted label file can hold draw nothing strange and never hang.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QPainter>

#include "designer/document/DrawPoly.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"

namespace brisquel::designer {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// A span from -kBig to kBig is 4294967294 units, about twice what an int32 holds, so code that
// subtracts such edges needs a wider type.
constexpr std::int32_t kBig = std::numeric_limits<std::int32_t>::max();

// Draws the object and its selection tracker once into a small picture. No pixel is compared:
// coming back from both calls is the whole check.
void DrawOnce(CDrawObj& object) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Puts the origin in the middle of the picture and turns y upwards: the point (10, 10) lands
    // on pixel (42, 22).
    p.setWorldTransform(QTransform(1, 0, 0, -1, 32, 32));
    object.Draw(p);
    object.DrawTracker(p, 1);
}

TEST(DrawRobustness, ShapesWithValuesOutOfRange) {
    const struct {
        std::uint32_t shape;
        float start, end, thickness;
        LabelRect position;
    } cases[] = {
        {CDrawRect::arc, kNan, kNan, kNan, {-20, -20, 20, 20}},
        {CDrawRect::arc, 1e30f, -1e30f, 5, {-20, -20, 20, 20}},
        {CDrawRect::arc, kInf, 0, -kInf, {0, 0, 0, 0}},
        {CDrawRect::halo, 0, 0, 1e30f, {-kBig, -kBig, kBig, kBig}},
        {CDrawRect::roundRectangle, 0, 0, 0, {-kBig, 10, kBig, -10}},
        {CDrawRect::lineWithArrows, 0, 0, 0, {-kBig, -kBig, kBig, kBig}},
        {CDrawRect::line, 0, 0, 0, {5, 5, 5, 5}},
        {77, 0, 0, 0, {-10, -10, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        CDrawRect r(c.position);
        r.shape = c.shape;
        r.startAngle = c.start;
        r.endAngle = c.end;
        r.thicknessX = r.thicknessY = c.thickness;
        r.roundness = {kBig, -kBig};
        r.fillKind = 3;
        r.dashStyle = 4;
        r.dashCap = 3;
        r.lineWidth = 255;
        r.hatchStyle = 400;
        DrawOnce(r);
        // Handle numbers start at 1, so the loop also asks for one number below the range and one
        // above it.
        for (int h = 0; h <= r.GetHandleCount() + 1; ++h) (void)r.GetHandle(h);
        r.MoveHandleTo(9, {3, 4});
        r.MoveHandleTo(11, {0, 0});
        // A start angle that was finite to begin with, 1e30 included, must still be finite after
        // the handle moves. Cases that start at NaN or infinity are let off.
        EXPECT_TRUE(std::isfinite(r.startAngle) || std::isnan(c.start) || std::isinf(c.start));
        // Only the halo is held to a finite thickness; the arcs given NaN or minus infinity may
        // keep it.
        EXPECT_TRUE(std::isfinite(r.thicknessX) || c.shape != CDrawRect::halo);
        (void)r.Intersects({0, 0, 1, 1});
    }
}

TEST(DrawRobustness, TextAndPolygonsWithValuesOutOfRange) {
    CDrawText text(LabelRect{-kBig, kBig, kBig, -kBig});
    text.fontName = "Liberation Sans";
    text.rotation = kNan;
    text.pathStyle = 3;
    text.fontSize = 1638;
    text.text = "Spiral";
    text.shadow = 1;
    text.shadowBlur = 255;
    text.edgeStyle = 4;
    text.edgeBlur = 255;
    text.RecalcPath();
    DrawOnce(text);
    // The text was drawn with a NaN rotation; dragging handle 9 has to replace it with a finite
    // one.
    text.MoveHandleTo(9, {10, 10});
    EXPECT_TRUE(std::isfinite(text.rotation));

    CDrawPoly poly(LabelRect{});
    poly.polyShape = CDrawPoly::closedCurve;
    // The second and third points coincide, which puts a segment of length zero next to one of
    // 4294967294 units.
    for (const LabelPoint p :
         {LabelPoint{-kBig, 0}, LabelPoint{kBig, 0}, LabelPoint{kBig, 0}, LabelPoint{0, kBig}})
        poly.points.push_back(p);
    // The points went straight into the vector, so the bounds have to be brought up to date by
    // hand.
    poly.RecalcBounds();
    poly.fillKind = 1;
    poly.dashStyle = 1;
    poly.dashCap = 3;
    DrawOnce(poly);
    (void)poly.Intersects({0, 0, 1, 1});
}

}  // namespace
}  // namespace brisquel::designer
