/*
 * Sends simulated mouse and key events to the program-wide drawing tools through a fake view, then
 * checks what they did to the document, the undo history, the selection and the tool state. The
 * current shape in the tool state decides which tool receives an event, so a test sets it with Use
 * first, and a gesture that ends by changing it sends the next event to another tool. Tools, tool
 * state and drawing defaults outlive a single test, so the fixture resets or cancels them around
 * it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QBuffer>
#include <QImage>

#include "designer/document/DrawPoly.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"
#include "designer/editor/view/DrawDefaults.h"
#include "designer/editor/view/DrawTools.h"
#include "tests/designer/editor/view/FakeActionView.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

using test::FakeActionView;

// Client points of the fake view: document (x, y) is client (x, -y).
QPoint At(int x, int y) {
    return {x, -y};
}

// GoogleTest builds a new fixture for each test, so the view starts fresh, while the global tool
// state and defaults have to be put back by hand.
class ToolsTest : public ::testing::Test {
protected:
    // Resetting before the test rather than after it means that a test may change the shape or the
    // defaults and stop at a failed assertion without harming the next one.
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        TheToolState() = ToolState();
        ResetDefaults();
    }
    // Runs after a failed ASSERT too, and while the view member still exists, so a cancelled tool
    // is given the view it was drawing in.
    void TearDown() override {
        // The tools are program-wide: leave none of them in the middle of a drawing.
        for (int id : {kShapePolygon, kShapeCurve, kShapeClosedCurve, kShapePolyline})
            CDrawTool::FindTool(id)->OnCancel(view);
    }

    // Looked up again for each event, because a finished gesture may have changed the current
    // shape. FindTool gives null for an unknown number and the result is dereferenced, so Use must
    // be given a registered shape.
    CDrawTool& Tool() { return *CDrawTool::FindTool(TheToolState().currentShape); }
    void Use(int shape) { TheToolState().currentShape = shape; }
    // The left button is added here but not in Release, since it is already up by then. Move
    // assumes a drag; pass 0 for a move with no button held.
    void Press(QPoint p, unsigned flags = 0) { Tool().OnLButtonDown(view, flags | kFlagLeftButton, p); }
    void Move(QPoint p, unsigned flags = kFlagLeftButton) { Tool().OnMouseMove(view, flags, p); }
    void Release(QPoint p, unsigned flags = 0) { Tool().OnLButtonUp(view, flags, p); }

    FakeActionView view;
};

TEST_F(ToolsTest, RegistryHoldsEveryShapeInOrder) {
    // A cast of a null pointer gives null, so these checks catch a missing tool as well as one of
    // the wrong class.
    EXPECT_NE(dynamic_cast<CSelectTool*>(CDrawTool::FindTool(kShapeSelection)), nullptr);
    for (int id : {0, 1, 2, 3, 4, 9, 10, 14})
        EXPECT_NE(dynamic_cast<CRectTool*>(CDrawTool::FindTool(id)), nullptr);
    EXPECT_NE(dynamic_cast<CCurveTool*>(CDrawTool::FindTool(kShapeCurve)), nullptr);
    EXPECT_NE(dynamic_cast<CScribbleTool*>(CDrawTool::FindTool(kShapePolyline)), nullptr);
    EXPECT_NE(dynamic_cast<CClosedCurveTool*>(CDrawTool::FindTool(kShapeClosedCurve)), nullptr);
    EXPECT_NE(dynamic_cast<CTextTool*>(CDrawTool::FindTool(kShapeText)), nullptr);
    EXPECT_NE(dynamic_cast<CZoomTool*>(CDrawTool::FindTool(kShapeZoom)), nullptr);
    EXPECT_EQ(CDrawTool::FindTool(15), nullptr);
}

// A drag of 4 units counts as a click: no object, no undo step, and the mouse capture is given up.
// The second move goes to the negative side, so the distance has to be judged without its sign.
TEST_F(ToolsTest, SmallDragMakesNothingAndReturnsToSelection) {
    Use(kShapeRectangle);
    Press(At(0, 0));
    Move(At(4, 4));
    Move(At(-4, 0));
    Release(At(4, 4));
    EXPECT_TRUE(view.doc.Objects().empty());
    EXPECT_EQ(view.History().UndoSize(), 0);
    EXPECT_EQ(TheToolState().currentShape, kShapeSelection);
    EXPECT_FALSE(view.captured);
}

TEST_F(ToolsTest, DraggedShapes) {
    const struct {
        int shape;
        LabelRect expected;
    } cases[] = {
        {kShapeEllipse, {-30, 30, 30, -30}},  // a circle around the first point
        {kShapeRectangle, {0, 0, 30, 10}},
        {kShapeLine, {0, 0, 30, 10}},
    };
    // The document and the history are kept from one case to the next, so the newest object is the
    // last one, and the three drags add up to three undo steps.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        Use(c.shape);
        Press(At(0, 0));
        Move(At(30, 10));
        Release(At(30, 10));
        ASSERT_FALSE(view.doc.Objects().empty());
        auto* rect = dynamic_cast<CDrawRect*>(view.doc.Objects().back().get());
        ASSERT_NE(rect, nullptr);
        // Rectangle and line keep the press point as left and top and the release point as right
        // and bottom, without sorting them: an upward drag gives top 0 and bottom 10. The ellipse
        // takes its radius of 30 from the horizontal distance, not from the diagonal of about
        // 31.6.
        EXPECT_EQ(rect->position, c.expected);
        EXPECT_EQ(rect->ShapeNumber(), static_cast<std::uint32_t>(c.shape));
        EXPECT_EQ(view.selection, ObjectPtrList{rect});
        EXPECT_EQ(TheToolState().currentShape, c.shape);  // a real drag keeps the tool
    }
    EXPECT_EQ(view.History().UndoSize(), 3);
}

// There is no Use call here: the fresh tool state must already stand for the selection tool.
// Dragging the handle changes right and bottom and leaves left and top alone.
TEST_F(ToolsTest, FirstHandleDragAfterOpeningIsRecorded) {
    CDrawObj* rect = view.AddRect({0, 100, 100, 0});
    view.selection = {rect};
    Press(At(100, 0));  // handle 5, bottom right
    Move(At(150, -20));
    Release(At(150, -20));
    EXPECT_EQ(rect->position, (LabelRect{0, 100, 150, -20}));
    ASSERT_EQ(view.History().UndoSize(), 1);
    view.Undo();
    EXPECT_EQ(rect->position, (LabelRect{0, 100, 100, 0}));
}

// The two moves add up to (20, -10), so the second rectangle goes from {200, 100, 300, 0} to {220,
// 90, 320, -10}. One undo must bring back both objects, whatever the number of moves.
TEST_F(ToolsTest, DragMovesSelectionAsOneStep) {
    CDrawObj* a = view.AddRect({0, 100, 100, 0});
    CDrawObj* b = view.AddRect({200, 100, 300, 0});
    view.selection = {a, b};
    Press(At(50, 50));
    Move(At(60, 50));
    Move(At(70, 40));
    Release(At(70, 40));
    EXPECT_EQ(b->position, (LabelRect{220, 90, 320, -10}));
    ASSERT_EQ(view.History().UndoSize(), 1);
    view.Undo();
    EXPECT_EQ(a->position, (LabelRect{0, 100, 100, 0}));
    EXPECT_EQ(b->position, (LabelRect{200, 100, 300, 0}));
}

TEST_F(ToolsTest, DraggingAPolygonPointSelectsAndMovesIt) {
    auto made = std::make_unique<CDrawPoly>(LabelRect{});
    made->points = {{0, 0}, {200, 0}, {100, 150}};
    auto* poly = static_cast<CDrawPoly*>(view.doc.AddObject(std::move(made)));
    // The points were written straight into the object, which was made with an empty rectangle, so
    // its bounds have to be worked out before the tool can find it by position.
    poly->RecalcBounds();
    view.selection = {poly};
    Press(At(100, 150));
    // The selected point counts from 1, so 3 means points[2], and -1 means that none is selected.
    EXPECT_EQ(poly->selectedPoint, 3);
    Move(At(120, 170));
    Release(At(120, 170));
    EXPECT_EQ(poly->points[2], (LabelPoint{120, 170}));
    view.Undo();
    EXPECT_EQ(poly->points[2], (LabelPoint{100, 150}));

    // A click elsewhere on it clears the point and starts a move.
    poly->selectedPoint = 3;
    // At height 50 the triangle reaches from about x = 33 to x = 167, so this click lands inside
    // it and away from its corners.
    Press(At(100, 50));
    EXPECT_EQ(poly->selectedPoint, -1);
    EXPECT_EQ(TheToolState().selectMode, SelectMode::Move);
    Release(At(100, 50));
}

TEST_F(ToolsTest, MarqueeAndShiftDoubleClick) {
    CDrawObj* inside = view.AddRect({10, 50, 50, 10});
    CDrawObj* across = view.AddRect({80, 50, 150, 10});
    // Nothing lies under this point, so the press starts a marquee. It spans 0 to 100 both ways:
    // the first rectangle fits inside, while the second runs on to x = 150 and must stay
    // unselected.
    Press(At(0, 100));
    EXPECT_TRUE(view.marquee.has_value());
    Move(At(100, 0));
    Release(At(100, 0));
    EXPECT_FALSE(view.marquee.has_value());
    EXPECT_EQ(view.selection, ObjectPtrList{inside});
    view.selection = {inside, across};
    // With Shift held, a double click on a selected object takes it out of the selection and
    // leaves the others in.
    Tool().OnLButtonDblClk(view, kFlagShift, At(20, 20));
    EXPECT_EQ(view.selection, ObjectPtrList{across});
}

TEST_F(ToolsTest, PolygonNeedsThreePointsForARightClick) {
    Use(kShapePolygon);
    auto* tool = static_cast<CPolyTool*>(&Tool());
    Press(At(0, 0));
    Press(At(100, 0));
    // Two points make no polygon, so this click must leave the drawing open for more points
    // instead of finishing or dropping it.
    tool->OnRButtonDown(view, 0, At(100, 0));
    EXPECT_TRUE(tool->IsDrawing());
    Press(At(50, 80));
    tool->OnRButtonDown(view, 0, At(50, 80));
    EXPECT_FALSE(tool->IsDrawing());
    EXPECT_EQ(TheToolState().currentShape, kShapeSelection);
    auto* poly = dynamic_cast<CDrawPoly*>(view.doc.Objects().back().get());
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->points.size(), 3u);
    // Finishing must leave no undo action open, and the whole polygon is one step however many
    // clicks it took.
    EXPECT_TRUE(view.NoOpenAction());
    EXPECT_EQ(view.History().UndoSize(), 1);
}

TEST_F(ToolsTest, DoubleClickOnTheThirdPointFinishesATriangle) {
    Use(kShapePolygon);
    auto* tool = static_cast<CPolyTool*>(&Tool());
    Press(At(0, 0));
    Press(At(100, 0));
    Press(At(50, 80));
    // The double click comes at the place where the press before it has already set the third
    // point, so it must finish the shape without adding a fourth.
    tool->OnLButtonDblClk(view, 0, At(50, 80));
    EXPECT_FALSE(tool->IsDrawing());
    auto* poly = dynamic_cast<CDrawPoly*>(view.doc.Objects().back().get());
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->points, (std::vector<LabelPoint>{{0, 0}, {100, 0}, {50, 80}}));
    EXPECT_EQ(poly->polyShape, CDrawPoly::polygon);
}

TEST_F(ToolsTest, FreehandAddsAPointPastTwentyUnits) {
    Use(kShapePolyline);
    auto* tool = static_cast<CPolyTool*>(&Tool());
    Press(At(0, 0));
    for (int x : {10, 20, 21, 30, 42, 43}) Move(At(x, 0));
    // The distance is measured from the last point kept and must exceed 20: 20 is too near to 0,
    // 21 is kept, 30 is only 9 further on, 42 is 21 further on and is kept, and 43 is too near
    // again. The drawing is left unfinished for TearDown to cancel.
    EXPECT_EQ(tool->Drawing()->points, (std::vector<LabelPoint>{{0, 0}, {21, 0}, {42, 0}}));
    EXPECT_EQ(view.cursor, ToolCursor::Drawing);
    // Moves without the button draw nothing.
    Move(At(200, 0), 0);
    EXPECT_EQ(tool->Drawing()->points.size(), 3u);
}

TEST_F(ToolsTest, ControlAtReleaseKeepsTheTextTool) {
    Use(kShapeText);
    Press(At(10, 10));
    // Control counts at the release, not at the press. A click without a drag is enough to place a
    // text, unlike the shapes that need one.
    Release(At(10, 10), kFlagControl);
    EXPECT_EQ(TheToolState().currentShape, kShapeText);
    Press(At(50, 10));
    Release(At(50, 10));
    EXPECT_EQ(TheToolState().currentShape, kShapeSelection);
    ASSERT_EQ(view.doc.Objects().size(), 2u);
    auto* text = dynamic_cast<CDrawText*>(view.doc.Objects().front().get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Text");
}

TEST_F(ToolsTest, ZoomToolZoomsAroundTheClick) {
    Use(kShapeZoom);
    for (int mode : {1, 2}) {
        view.zoomMode = mode;
        // These are plain client points, not made with At, because the zoom is recorded at the
        // client position. Use is called once before the loop, so the tool must stay chosen after
        // a zoom.
        Press(QPoint(40, 60));
        Release(QPoint(40, 60));
        Move(QPoint(41, 60), 0);
        EXPECT_EQ(view.cursor, mode == 1 ? ToolCursor::ZoomIn : ToolCursor::ZoomOut);
    }
    ASSERT_EQ(view.zooms.size(), 2u);
    EXPECT_EQ(view.zooms[0].at, QPoint(40, 60));
    EXPECT_DOUBLE_EQ(view.zooms[0].factor, 1.25);
    EXPECT_DOUBLE_EQ(view.zooms[1].factor, 1 / 1.25);
    EXPECT_TRUE(view.doc.Objects().empty());
}

TEST_F(ToolsTest, ArrowKeysNudgeOneUnitUpIsPlusY) {
    CDrawObj* a = view.AddRect({0, 10, 10, 0});
    view.selection = {a};
    const struct {
        int key;
        LabelRect after;
    } cases[] = {{kKeyUp, {0, 11, 10, 1}},
                 {kKeyRight, {1, 11, 11, 1}},
                 {kKeyDown, {1, 10, 11, 0}},
                 {kKeyLeft, {0, 10, 10, 0}}};
    // The cases build on one another: each starts where the last one ended, and the fourth returns
    // to the start. The four nudges must merge into one undo step.
    for (const auto& c : cases) {
        Tool().OnKeyDown(view, c.key);
        EXPECT_EQ(a->position, c.after);
    }
    EXPECT_EQ(view.History().UndoSize(), 1);
}

TEST_F(ToolsTest, PictureToolPlacesThePictureOrNothing) {
    Use(kShapePicture);
    Press(At(0, 0));  // cancelled
    EXPECT_TRUE(view.doc.Objects().empty());
    EXPECT_EQ(TheToolState().currentShape, kShapePicture);

    // A picture that cannot be read places nothing and records no step: the message names
    // the file and the reason, and the tool stays for another try.
    brisquel::test::TempRoot root;
    const std::string notAPicture = (root.path() / "notes.gif").string();
    std::ofstream(notAPicture) << "plain text";
    // A JPEG cut short: the decoder makes a picture of it, with a grey lower part.
    const std::string cutShort = (root.path() / "cut.jpg").string();
    {
        QImage whole(64, 48, QImage::Format_RGB32);
        // The channels reach at most 63 * 4 = 252, 47 * 5 = 235 and 63 * 3 = 189, so each fits in
        // its byte.
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) whole.setPixel(x, y, qRgb(x * 4, y * 5, (x ^ y) * 3));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(whole.save(&buffer, "JPG"));
        bytes.chop(bytes.size() / 4);
        // The case depends on the decoder accepting the cut data. If it refused, this would be one
        // more unreadable file and would not show that a partly decoded picture is turned down.
        ASSERT_FALSE(QImage::fromData(bytes, "JPG").isNull());
        std::ofstream(cutShort, std::ios::binary).write(bytes.constData(), bytes.size());
    }
    // On Linux a directory can be opened for reading and fails only at the read, so its message
    // says read where the missing file's says open.
    const std::pair<std::string, std::string> bad[] = {
        {cutShort, "Cannot read the picture " + cutShort + ": the file ends before the picture does"},
        {"/nonexistent/missing.gif", "Cannot open /nonexistent/missing.gif: No such file or directory"},
        {notAPicture, "Cannot read the picture " + notAPicture + ": it is not a picture of a known type"},
        {root.path().string(), "Cannot read " + root.path().string() + ": Is a directory"},
    };
    for (const auto& [path, reason] : bad) {
        view.messages.clear();
        view.pictureAnswer = path;
        Press(At(5, 6));
        EXPECT_TRUE(view.doc.Objects().empty()) << path;
        EXPECT_EQ(view.History().UndoSize(), 0) << path;
        EXPECT_EQ(view.messages, std::vector<std::string>{reason});
        EXPECT_EQ(TheToolState().currentShape, kShapePicture);
    }

    const std::string picture = (root.path() / "art.png").string();
    QImage art(40, 30, QImage::Format_RGB32);
    art.fill(Qt::blue);
    ASSERT_TRUE(art.save(QString::fromStdString(picture)));
    view.messages.clear();
    view.pictureAnswer = picture;
    Press(At(5, 6));
    ASSERT_EQ(view.doc.Objects().size(), 1u);
    auto* rect = dynamic_cast<CDrawRect*>(view.doc.Objects().front().get());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->fillKind, 2u);
    EXPECT_EQ(rect->hatchStyle, -1);
    EXPECT_EQ(rect->shape, CDrawRect::kAspectLock);
    EXPECT_EQ(rect->flags & 1, 0);
    EXPECT_EQ(rect->position, (LabelRect{5, 6, 45, -24}));  // one unit per pixel, hanging down
    EXPECT_EQ(view.History().UndoSize(), 1);
    EXPECT_TRUE(view.messages.empty());
    // A placed picture hands over to the selection tool, while the cancelled and failed tries
    // above kept the picture tool.
    EXPECT_EQ(TheToolState().currentShape, kShapeSelection);
}

TEST_F(ToolsTest, DefaultsReachNewObjectsAndRotationStandsAlone) {
    TheDrawDefaults().fillColour = 0xFF00FF00;
    // The angle is moved off its default of 90 on purpose: a text that took its rotation from it
    // would come out at 45, and at the default the two could not be told apart.
    TheDrawDefaults().startAngle = 45.0f;
    Use(kShapeText);
    Press(At(0, 0));
    Release(At(0, 0));
    auto* text = dynamic_cast<CDrawText*>(view.doc.Objects().back().get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->fillColour, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(text->rotation, 90.0f);
    ResetDefaults();
    EXPECT_EQ(TheDrawDefaults().fillColour, kOpaqueWhite);
    EXPECT_FLOAT_EQ(TheDrawDefaults().startAngle, 90.0f);
}

}  // namespace
}  // namespace brisquel::designer
