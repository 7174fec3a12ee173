/*
 * Drives the real editor view as a user would, with mouse events, keys and menu commands, and
 * checks the document, selection, history and repainted parts. Positions are given in document
 * units and turned into client points at the current zoom. The prompter, panels and fill dialogs
 * are replaced by objects that record or answer at once. Tool state, drawing defaults, the undo
 * manager and the system clipboard are shared by the whole process, so the order of set-up and
 * tear-down matters.
 */
#include "designer/editor/view/CNetworkView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include "designer/document/DrawPoly.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"
#include "designer/editor/undo/UndoManager.h"
#include "designer/editor/view/DrawDefaults.h"
#include "designer/editor/view/DrawTools.h"
#include "designer/editor/view/LabelClipboard.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::designer {
namespace {

// A sheet with one rectangular area of 4 x 2 inches (1200 x 600 units).
CTemplateFile WideSheet() {
    CTemplateFile t;
    t.kind = CTemplateFile::Sheet;
    t.areaCount = 1;
    t.pageWidth = 5;
    t.pageHeight = 3;
    CTemplateFile::CTemplateObject o;
    o.areaNumber = 1;
    o.shape = CTemplateFile::Rectangle;
    // The position is that of the centre: 2.5 - 4 / 2 leaves half an inch to the left on the 5
    // inch page, and 1.5 - 2 / 2 the same above.
    o.x = 2.5;
    o.y = 1.5;
    o.widthOrDiameter = 4;
    o.heightOrHoleDiameter = 2;
    t.objects.push_back(o);
    return t;
}

struct RecordingPanels : PanelSink {
    void LoadLineDefaults(int value) override { calls.push_back("line defaults " + std::to_string(value)); }
    void LoadLineFromObject(CDrawObj&) override { calls.push_back("line object"); }
    void LoadTextDefaults() override { calls.push_back("text defaults"); }
    void LoadTextFromObject(CDrawText&) override { calls.push_back("text object"); }
    std::vector<std::string> calls;
};

// Answers the pattern dialog as if the user had confirmed the preset choice, and the gradient
// dialog as if it had been cancelled.
struct CannedFillDialogs : FillDialogs {
    bool EditPattern(PatternChoice& choice) override {
        choice = pattern;
        return true;
    }
    bool EditGradient(GradientChoice&) override { return false; }
    PatternChoice pattern;
};

// Owns what the view refers to. Members are destroyed in reverse order, so the view, declared
// last, would go before the document, panels and prompter even without TearDown.
class NetworkViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        // The tool state outlives a test, so a tool chosen by the previous one must not still be
        // current here.
        TheToolState() = ToolState();
        SetTheUndoManager(&undo_);
        templates_ = {WideSheet()};
        doc_.SetTemplates(&templates_);
        doc_.OnNewDocument();
        view_ = std::make_unique<CNetworkView>(doc_, prompter_);
        view_->SetPanels(&panels_);
        auto dialogs = std::make_unique<CannedFillDialogs>();
        // The view takes ownership of the dialogs; this pointer is for setting the pattern while
        // the view keeps them.
        fills_ = dialogs.get();
        view_->SetFillDialogs(std::move(dialogs));
        view_->setFrameShape(QFrame::NoFrame);
        view_->resize(400, 400);
        view_->show();
        // The fit depends on the viewport's size, so the view is sized and shown first.
        view_->InitZoom();
        view_->ZoomToFit();
        // Tools ignore clicks in an inactive view, so the mouse tests need this.
        view_->SetActive(true);
    }
    void TearDown() override {
        // The view goes first, while the document and undo manager it works with still exist; then
        // the global pointer is cleared.
        view_.reset();
        SetTheUndoManager(nullptr);
    }

    CDrawObj* AddRect(LabelRect r) { return doc_.AddObject(std::make_unique<CDrawRect>(r)); }
    // The result holds for the current zoom and scroll position, so it must be taken again after
    // either changes.
    QPoint Client(int x, int y) { return view_->LogicalToClient(QPoint(x, y)); }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Qt reports the buttons held after the event, so a release no longer includes the button
        // just let go.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), QPointF(view_->viewport()->mapToGlobal(at)), button, held,
                          modifiers);
        QApplication::sendEvent(view_->viewport(), &event);
    }
    void Click(QPoint at) {
        Mouse(QEvent::MouseButtonPress, at);
        Mouse(QEvent::MouseButtonRelease, at);
    }
    void Key(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view_.get(), &event);
    }
    int UndoSize() { return undo_.Find(&doc_)->UndoSize(); }

    test::TempRoot root_;
    CUndoManager undo_;
    std::vector<CTemplateFile> templates_;
    CDrawDoc doc_;
    ui::ScriptedPrompter prompter_;
    RecordingPanels panels_;
    CannedFillDialogs* fills_ = nullptr;
    std::unique_ptr<CNetworkView> view_;
};

// The picture dialogs offer no file type that the picture reader then refuses.
TEST(PictureFilter, OffersOnlyTypesThePictureReaderReads) {
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    // Descriptions and pattern lists alternate between the bars, so patterns sit at the odd
    // indices and the number of parts must be even. Empty parts, as from closing bars, are
    // skipped.
    const QStringList parts = QString::fromLatin1(kPictureFilter).split('|', Qt::SkipEmptyParts);
    ASSERT_EQ(parts.size() % 2, 0);
    for (qsizetype i = 1; i < parts.size(); i += 2) {
        for (const QString& pattern : parts[i].split(';')) {
            if (pattern == "*.*") continue;
            // For example "*.PNG" becomes "png", the lower-case form in which Qt lists its
            // formats.
            const QByteArray type = pattern.mid(2).toLower().toLatin1();
            // An EXIF file is a JPEG file.
            EXPECT_TRUE(readable.contains(type) || type == "exif") << pattern.toStdString();
        }
    }
}

TEST_F(NetworkViewTest, MarqueeSelectsOnlyObjectsWhollyInside) {
    CDrawObj* inside = AddRect({-100, 100, 0, 0});
    AddRect({50, 100, 300, 0});  // crosses the marquee's right edge
    CDrawObj* alsoInside = AddRect({-200, -50, -150, -100});
    // The press lands on no object, so it starts a marquee. This spans x -250 to 100 and y 150 to
    // -150, which holds the first and third rectangles whole.
    Mouse(QEvent::MouseButtonPress, Client(-250, 150));
    Mouse(QEvent::MouseMove, Client(100, -150));
    Mouse(QEvent::MouseButtonRelease, Client(100, -150));
    EXPECT_EQ(view_->Selection(), (ObjectPtrList{inside, alsoInside}));
    EXPECT_EQ(UndoSize(), 0);
}

TEST_F(NetworkViewTest, ClickDuringANudgeRunClosesIt) {
    CDrawObj* rect = AddRect({-100, 100, 100, -100});
    view_->Select(rect, false);
    Key(Qt::Key_Right);
    Key(Qt::Key_Up);
    EXPECT_EQ(UndoSize(), 1);
    EXPECT_EQ(rect->position, (LabelRect{-99, 101, 101, -99}));
    Click(Client(0, 0));  // on the object: no move
    Key(Qt::Key_Right);
    // The click ended the first run, so this key started a second step, and the undo takes back
    // that one unit only.
    EXPECT_EQ(UndoSize(), 2);
    view_->OnUndo();
    EXPECT_EQ(rect->position, (LabelRect{-99, 101, 101, -99}));
}

TEST_F(NetworkViewTest, InactiveViewTakesFocusButNoToolActs) {
    CDrawObj* rect = AddRect({-100, 100, 100, -100});
    view_->SetActive(false);
    // The focus is taken away first, so that finding it on the view afterwards can be put down to
    // the click.
    view_->clearFocus();
    ASSERT_EQ(view_->focusWidget(), nullptr);
    Click(Client(0, 0));
    EXPECT_TRUE(view_->Selection().empty());
    EXPECT_EQ(view_->focusWidget(), view_.get());
    view_->SetActive(true);
    Click(Client(0, 0));
    EXPECT_EQ(view_->Selection(), ObjectPtrList{rect});
}

TEST_F(NetworkViewTest, CloneSelectsTheNewObjectsTenUnitsRightAndDown) {
    CDrawObj* a = AddRect({0, 100, 50, 50});
    CDrawObj* b = AddRect({100, 100, 150, 50});
    view_->Select(a, false);
    view_->Select(b, true);
    view_->OnCommand(kCommandClone);
    ASSERT_EQ(doc_.Objects().size(), 4u);
    ASSERT_EQ(view_->Selection().size(), 2u);
    EXPECT_EQ(view_->Selection()[0]->position, (LabelRect{10, 90, 60, 40}));
    EXPECT_EQ(view_->Selection()[1]->position, (LabelRect{110, 90, 160, 40}));
    // The clone counts as the first paste and leaves its objects on the clipboard, so this paste
    // shifts by 20 from the originals.
    view_->OnCommand(kCommandPaste);
    EXPECT_EQ(view_->Selection()[0]->position, (LabelRect{20, 80, 70, 30}));
}

TEST_F(NetworkViewTest, ClipboardRoundTripThroughTheSystemClipboard) {
    auto made = std::make_unique<CDrawPoly>(LabelRect{});
    made->points = {{0, 0}, {40, 10}, {20, 60}};
    made->fillColour = 0xFF102030;
    made->polyShape = CDrawPoly::closedCurve;
    CDrawObj* poly = doc_.AddObject(std::move(made));
    CDrawObj* text = doc_.AddObject(std::make_unique<CDrawText>(LabelRect{0, 0, 1, 1}));
    view_->Select(poly, false);
    view_->Select(text, true);
    view_->OnCommand(kCommandCut);
    EXPECT_EQ(doc_.Objects().size(), 0u);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat(kLabelClipboardMime));

    view_->OnCommand(kCommandPaste);
    ASSERT_EQ(doc_.Objects().size(), 2u);
    // The cast shows that the object's class came through the clipboard, not just the common
    // fields.
    auto* back = dynamic_cast<CDrawPoly*>(doc_.Objects()[0].get());
    ASSERT_NE(back, nullptr);
    // The points themselves are shifted 10 right and 10 down, as in (40, 10) to (50, 0), not just
    // the bounds.
    EXPECT_EQ(back->points, (std::vector<LabelPoint>{{10, -10}, {50, 0}, {30, 50}}));
    EXPECT_EQ(back->fillColour, 0xFF102030u);
    EXPECT_EQ(back->polyShape, CDrawPoly::closedCurve);
    EXPECT_NE(dynamic_cast<CDrawText*>(doc_.Objects()[1].get()), nullptr);

    // Something else on the clipboard: a paste adds nothing, and the menu greys "&Paste".
    QGuiApplication::clipboard()->setText("plain");
    view_->OnCommand(kCommandPaste);
    EXPECT_EQ(doc_.Objects().size(), 2u);
    EXPECT_TRUE(view_->Selection().empty());
    auto menu = view_->BuildContextMenu(Client(500, 250));
    EXPECT_FALSE(menu->actions()[2]->isEnabled());
}

TEST_F(NetworkViewTest, ReorderingAtTheFront) {
    AddRect({0, 10, 10, 0});
    CDrawObj* front = AddRect({0, 10, 10, 0});
    view_->Select(front, false);
    view_->OnMoveToFront();
    EXPECT_EQ(prompter_.MessageTexts(),
              std::vector<std::string>{"Cannot move forward, because it is already the first one!"});
    // Moving forward from the front does nothing and says nothing: there is still one message and
    // no step.
    view_->OnMoveForward();
    EXPECT_EQ(prompter_.MessageTexts().size(), 1u);
    EXPECT_EQ(UndoSize(), 0);
    EXPECT_EQ(doc_.Objects().back().get(), front);

    view_->OnMoveToBack();
    EXPECT_EQ(doc_.Objects().front().get(), front);
    // The first call moved the object and recorded a step; this one finds it already at the back
    // and only shows the message.
    view_->OnMoveToBack();
    EXPECT_EQ(prompter_.MessageTexts().back(), "Cannot move backward, because it is already the last one!");
    EXPECT_EQ(UndoSize(), 1);
}

TEST_F(NetworkViewTest, ContextMenuSelectsAndGreys) {
    CDrawObj* a = AddRect({-200, 100, -100, 0});
    CDrawObj* b = AddRect({0, 100, 100, 0});
    CDrawObj* text = doc_.AddObject(std::make_unique<CDrawText>(LabelRect{300, 100, 301, 101}));
    view_->Select(a, false);
    view_->OnCopy();  // label objects on the clipboard: "&Paste" stays enabled
    const auto enabled = [](const QMenu& menu) {
        std::vector<bool> states;
        for (const QAction* action : menu.actions()) states.push_back(action->isEnabled());
        return states;
    };
    // The point lies in b and not in the selected a, so building the menu first makes b the
    // selection.
    auto menu = view_->BuildContextMenu(Client(50, 50));
    EXPECT_EQ(view_->Selection(), ObjectPtrList{b});
    ASSERT_EQ(menu->actions().size(), 7);
    EXPECT_EQ(menu->actions()[0]->text(), "Cu&t\tCtrl+T");
    EXPECT_EQ(enabled(*menu), (std::vector<bool>{true, true, true, true, true, true, true}));

    const QPoint onText = view_->DocToClient(text->position).center();
    menu = view_->BuildContextMenu(onText);
    EXPECT_EQ(view_->Selection(), ObjectPtrList{text});
    // The last three entries are enabled for the rectangle above but not for a text.
    EXPECT_EQ(enabled(*menu), (std::vector<bool>{true, true, true, true, false, false, false}));

    // Nothing lies under this point, so only the paste stays enabled, as it depends on the
    // clipboard and not on an object.
    menu = view_->BuildContextMenu(Client(-500, -250));
    EXPECT_EQ(enabled(*menu), (std::vector<bool>{false, false, true, false, false, false, false}));
}

// The parts of the viewport repainted while `change` runs and the events after it are handled.
class PaintedRegion : public QObject {
public:
    // The filter goes in after the queue is emptied, so earlier repaints do not count. The
    // viewport must outlive this object, whose destructor uses it.
    explicit PaintedRegion(QWidget* viewport) : viewport_(viewport) {
        QApplication::processEvents();  // what was pending before
        viewport_->installEventFilter(this);
    }
    ~PaintedRegion() override { viewport_->removeEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        // False lets the event go on to the viewport, which still paints as usual.
        return false;
    }

private:
    QWidget* viewport_;
};

// A change repaints what the object covered before it and covers after it, handles and their
// pictures included: nothing of the old outline is left until the next full repaint.
TEST_F(NetworkViewTest, AChangeRepaintsTheOldAndTheNewOutlineWithTheHandles) {
    auto text = std::make_unique<CDrawText>(LabelRect{-500, 50, 500, -50});
    text->text = "A long line of text";
    CDrawText* object = static_cast<CDrawText*>(doc_.AddObject(std::move(text)));
    object->RecalcPath();
    view_->Select(object, false);
    const QRect before = view_->DocToClient(object->GetExtent(object->position));
    const LabelPoint oldHandle = object->GetHandle(1);
    PaintedRegion region(view_->viewport());
    // The text shrinks about its centre and turns: its panel's edit invalidates it afterwards.
    object->SetFormat("Hi", 0, kOpaqueBlack, 0, 0, 0, 0, 0);
    view_->Update(kHintObject, object, nullptr);
    QApplication::processEvents();
    const LabelPoint newHandle = object->GetHandle(1);
    // If the handle had stayed in place, checking the old and the new one would show nothing.
    ASSERT_NE(newHandle, oldHandle);
    EXPECT_TRUE(region.painted.contains(before));
    for (const LabelPoint h : {oldHandle, newHandle}) {
        const QRect picture = view_->DocToClient({h.x - 24, h.y - 24, h.x + 24, h.y + 24});
        EXPECT_TRUE(region.painted.contains(picture)) << h.x << "," << h.y;
    }
}

// An object taken away unselected (as an undo of its drawing after another tool was chosen)
// repaints every pixel it painted, its outline's width and antialiased edges included, at the
// view's device pixel ratio, whichever way its rectangle runs.
TEST_F(NetworkViewTest, AnObjectTakenAwayLeavesNothingPainted) {
    const qreal ratio = view_->viewport()->devicePixelRatioF();
    for (const std::uint32_t shape : {CDrawRect::rectangle, CDrawRect::roundRectangle})
        for (const LabelRect& at : {LabelRect{-300, 200, 250, -150}, LabelRect{-300, -150, 250, 200}})
            for (const std::uint8_t width : {std::uint8_t{1}, std::uint8_t{40}}) {
                SCOPED_TRACE(std::to_string(shape) + " " + std::to_string(at.top) + " " +
                             std::to_string(width));
                auto* object = static_cast<CDrawRect*>(AddRect(at));
                object->shape = shape;
                object->lineWidth = width;
                QApplication::processEvents();
                // One picture with the object and, further down, one without it; the pixels that
                // differ are those it had painted.
                const QImage before = view_->viewport()->grab().toImage();
                QRegion painted;
                {
                    // The block ends before the second grab, because grab paints the whole
                    // viewport and that would be added to the region.
                    PaintedRegion region(view_->viewport());
                    // The object is invalidated while it is still in the document; the repaint
                    // runs after its removal and so draws the view without it.
                    view_->Update(kHintObject, object, nullptr);
                    const auto taken = doc_.RemoveObject(object);
                    QApplication::processEvents();
                    painted = region.painted;
                }
                const QImage after = view_->viewport()->grab().toImage();
                ASSERT_EQ(before.size(), after.size());
                int left = 0;
                // A pixel counts as left when it changed between the pictures but lay in no
                // repaint. The images are in device pixels and the region in widget coordinates,
                // hence the division: at a ratio of 2, pixel 301 is looked up as 150.
                for (int y = 0; y < before.height(); ++y)
                    for (int x = 0; x < before.width(); ++x)
                        if (before.pixel(x, y) != after.pixel(x, y) &&
                            !painted.contains(
                                QPoint(static_cast<int>(x / ratio), static_cast<int>(y / ratio))))
                            ++left;
                EXPECT_EQ(left, 0) << "device pixels left painted";
            }
}

TEST_F(NetworkViewTest, UndoWhileDrawingAPolygonEndsTheDrawingFirst) {
    view_->OnToolCommand(kShapePolygon);
    Click(Client(0, 0));
    Click(Client(100, 0));
    // The cast relies on the polygon shape being served by a CPolyTool. The pointer is kept to
    // watch the tool's state throughout.
    auto* tool = static_cast<CPolyTool*>(CDrawTool::FindTool(kShapePolygon));
    ASSERT_TRUE(tool->IsDrawing());
    // Two points are set and the polygon is unfinished. Undo first ends the drawing and then takes
    // the polygon out as a whole; redo can bring it back because it was recorded as a step.
    view_->OnUndo();
    EXPECT_FALSE(tool->IsDrawing());
    EXPECT_TRUE(doc_.Objects().empty());
    EXPECT_EQ(TheToolState().currentShape, kShapeSelection);
    view_->OnRedo();
    ASSERT_EQ(doc_.Objects().size(), 1u);
    // A new step discards nothing the tool still points at; clicking goes on safely.
    view_->OnUndo();
    view_->OnToolCommand(kShapePolygon);
    Click(Client(0, 0));
    EXPECT_TRUE(tool->IsDrawing());
    // Choosing another tool also ends a drawing in progress.
    view_->OnToolCommand(kShapeSelection);
    EXPECT_FALSE(tool->IsDrawing());
}

TEST_F(NetworkViewTest, DeletingAPolygonPointIsAnUndoableEdit) {
    auto made = std::make_unique<CDrawPoly>(LabelRect{});
    made->points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    auto* poly = static_cast<CDrawPoly*>(doc_.AddObject(std::move(made)));
    view_->Select(poly, false);
    // Selected points count from 1, so 2 is the second point, (100, 0), which is the one missing
    // after the delete.
    poly->selectedPoint = 2;
    // Clearing the flag ties the check below to the deletion and not to the set-up.
    doc_.SetModifiedFlag(false);
    view_->OnDelete();
    EXPECT_EQ(poly->points, (std::vector<LabelPoint>{{0, 0}, {100, 100}, {0, 100}}));
    EXPECT_EQ(doc_.Objects().size(), 1u);
    EXPECT_TRUE(doc_.IsModified());
    view_->OnUndo();
    EXPECT_EQ(poly->points.size(), 4u);
}

TEST_F(NetworkViewTest, PolygonAtItsMinimumKeepsItsPointAndRecordsNothing) {
    auto made = std::make_unique<CDrawPoly>(LabelRect{});
    made->points = {{0, 0}, {100, 0}, {100, 100}};
    auto* poly = static_cast<CDrawPoly*>(doc_.AddObject(std::move(made)));
    view_->Select(poly, false);
    poly->selectedPoint = 2;
    // Three points are the least a polygon keeps. The delete neither removes the point nor falls
    // back to deleting the object, and it must not leave an empty step in the history.
    view_->OnDelete();
    EXPECT_EQ(poly->points.size(), 3u);
    EXPECT_EQ(doc_.Objects().size(), 1u);
    EXPECT_EQ(UndoSize(), 0);
}

TEST_F(NetworkViewTest, ZoomToolThroughTheMouse) {
    // A window as wide as the area, so that the zoomed label can scroll on both axes.
    view_->resize(400, 200);
    view_->ZoomToFit();
    view_->OnZoomCommand(true);
    const double before = view_->zoomFactor;
    Click(Client(50, -20));
    EXPECT_DOUBLE_EQ(view_->zoomFactor, before * 1.25);
    // The clicked point is the new centre.
    const QPoint centre = view_->GetLogicalCenter();
    // Scrolling works in whole pixels and a pixel covers several units, roughly 1200 / 400 = 3 at
    // the fitted zoom, so the centre may be off by a little.
    EXPECT_NEAR(centre.x(), 50, 3);
    EXPECT_NEAR(centre.y(), -20, 3);
    EXPECT_EQ(TheToolState().currentShape, kShapeZoom);
}

TEST_F(NetworkViewTest, PatternForSeveralObjectsIsOneStep) {
    CDrawObj* a = AddRect({0, 10, 10, 0});
    CDrawObj* b = AddRect({20, 10, 30, 0});
    view_->Select(a, false);
    view_->Select(b, true);
    fills_->pattern = {0xFF0000FF, 0xFFFFFF00, 12, 0};
    view_->OnFillPattern();
    for (CDrawObj* o : {a, b}) {
        EXPECT_EQ(o->fillKind, 1u);
        EXPECT_EQ(o->hatchStyle, 12);
        EXPECT_EQ(o->fillColour, 0xFF0000FFu);
        EXPECT_EQ(o->fillColour2, 0xFFFFFF00u);
    }
    // One step covers both objects, so the single undo below restores the two of them.
    EXPECT_EQ(UndoSize(), 1);
    view_->OnUndo();
    EXPECT_EQ(a->fillKind, 0u);
    EXPECT_EQ(b->hatchStyle, 0);
}

TEST_F(NetworkViewTest, PanelsFollowTheSelectionAndTheTools) {
    CDrawObj* text = doc_.AddObject(std::make_unique<CDrawText>(LabelRect{0, 0, 1, 1}));
    // A value other than the default of 1, so that the reset on emptying the selection shows.
    TheDrawDefaults().lineWidth = 9;
    view_->Select(text, false);
    view_->Select(nullptr, false);
    EXPECT_EQ(TheDrawDefaults().lineWidth, 1);
    view_->OnToolCommand(kShapeArc);
    view_->OnToolCommand(kShapePicture);
    // The list is compared as a whole, so an extra, missing or swapped call fails too.
    EXPECT_EQ(panels_.calls, (std::vector<std::string>{"text object", "line defaults 12", "text defaults",
                                                       "line defaults 259", "line defaults 0"}));
    EXPECT_EQ(TheToolState().currentShape, kShapePicture);
}

}  // namespace
}  // namespace brisquel::designer
