// Handles, hit tests and handle drags of the rectangle and polygon families.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "designer/document/DrawPoly.h"
#include "designer/document/DrawRect.h"

namespace brisquel::designer {
namespace {

// Builds small shapes in memory and checks the coordinates and attributes they hold after queries
// and edits; nothing is painted. Rect and Poly make the objects, and the tests then set public
// fields directly, call a handle, move or fill method and read the fields back. Edits take an
// optional ViewContext, which carries the modifier keys, the grid steps and an invalidate callback
// used here to count redraws. Handles are numbered from 1, and rectangles are written left, top,
// right, bottom, with top above or below bottom numerically. Several tests edit one object step by
// step, so later expectations depend on the earlier calls.
CDrawRect Rect(std::uint32_t shape, LabelRect position) {
    CDrawRect r(position);
    r.shape = shape;
    return r;
}

TEST(DrawObjHandles, FrameHandlesRunClockwiseFromTheTopLeft) {
    // Top is 100 and bottom 0, so the y axis points up and handle 1 at (0, 100) is the visual top
    // left.
    const CDrawRect r = Rect(CDrawRect::rectangle, {0, 100, 200, 0});
    // The last row pins down that handle 0 answers like handle 1, in both point and cursor.
    const struct {
        int handle;
        LabelPoint point;
        HandleCursor cursor;
    } cases[] = {
        {1, {0, 100}, HandleCursor::SizeNWSE},   {2, {100, 100}, HandleCursor::SizeNS},
        {3, {200, 100}, HandleCursor::SizeNESW}, {4, {200, 50}, HandleCursor::SizeWE},
        {5, {200, 0}, HandleCursor::SizeNWSE},   {6, {100, 0}, HandleCursor::SizeNS},
        {7, {0, 0}, HandleCursor::SizeNESW},     {8, {0, 50}, HandleCursor::SizeWE},
        {0, {0, 100}, HandleCursor::SizeNWSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(r.GetHandle(c.handle), c.point);
        EXPECT_EQ(r.GetHandleCursor(c.handle), c.cursor);
    }
    // The square reaches 12 units each way from the handle's point: (200, 50) gives 188 to 212 and
    // 38 to 62.
    EXPECT_EQ(r.GetHandleRect(4), (LabelRect{188, 38, 212, 62}));
}

TEST(DrawObjHandles, HitTestPrefersTheHigherHandleAndTheUnselectedBox) {
    // Handles 2 and 3 of a narrow object overlap.
    const CDrawRect r = Rect(CDrawRect::rectangle, {0, 0, 20, 100});
    // Handle 2 at x = 10 covers -2 to 22 and handle 3 at x = 20 covers 8 to 32, so x = 15 lies in
    // both and the higher number wins.
    EXPECT_EQ(r.HitTest({15, 0}, true), 3);
    EXPECT_EQ(r.HitTest({0, 50}, true), 8);
    EXPECT_EQ(r.HitTest({50, 50}, true), 0);
    // Without a selection the handles are ignored: the result is 1 inside the box and 0 outside
    // it, so this 1 does not mean handle 1.
    EXPECT_EQ(r.HitTest({10, 50}, false), 1);
    EXPECT_EQ(r.HitTest({21, 50}, false), 0);
}

TEST(DrawObjHandles, ShapeSpecificHandles) {
    CDrawRect line = Rect(CDrawRect::line, {10, 20, 30, 40});
    EXPECT_EQ(line.GetHandleCount(), 2);
    EXPECT_EQ(line.GetHandle(2), (LabelPoint{30, 40}));
    // The qualified call bypasses the override: a line's second end takes the cursor that the base
    // class gives frame handle 5, the same corner.
    EXPECT_EQ(line.GetHandleCursor(2), line.CDrawObj::GetHandleCursor(5));

    CDrawRect round = Rect(CDrawRect::roundRectangle, {0, 0, 400, 200});
    round.roundness = {100, 60};
    EXPECT_EQ(round.GetHandleCount(), 9);
    // The handle sits half the roundness in from the right/bottom corner: 400 - 100 / 2 = 350 and
    // 200 - 60 / 2 = 170.
    EXPECT_EQ(round.GetHandle(9), (LabelPoint{350, 170}));

    CDrawRect arc = Rect(CDrawRect::arc, {0, 0, 400, 400});
    arc.startAngle = 90;
    arc.endAngle = 0;
    arc.thicknessX = arc.thicknessY = 40;
    EXPECT_EQ(arc.GetHandleCount(), 11);
    // The outer radius is 200 and the ring 40 thick, so its middle lies at 180 from the centre
    // (200, 200), and 90 degrees points towards larger y.
    EXPECT_EQ(arc.GetHandle(9), (LabelPoint{200, 380}));   // middle of the ring at 90 degrees
    EXPECT_EQ(arc.GetHandle(10), (LabelPoint{380, 200}));  // and at 0 degrees
    EXPECT_EQ(arc.GetHandleCursor(11), HandleCursor::SizeAll);
}

TEST(DrawRectEdit, ShiftSnapsALineEndToMultiplesOf45Degrees) {
    ViewContext shift;
    shift.shift = true;
    const struct {
        LabelPoint drag;
        LabelPoint expected;
    } cases[] = {
        {{58, 100}, {58, 100}},     // 30 degrees off the vertical: the diagonal with d = (58 + 100) / 2
        {{20, 100}, {0, 100}},      // under 22.5 degrees: vertical
        {{100, 10}, {100, 0}},      // near horizontal
        {{-58, -100}, {-79, -79}},  // the opposite diagonal quadrant
        {{-100, 30}, {-100, 0}},
    };
    for (const auto& c : cases) {
        CDrawRect line = Rect(CDrawRect::line, {0, 0, 50, 50});
        // Handle 2 is the right/bottom end; the angle is measured from the other end at (0, 0),
        // which must stay put.
        line.MoveHandleTo(2, c.drag, &shift);
        const LabelPoint end{line.position.right, line.position.bottom};
        SCOPED_TRACE(testing::Message() << c.drag.x << "," << c.drag.y);
        if (c.drag.x == 58) {
            EXPECT_EQ(end, (LabelPoint{79, 79}));
        } else {
            EXPECT_EQ(end, c.expected);
        }
        EXPECT_EQ(line.position.left, 0);
        EXPECT_EQ(line.position.top, 0);
    }
    // Exactly 22.5 degrees off the vertical stays vertical.
    const double dx = 100.0 * std::tan(22.5 * 3.14159 / 180.0);
    CDrawRect line = Rect(CDrawRect::line, {0, 0, 50, 50});
    // The cast cuts 41.42 down to 41, so the drag lies at about 22.3 degrees, just on the vertical
    // side of the limit.
    line.MoveHandleTo(2, {static_cast<std::int32_t>(dx), 100}, &shift);
    EXPECT_EQ(line.position.right, 0);
}

TEST(DrawRectEdit, AltSnapsToTheGridStep) {
    ViewContext alt;
    alt.alt = true;
    alt.snapStepX = 30;
    alt.snapStepY = 0;  // below 1: free
    CDrawRect line = Rect(CDrawRect::line, {0, 0, 50, 50});
    line.MoveHandleTo(1, {-47, 13}, &alt);
    // Snapping cuts towards zero: -47 / 30 gives -1 whole step, so -30. Rounding down or to the
    // nearest step would give -60.
    EXPECT_EQ(line.position.left, -30);
    EXPECT_EQ(line.position.top, 13);
}

TEST(DrawRectEdit, ArcHandlesTurnAndSetTheSweep) {
    CDrawRect arc = Rect(CDrawRect::arc, {-200, -200, 200, 200});
    arc.startAngle = 90;
    arc.endAngle = 0;
    const double a = 120 * 3.141592653589793 / 180;
    // The target is on the middle of the ring at 120 degrees. Rounding to whole units shifts the
    // angle slightly, hence the tolerance of 0.5 below.
    arc.MoveHandleTo(9, {static_cast<std::int32_t>(std::round(180 * std::cos(a))),
                         static_cast<std::int32_t>(std::round(180 * std::sin(a)))});
    EXPECT_NEAR(arc.startAngle, 120.0, 0.5);
    // Handle 9 turns the whole arc: the start goes from 90 to 120 and the end follows by the same
    // 30 degrees.
    EXPECT_NEAR(arc.endAngle, 30.0, 0.5);
    arc.MoveHandleTo(10, {0, -150});
    // Handle 10 moves the end angle alone. Straight below the centre counts as 270, not -90.
    EXPECT_FLOAT_EQ(arc.endAngle, 270.0f);
    EXPECT_EQ(arc.position, (LabelRect{-200, -200, 200, 200}));
}

TEST(DrawRectEdit, FrameResizeResetsTheRingAndLockKeepsTheCentre) {
    CDrawRect halo = Rect(CDrawRect::halo, {0, 0, 320, 160});
    halo.MoveHandleTo(5, {480, 160});
    // The new ring is a sixteenth of the new box on each axis: 480 / 16 = 30 and 160 / 16 = 10.
    EXPECT_FLOAT_EQ(halo.thicknessX, 30.0f);
    EXPECT_FLOAT_EQ(halo.thicknessY, 10.0f);

    // A locked ellipse dragged from a click point grows around it as a circle.
    CDrawRect circle = Rect(CDrawRect::ellipse | CDrawRect::kAspectLock, {100, 100, 101, 101});
    // The box below is 0 by 0 and has no ratio of its own, so the lock needs this value.
    circle.aspectRatio = 1.0;
    circle.position = {100, 100, 100, 100};
    circle.MoveHandleTo(5, {160, 120});
    // The larger distance from the click point, 60 against 20, becomes the radius on both axes:
    // 100 - 60 = 40 and 100 + 60 = 160.
    EXPECT_EQ(circle.position, (LabelRect{40, 160, 160, 40}));
}

TEST(DrawRectEdit, RingAndRoundnessHandlesStayInRange) {
    CDrawRect round = Rect(CDrawRect::roundRectangle, {0, 0, 400, 200});
    round.MoveHandleTo(9, {1000, 1000});
    // Past the corner the roundness stops at 2 instead of reaching zero or going negative; far the
    // other way it stops at the full width and height.
    EXPECT_EQ(round.roundness, (LabelPoint{2, 2}));
    round.MoveHandleTo(9, {-1000, -1000});
    EXPECT_EQ(round.roundness, (LabelPoint{400, 200}));

    // The drags below include the centre, where no angle is defined, and a point far outside,
    // where the thickness would turn negative without a limit.
    CDrawRect halo = Rect(CDrawRect::halo | CDrawRect::kAspectLock, {-100, -100, 100, 100});
    for (const LabelPoint p :
         {LabelPoint{0, 0}, LabelPoint{500, 500}, LabelPoint{0, 60}, LabelPoint{-70, 0}}) {
        halo.MoveHandleTo(9, p);
        EXPECT_GE(halo.thicknessX, 0.0f);
        EXPECT_LE(halo.thicknessX, 100.0f);
        EXPECT_GE(halo.thicknessY, 0.0f);
        EXPECT_LE(halo.thicknessY, 100.0f);
        EXPECT_TRUE(std::isfinite(halo.startAngle));
    }
    halo.MoveHandleTo(9, {0, 60});  // straight above, 40 units inside the edge
    // The drag runs along y only, yet both axes get 100 - 60 = 40.
    EXPECT_FLOAT_EQ(halo.thicknessX, 40.0f);
    EXPECT_FLOAT_EQ(halo.thicknessY, 40.0f);
}

TEST(DrawRectEdit, HitTestsFollowTheOutline) {
    const CDrawRect ring = Rect(CDrawRect::halo, {-100, -100, 100, 100});
    EXPECT_TRUE(ring.Intersects({-95, -1, -93, 1}));
    EXPECT_FALSE(ring.Intersects({-1, -1, 1, 1}));  // the hole
    const CDrawRect slanted = Rect(CDrawRect::line, {0, 0, 100, 100});
    EXPECT_TRUE(slanted.Intersects({49, 49, 51, 51}));
    // (80, 20) is inside the line's bounding box but about 42 units from the line, so a plain box
    // test would fail here.
    EXPECT_FALSE(slanted.Intersects({79, 19, 81, 21}));
    const CDrawRect flat = Rect(CDrawRect::line, {0, 10, 100, 10});  // an empty bounding box
    // The probe starts 2 units off the line, so this needs the tolerance around it as well as a
    // test that copes with zero height.
    EXPECT_TRUE(flat.Intersects({50, 12, 51, 13}));
    const CDrawRect dot = Rect(CDrawRect::line, {5, 5, 5, 5});  // both ends equal
    EXPECT_TRUE(dot.Intersects({4, 4, 6, 6}));
    EXPECT_FALSE(dot.Intersects({40, 40, 42, 42}));
}

TEST(DrawObjBase, ExtentArrowsAndCopies) {
    CDrawRect r = Rect(CDrawRect::lineWithArrows, {0, 0, 10, 10});
    r.lineWidth = 2;
    // Each side grows by 19 units here, from 0 to -19 and from 10 to 29.
    EXPECT_EQ(r.GetExtent(r.position), (LabelRect{-19, -19, 29, 29}));
    // A label's rectangles have y up: the extent grows outwards whichever way one runs.
    for (const LabelRect& way : {LabelRect{0, 10, 10, 0}, LabelRect{10, 0, 0, 10}, LabelRect{10, 10, 0, 0}})
        EXPECT_EQ(r.GetExtent(way), (LabelRect{-19, -19, 29, 29}));
    EXPECT_EQ(r.GetArrow(kLeftArrowSelector), 241u);
    // An unknown selector yields 16 rather than failing.
    EXPECT_EQ(r.GetArrow(1234), 16u);
    r.SetArrow(kRightArrowSelector, 20);
    EXPECT_EQ(r.rightArrow, 20u);
    r.lineColour = 0xFF102030;
    // The alpha byte is dropped and red and blue change places: 0xFF102030 becomes 0x302010.
    EXPECT_EQ(r.GetLineColor(), 0x302010u);
    CDrawRect copy = Rect(CDrawRect::rectangle, {5, 5, 6, 6});
    copy.CopyAttributes(r);
    EXPECT_EQ(copy.rightArrow, 20u);
    EXPECT_EQ(copy.shape, CDrawRect::lineWithArrows);
    // Copying attributes brings the shape and arrows along but leaves the target where it was.
    EXPECT_EQ(copy.position, (LabelRect{5, 5, 6, 6}));
    // Inside test: a flat line still has an area of one unit.
    const CDrawRect flat = Rect(CDrawRect::line, {0, 10, 100, 10});
    EXPECT_TRUE(flat.IsInside({-1, 0, 101, 20}));
    EXPECT_FALSE(flat.IsInside({0, 0, 50, 20}));
}

TEST(DrawObjBase, FillCommandsChangeTheFillAttributes) {
    CDrawRect r = Rect(CDrawRect::rectangle, {0, 0, 10, 10});
    EXPECT_EQ(r.GetGradientChoice().colourCount, 1);  // colour 2 opaque black: one colour
    r.SetPictureFill("/pictures/a.png");
    EXPECT_EQ(r.fillKind, 2u);
    EXPECT_EQ(r.pictureWrapMode, 4u);
    EXPECT_EQ(r.pictureFit, 1);
    EXPECT_EQ(r.hatchStyle, -1);
    r.SetPatternFill(0xFF112233, 0xFF445566, 12);
    EXPECT_TRUE(r.picturePath.empty());
    EXPECT_EQ(r.fillKind, 1u);
    // The first colour argument lands in fillColour2. It is no longer opaque black, which is why
    // the choice read next reports two colours.
    EXPECT_EQ(r.fillColour2, 0xFF112233u);
    EXPECT_EQ(r.hatchStyle, 12);
    GradientChoice g = r.GetGradientChoice();
    EXPECT_EQ(g.colourCount, 2);
    g.fillKind = 3;
    g.styleIndex = 5;
    r.SetGradientFill(g);
    EXPECT_EQ(r.gradientCentreSwap, 1);
    // The style index has to survive the round trip through the object's fields, so
    // SetGradientFill and GetGradientChoice must change together.
    EXPECT_EQ(r.GetGradientChoice().styleIndex, 5);
    g.fillKind = 4;
    g.direction = 2;
    g.styleIndex = 2;
    r.SetGradientFill(g);
    EXPECT_EQ(r.gradientCentreSwap, 0);
    EXPECT_EQ(r.GetGradientChoice().styleIndex, 2);
}

TEST(DrawObjBase, MovingToTheSamePlaceInvalidatesNothing) {
    int redraws = 0;
    ViewContext view;
    view.invalidate = [&](CDrawObj&) { ++redraws; };
    CDrawRect r = Rect(CDrawRect::rectangle, {0, 0, 10, 10});
    r.MoveTo(r.position, &view);
    EXPECT_EQ(redraws, 0);
    r.MoveTo({0, 0, 20, 10}, &view);
    // One real move calls invalidate twice. It also refreshes aspectRatio, 20 / 10 = 2.
    EXPECT_EQ(redraws, 2);
    EXPECT_DOUBLE_EQ(r.aspectRatio, 2.0);
}

// Sets the shape before adding points, because AddPoint updates position as it goes and a curve's
// bounds depend on its flattened form. A point equal to the one just before it is dropped, so
// lists with such repeats end up shorter.
CDrawPoly Poly(std::uint8_t shape, std::initializer_list<LabelPoint> points) {
    CDrawPoly p(LabelRect{});
    p.polyShape = shape;
    for (const auto& pt : points) p.AddPoint(pt);
    return p;
}

TEST(DrawPolyEdit, BoundsFollowThePointsWidenedBy20) {
    CDrawPoly p = Poly(CDrawPoly::polygon, {{0, 0}, {100, 0}, {100, 100}});
    EXPECT_EQ(p.position, (LabelRect{-20, -20, 120, 120}));
    p.AddPoint({100, 100});  // the same point twice adds one
    EXPECT_EQ(p.points.size(), 3u);
    p.MoveHandleTo(2, {300, -50});
    // Handle 2 is points[1]. The points now span 0 to 300 and -50 to 100, and 20 is added on every
    // side.
    EXPECT_EQ(p.position, (LabelRect{-20, -70, 320, 120}));
    // Moving and offsetting move the points; a larger rectangle does not scale them.
    p.MoveTo({-10, -70, 400, 400});
    // Only the left/top corner counts: it goes from (-20, -70) to (-10, -70), so each point shifts
    // by (10, 0).
    EXPECT_EQ(p.points[0], (LabelPoint{10, 0}));
    p.Offset(5, 5);
    EXPECT_EQ(p.points[2], (LabelPoint{115, 105}));
}

TEST(DrawPolyEdit, PointEditsKeepTheMinimumAndSnap) {
    int redraws = 0;
    ViewContext view;
    view.invalidate = [&](CDrawObj&) { ++redraws; };
    CDrawPoly triangle = Poly(CDrawPoly::polygon, {{0, 0}, {100, 0}, {100, 100}});
    triangle.selectedPoint = 2;
    triangle.RemovePoint(&view);
    EXPECT_EQ(triangle.points.size(), 3u);
    triangle.MoveHandleTo(1, {0, 0}, &view);  // onto its own place
    // Covers both calls above: the refused removal, since a polygon keeps at least three points,
    // and the move that changes nothing.
    EXPECT_EQ(redraws, 0);
    view.shift = true;
    triangle.MoveHandleTo(1, {-33, 17}, &view);  // the first point is not turned
    EXPECT_EQ(triangle.points[0], (LabelPoint{-33, 17}));
    triangle.MoveHandleTo(3, {190, 10}, &view);  // from point 2 at (100, 0): horizontal
    // The turn is measured from the preceding point: (90, 10) is about 6 degrees off the
    // horizontal, so y falls back to 0.
    EXPECT_EQ(triangle.points[2], (LabelPoint{190, 0}));
    CDrawPoly line = Poly(CDrawPoly::polyline, {{0, 0}, {100, 0}, {200, 0}});
    line.selectedPoint = 2;
    line.RemovePoint();
    EXPECT_EQ(line.points, (std::vector<LabelPoint>{{0, 0}, {200, 0}}));
    line.RemovePoint();
    // A polyline may shrink to two points, so the second removal is refused.
    EXPECT_EQ(line.points.size(), 2u);
}

TEST(DrawPolyEdit, HitTestsFollowLinesAndCurves) {
    CDrawPoly open = Poly(CDrawPoly::polyline, {{0, 0}, {200, 0}, {200, 200}, {0, 200}, {0, 0}});
    open.lineWidth = 4;  // band (4 + 10) / 2 = 7 units
    EXPECT_TRUE(open.Intersects({100, 6, 101, 7}));
    EXPECT_FALSE(open.Intersects({100, 10, 101, 11}));
    EXPECT_FALSE(open.Intersects({100, 100, 101, 101}));  // inside the closed run of lines
    CDrawPoly polygon = Poly(CDrawPoly::polygon, {{0, 0}, {200, 0}, {200, 200}, {0, 200}});
    EXPECT_TRUE(polygon.Intersects({100, 100, 101, 101}));

    // The first point is not repeated at the end; only the closed curve joins the ends and so
    // gains an inside to hit.
    const std::initializer_list<LabelPoint> loop{{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    CDrawPoly curve = Poly(CDrawPoly::curve, loop);
    CDrawPoly closed = Poly(CDrawPoly::closedCurve, loop);
    EXPECT_FALSE(curve.Intersects({100, 100, 101, 101}));
    EXPECT_TRUE(closed.Intersects({100, 100, 101, 101}));
    EXPECT_TRUE(curve.Intersects({200, 200, 201, 201}));
}

TEST(DrawPolyEdit, CurveBoundsFollowTheFlattenedCurve) {
    // The highest point is at y = 200, and widening by 20 alone gives 220. A bottom above 220 thus
    // shows that the bounds come from the curve.
    CDrawPoly curve = Poly(CDrawPoly::curve, {{0, 0}, {200, 200}, {220, 0}});
    // The curve swings past its middle point: its position is wider than the points' box.
    EXPECT_GT(curve.position.bottom, 220) << curve.position.right;
    const auto flat = CDrawPoly::FlattenCurve(curve.points);
    EXPECT_EQ(flat.front(), (LabelPoint{0, 0}));
    EXPECT_EQ(flat.back(), (LabelPoint{220, 0}));
    // Each segment adds its start and m steps: the inner point appears twice in a row.
    const LabelPoint inner[] = {{200, 200}, {200, 200}};
    EXPECT_NE(std::search(flat.begin(), flat.end(), std::begin(inner), std::end(inner)), flat.end());
    // Equal consecutive points give finite results.
    for (const auto& p : CDrawPoly::FlattenCurve({{0, 0}, {0, 0}, {50, 50}, {50, 50}, {80, 0}})) {
        // The input stays within 0 to 80, so 1000 is a loose limit that catches values blown up by
        // a zero distance between equal neighbours.
        EXPECT_LT(std::abs(p.x), 1000);
        EXPECT_LT(std::abs(p.y), 1000);
    }
}

}  // namespace
}  // namespace brisquel::designer
