// Text layout, handles and hit tests of the text object. Fonts are pinned to Liberation Sans.
#include "designer/document/DrawText.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QFontInfo>
#include <QLineF>

namespace brisquel::designer {
namespace {

constexpr const char* kFont = "Liberation Sans";

// Lays out a text object by writing its fields directly, which is why RecalcPath has to come last.
// For straight text that call also resizes the position around its centre, so tests read the
// position back instead of relying on the one passed in. The default rotation of 90 makes straight
// text run level from left to right.
CDrawText Text(std::string text, std::uint32_t kind, LabelRect position, float rotation = 90.0f) {
    CDrawText t(position);
    t.fontName = kFont;
    t.fontSize = 24;
    t.text = std::move(text);
    t.pathStyle = kind;
    t.rotation = rotation;
    t.RecalcPath();
    return t;
}

bool Finite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

TEST(DrawText, TheTestFontIsInstalled) {
    const QFont font = CDrawText::MakeFont(kFont, 12, 0, 300);
    EXPECT_EQ(QFontInfo(font).family(), QString(kFont));
    EXPECT_EQ(font.pixelSize(), 50);  // 12 x 300 / 72
    EXPECT_EQ(CDrawText::MakeFont(kFont, 100000, 0, 300).pixelSize(), CDrawText::kMaxFontSize * 300 / 72);
    // A negative size is raised, not rejected: 4 pixels is what size 1 gives, 1 x 300 / 72 cut
    // down to a whole number.
    EXPECT_EQ(CDrawText::MakeFont(kFont, -5, 0, 300).pixelSize(), 4);
}

TEST(DrawText, LinesSplitAtCrLfOnly) {
    const struct {
        const char* text;
        int lines;
        const char* second;
    } cases[] = {{"", 1, ""}, {"a\r\nbc", 2, "bc"}, {"a\nb", 1, ""}, {"a\r\n\r\nb", 3, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CDrawText::CountLines(c.text), c.lines);
        // Line numbers count from 0, so 1 asks for the second line. Where the text has only one
        // line the answer is an empty string, not an error.
        EXPECT_EQ(CDrawText::GetLine(c.text, 1), QString(c.second));
    }
    const QFont font = CDrawText::MakeFont(kFont, 12, 0, 300);
    // A width never drops to zero or below: an empty line, and a letter whose tracking of -1000
    // outweighs its own width, both measure 0.1.
    EXPECT_DOUBLE_EQ(CDrawText::MeasureLine("", font, 0), 0.1);
    EXPECT_DOUBLE_EQ(CDrawText::MeasureLine("i", font, -1000), 0.1);
    // Tracking counts once per character, the last one included: two letters at 10 add 20, not 10.
    EXPECT_NEAR(CDrawText::MeasureLine("ab", font, 10) - CDrawText::MeasureLine("ab", font, 0), 20.0, 1e-9);
}

// Each step starts at (100, 0) on a circle of radius 100, with y up. A chord c spans an angle of 2
// x asin(c / 200): 100 gives 60 degrees and 141.42 gives 90. Clockwise from there leads to
// negative y, so the end for 60 degrees is (50, -86.6), and the chord (-50, -86.6) points at -120
// degrees. Counter-clockwise mirrors the end and flips the sign of both angles.
TEST(DrawText, FindChordStepOnACircleAndASpiral) {
    const struct {
        double chord;
        bool clockwise;
        double step;
        QPointF end;
        double direction;
    } cases[] = {
        {100, true, 60, {50, -86.6025}, -120},
        {100, false, -60, {50, 86.6025}, 120},
        {100 * std::sqrt(2.0), true, 90, {0, -100}, -135},
        {0, true, 0, {100, 0}, 180},       // no length: no step
        {200, true, 180, {-100, 0}, 180},  // the diameter: half a turn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chord);
        QPointF end;
        double direction = 0;
        const double a =
            CDrawText::FindChordStep(100, 0, 200, 200, c.chord, 0, 0, 0, c.clockwise, &end, &direction);
        EXPECT_NEAR(a, c.step, 1e-3);
        EXPECT_NEAR(end.x(), c.end.x(), 1e-2);
        EXPECT_NEAR(end.y(), c.end.y(), 1e-2);
        // A chord without length points nowhere, so its direction is left unchecked.
        if (c.chord > 0) {
            // The remainder compares angles modulo a full turn, so -180 and 180 count as equal.
            EXPECT_NEAR(std::remainder(direction - c.direction, 360.0), 0.0, 1e-2);
        }
    }
    // On a spiral the ellipse shrinks as the step grows; the chord still has its length.
    QPointF end;
    const double a = CDrawText::FindChordStep(100, 0, 200, 200, 40, 0, 360, 30, true, &end, nullptr);
    EXPECT_GT(a, 0);
    // The distance is taken from the starting point (100, 0), not from the centre. The direction
    // is optional, hence the null pointer in the call.
    EXPECT_NEAR(std::hypot(end.x() - 100, end.y()), 40, 1e-3);
}

TEST(DrawText, StraightTextSizesItselfAroundItsCentre) {
    CDrawText empty = Text("", 0, {900, 1100, 1100, 900});
    // The width comes from the 0.1 of an empty line plus the font size of 24: half of 24.1 plus 1
    // is 13.05, cut to 13. The edges land at 987 and 1013 whatever the width of the rectangle
    // passed in.
    EXPECT_EQ(empty.position.left, 1000 - 13);  // trunc((0.1 + 24) / 2 + 1)
    EXPECT_EQ(empty.position.right, 1000 + 13);
    EXPECT_GT(empty.position.top, 1000);
    EXPECT_TRUE(empty.textPath.isEmpty());

    CDrawText t = Text("Hello", 0, {0, 100, 200, 0});
    const LabelRect first = t.position;
    t.SetFormat("Hello, wide world", 0, kOpaqueBlack, 1, 0, 90, 0, 0);
    // The sum of two opposite edges is twice the centre; comparing sums avoids a division that
    // could hide a shift of half a unit.
    EXPECT_EQ(t.position.left + t.position.right, first.left + first.right);
    EXPECT_EQ(t.position.top + t.position.bottom, first.top + first.bottom);
    EXPECT_GT(t.position.right, first.right);
    const QRectF glyphs = t.textPath.boundingRect();
    // The rectangle is wider than the ink because the font size is added to the measured width, so
    // 24 is taken off before comparing.
    EXPECT_GT(glyphs.width(), 0.8 * (t.position.right - t.position.left) - 24);
    // Two lines are twice as high as one.
    CDrawText two = Text("a\r\nb", 0, {0, 100, 200, 0});
    CDrawText one = Text("a", 0, {0, 100, 200, 0});
    EXPECT_NEAR(two.position.top - two.position.bottom, 2 * (one.position.top - one.position.bottom), 2);
}

TEST(DrawText, RotationTurnsStraightTextAboutItsCentre) {
    CDrawText upright = Text("Wide text", 0, {-500, 100, 500, -100});
    const QRectF a = upright.textPath.boundingRect();
    EXPECT_GT(a.width(), a.height());
    upright.rotation = 0;  // a quarter clockwise
    upright.RecalcPath();
    const QRectF b = upright.textPath.boundingRect();
    EXPECT_GT(b.height(), b.width());
    // Turned about the rectangle's centre: the ink keeps its distance from it.
    const LabelRect n = Normalized(upright.position);
    // The path is relative to the rectangle's lower-left corner, not to the label, so the centre
    // to compare with is half the width and half the height.
    const QPointF c((n.right - n.left) / 2.0, (n.bottom - n.top) / 2.0);
    // Only the distance is compared, since a quarter turn moves the ink's centre to another side
    // of the rectangle's centre. The tolerance of 2 leaves room for rounding to whole units.
    EXPECT_NEAR(QLineF(a.center(), c).length(), QLineF(b.center(), c).length(), 2);
}

TEST(DrawText, RotationHandleOfStraightText) {
    CDrawText t = Text("Handle", 0, {-200, 50, 200, -50});
    const LabelPoint h = t.GetHandle(1);
    EXPECT_EQ(h.y, 0);
    EXPECT_LT(h.x, 0);  // at 90 degrees: the start of the text
    EXPECT_EQ(t.GetHandleCount(), 1);
    // For straight text the angle counts counter-clockwise from the top: a handle at the left
    // means 90, at the right 270 and at the top 0. Arc text counts from the right instead, so the
    // same angle puts its handle elsewhere.
    t.MoveHandleTo(1, {500, 0});
    EXPECT_FLOAT_EQ(t.rotation, 270.0f);
    t.MoveHandleTo(1, {0, 500});
    EXPECT_FLOAT_EQ(t.rotation, 0.0f);
}

TEST(DrawText, ArcTextAtRotation90IsCentredAtTheTop) {
    const LabelRect box{-600, 600, 600, -600};
    CDrawText arc = Text("Centred", 1, box);
    const QRectF g = arc.textPath.boundingRect();  // relative to the lower-left corner
    EXPECT_NEAR(g.center().x(), 600, 6);
    // With y up, top() of the Qt rectangle is the smaller y, the lower edge of the ink. The box is
    // 1200 high, so all ink lies in its upper quarter, and bottom() below checks that it does not
    // stick out above.
    EXPECT_GT(g.top(), 900);
    EXPECT_LE(g.bottom(), 1200 + 1);
    // Read left to right: the first letter's outline lies left of the last one's.
    CDrawText first = Text("C", 1, box), last = Text("d", 1, box);
    // Changing the field alone leaves the old layout in place, so both objects need the RecalcPath
    // calls that follow. SetFormat further down needs no such call.
    first.justification = last.justification = 0;
    first.RecalcPath();
    last.RecalcPath();
    CDrawText both = Text("C", 1, box);
    both.SetFormat("Cd", 1, kOpaqueBlack, 0, 0, 90, 0, 0);
    EXPECT_LT(first.textPath.boundingRect().center().x(), both.textPath.boundingRect().right());
    // Counter-clockwise at 270 sits at the bottom.
    CDrawText bottom = Text("Centred", 2, box, 270.0f);
    EXPECT_NEAR(bottom.textPath.boundingRect().center().x(), 600, 6);
    EXPECT_LT(bottom.textPath.boundingRect().bottom(), 300);
    EXPECT_GT(arc.bandWidth, 0.0f);
}

TEST(DrawText, ArcHandlesAndTheRingHitTest) {
    CDrawText arc = Text("Ring of text", 1, {-300, 300, 300, -300});
    // Text on a curve has the start handle as number 9, its last; straight text has the rotation
    // handle alone, as number 1.
    EXPECT_EQ(arc.GetHandleCount(), 9);
    EXPECT_EQ(arc.GetHandle(9), (LabelPoint{0, 300}));
    EXPECT_EQ(arc.GetHandleCursor(3), HandleCursor::SizeNWSE);
    EXPECT_EQ(arc.GetHandleCursor(1), HandleCursor::SizeNESW);
    EXPECT_TRUE(arc.Intersects({-2, 290, 2, 295}));
    // The hit test follows the band of text rather than the bounding rectangle: the centre is
    // inside the rectangle and still misses.
    EXPECT_FALSE(arc.Intersects({-2, -2, 2, 2}));  // inside the inner ellipse
    // The left end of the ellipse is half a turn counter-clockwise from its right end, hence 180.
    arc.MoveHandleTo(9, {-300, 0});
    EXPECT_FLOAT_EQ(arc.rotation, 180.0f);
}

TEST(DrawText, SpiralLongerThanATurnWindsInward) {
    CDrawText spiral = Text(std::string(80, 'x'), 3, {-300, 300, 300, -300});
    spiral.justification = 0;
    spiral.RecalcPath();
    // Despite its name this is the band of the spiral with 80 letters. It has to be wider than
    // that of two letters, because the later turns lie further in.
    const float oneLine = spiral.bandWidth;
    CDrawText shortOne = Text("xx", 3, {-300, 300, 300, -300});
    shortOne.justification = 0;
    shortOne.RecalcPath();
    EXPECT_GT(oneLine, shortOne.bandWidth);
    EXPECT_TRUE(Finite(spiral.textPath.boundingRect()));
}

TEST(DrawText, ExtremeValuesStayFinite) {
    const struct {
        std::uint32_t kind;
        std::int32_t tracking, leading;
        LabelRect box;
    } cases[] = {
        {0, -1000, -1000, {0, 0, 0, 0}}, {1, -1000, -1000, {0, 1, 1, 0}},  {2, 1000, 1000, {0, 10, 10, 0}},
        {3, 0, -500, {0, 2, 2, 0}},      {4, 1000, -1000, {-5, 5, 5, -5}}, {1, 0, 0, {0, 0, 0, 0}},
    };
    // Boxes without any area meet tracking and leading that outweigh the letters, on straight and
    // curved paths alike. Two lines of text make the leading count.
    for (const auto& c : cases) {
        CDrawText t(c.box);
        t.fontName = kFont;
        t.text = "Abc def\r\nghi";
        t.pathStyle = c.kind;
        t.tracking = c.tracking;
        t.leading = c.leading;
        t.RecalcPath();
        EXPECT_TRUE(Finite(t.textPath.boundingRect())) << c.kind;
        EXPECT_TRUE(std::isfinite(t.bandWidth));
    }
}

TEST(DrawText, CloneAndCopy) {
    CDrawText t = Text("Copy me", 1, {-300, 300, 300, -300});
    const auto clone = t.Clone();
    auto* text = dynamic_cast<CDrawText*>(clone.get());
    ASSERT_NE(text, nullptr);
    // A clone carries the attributes but not the laid out path, whereas CopyAttributes below
    // leaves a path ready to draw.
    EXPECT_TRUE(text->textPath.isEmpty());
    EXPECT_EQ(text->text, "Copy me");
    CDrawText other = Text("x", 0, {0, 0, 10, 10});
    other.CopyAttributes(t);
    EXPECT_EQ(other.position, t.position);
    EXPECT_FALSE(other.textPath.isEmpty());
    EXPECT_EQ(other.PathKind(), 1u);
    // The argument holds red in its lowest byte, while the stored colour has red above green above
    // blue and full alpha: 0x00332211 becomes 0xFF112233.
    other.SetTextColor(0x00332211);
    EXPECT_EQ(other.textColour, 0xFF112233u);
}

TEST(DrawText, ExtentCoversShadowAndBlur) {
    CDrawText t = Text("Ext", 1, {0, 100, 100, 0});
    t.lineWidth = 1;
    t.leftArrowSize = t.rightArrowSize = 0;
    t.shadowX = -10;
    t.shadowY = 20;
    t.shadowBlur = 32;
    t.edgeBlur = 64;
    // The shadow offset counts by its size on both sides, whatever its sign: -10 widens the left
    // and the right by 10 each. The result is (-22, -32, 122, 132).
    EXPECT_EQ(t.GetExtent({0, 0, 100, 100}),
              (LabelRect{-6 - 10 - 6, -6 - 20 - 6, 106 + 10 + 6, 106 + 20 + 6}));
}

}  // namespace
}  // namespace brisquel::designer
