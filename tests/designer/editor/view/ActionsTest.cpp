/*
 * Runs the undoable editing actions against a fake view that holds a real document and history,
 * and checks what doing, undoing and redoing them leaves behind. CreateAction runs and records an
 * action in one go, while edits made directly on the document sit between BeginAction and
 * CommitAction, so that the action can see the state before the change. Objects are compared by
 * address, so undo and redo must bring back the same objects and not copies.
 */
#include <gtest/gtest.h>

#include "designer/document/DrawPoly.h"
#include "designer/editor/view/LabelClipboard.h"
#include "designer/editor/view/MoveActions.h"
#include "designer/editor/view/ObjectActions.h"
#include "designer/editor/view/OrderActions.h"
#include "designer/editor/view/PropertyActions.h"
#include "tests/designer/editor/view/FakeActionView.h"
#include "tests/support/QtApp.h"

namespace brisquel::designer {
namespace {

using test::FakeActionView;

// The view is a member and so is constructed before SetUp makes sure of the Qt application; its
// constructor must not need one.
class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override { brisquel::test::EnsureQtApp(); }

    // Five rectangles 0..4, object i at x = 100 i.
    std::vector<CDrawObj*> FiveObjects() {
        // The document owns the rectangles; these pointers only identify them. made[i] is also
        // index i in the drawing order, and object 2, for example, is {200, 50, 250, 0}.
        std::vector<CDrawObj*> made;
        for (int i = 0; i < 5; ++i) made.push_back(view.AddRect({100 * i, 50, 100 * i + 50, 0}));
        return made;
    }
    std::vector<CDrawObj*> Order() {
        std::vector<CDrawObj*> order;
        for (const auto& o : view.doc.Objects()) order.push_back(o.get());
        return order;
    }

    FakeActionView view;
};

TEST_F(ActionsTest, DeleteAndUndoPutsObjectsBackAtTheirPlaces) {
    const auto objects = FiveObjects();
    view.selection = {objects[3], objects[1]};  // selection order is not drawing order
    auto* action = CreateAction<CDeleteAction>(view, view.selection);
    // The action lists what it takes in drawing order: picked as 3, 1, it holds 1, 3.
    EXPECT_EQ(action->Objects(), (ObjectPtrList{objects[1], objects[3]}));
    EXPECT_EQ(Order(), (std::vector<CDrawObj*>{objects[0], objects[2], objects[4]}));
    EXPECT_TRUE(view.selection.empty());
    EXPECT_TRUE(action->IsFinalized());

    view.Undo();
    EXPECT_EQ(Order(), objects);
    view.Redo();
    EXPECT_EQ(Order(), (std::vector<CDrawObj*>{objects[0], objects[2], objects[4]}));
    EXPECT_EQ(view.History().UndoSize(), 1);
    // The deleted objects belong to the action now; the sanitizers check they are freed once.
}

TEST_F(ActionsTest, AddUndoDiscardRedo) {
    CDrawObj* other = view.AddRect({0, 10, 10, 0});
    view.selection = {other};
    auto* add = CreateAction<CAddAction>(view, std::make_unique<CDrawRect>(LabelRect{5, 5, 25, -5}));
    CDrawObj* object = add->Object();
    EXPECT_FALSE(add->IsFinalized());  // the tool may go on shaping it
    EXPECT_EQ(view.selection, ObjectPtrList{object});
    EXPECT_EQ(view.doc.Objects().size(), 2u);

    view.Undo();
    EXPECT_EQ(view.doc.Objects().size(), 1u);
    EXPECT_TRUE(view.selection.empty());
    view.Redo();
    // Redo returns the very object that was added, so a pointer taken before the undo still refers
    // to it.
    EXPECT_EQ(view.doc.Objects().back().get(), object);
    EXPECT_EQ(view.selection, ObjectPtrList{object});

    view.Undo();
    view.selection = {other};
    // A new step discards the redo stack and with it the object out of the document.
    CreateAction<CMoveSingleAction>(view, view.selection);
    EXPECT_EQ(view.History().RedoSize(), 0);
    EXPECT_EQ(view.doc.Objects().size(), 1u);
}

TEST_F(ActionsTest, RedoOfAnAddInAnotherAreaLeavesTheSelectionAlone) {
    auto* add = CreateAction<CAddAction>(view, std::make_unique<CDrawRect>(LabelRect{0, 10, 10, 0}));
    view.Undo();
    view.doc.currentArea = 2;
    CDrawObj* shown = view.AddRect({0, 10, 10, 0});
    // Area 2 is now current while the undone object belongs to area 0. Redo has to put it back
    // there without switching areas or touching what is selected here.
    view.selection = {shown};
    view.Redo();
    EXPECT_EQ(view.doc.Objects(0).size(), 1u);
    EXPECT_EQ(view.doc.Objects(0).front().get(), add->Object());
    EXPECT_EQ(view.doc.Objects(2).size(), 1u);
    EXPECT_EQ(view.selection, ObjectPtrList{shown});
    EXPECT_EQ(view.doc.currentArea, 2);
}

TEST_F(ActionsTest, PastesStepTenUnitsEachAndCopyRestarts) {
    CDrawObj* original = view.AddRect({0, 100, 50, 50});
    view.clipboard = EncodeClipboardObjects({original});
    // Pastes once and returns the shift. The original's left edge is 0, so the copy's left edge is
    // the shift itself: the third paste lands at {30, 70, 80, 20}, and 70 - 100 = -30.
    const auto pasteOffset = [&] {
        auto* paste = CreateAction<CPasteAction>(view);
        EXPECT_EQ(paste->Objects().size(), 1u);
        EXPECT_EQ(view.selection, paste->Objects());
        const LabelRect r = paste->Objects().front()->position;
        EXPECT_EQ(r.top - 100, -(r.left - 0));  // right and down alike
        return r.left;
    };
    EXPECT_EQ(pasteOffset(), 10);
    EXPECT_EQ(pasteOffset(), 20);
    EXPECT_EQ(pasteOffset(), 30);
    view.Undo();
    // The original and two copies remain. The next paste shifts by 30 again and not by 40, so
    // undoing a paste takes back its step too.
    EXPECT_EQ(view.doc.Objects().size(), 3u);
    EXPECT_EQ(pasteOffset(), 30);
    view.pasteCount = 0;  // what a copy does
    EXPECT_EQ(pasteOffset(), 10);
}

TEST_F(ActionsTest, UnreadableClipboardAddsNothing) {
    CDrawObj* original = view.AddRect({0, 100, 50, 50});
    auto bytes = EncodeClipboardObjects({original, original});
    // Each case spoils the block in one way. A paste is all or nothing: even where part of the
    // block is readable, the document keeps just its one original.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"cut short", {bytes.begin(), bytes.end() - 3}},
        {"bytes left over",
         [&] {
             auto b = bytes;
             b.push_back(0);
             return b;
         }()},
        {"count larger than the data", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"class outside the list",
         [] {
             archive::Writer w;
             w.WriteCount(1);
             w.WriteObjectTag("CObject", 0);
             return w.TakeBytes();
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view.clipboard = c.bytes;
        view.selection = {original};
        auto* paste = CreateAction<CPasteAction>(view);
        EXPECT_TRUE(paste->Objects().empty());
        EXPECT_TRUE(view.selection.empty());
        EXPECT_EQ(view.doc.Objects().size(), 1u);
    }
}

TEST_F(ActionsTest, NudgeRunOfTwoObjectsIsOneStepRestoringBoth) {
    CDrawObj* a = view.AddRect({0, 10, 10, 0});
    CDrawObj* b = view.AddRect({100, 10, 110, 0});
    view.selection = {a, b};
    for (int i = 0; i < 3; ++i) {
        // The first pass opens an action that stays open, so the second and third only move the
        // objects. Three moves of 1 unit become one step, taking b's left edge from 100 to 103.
        if (view.NoOpenAction()) CreateAction<CMoveSingleAction>(view, view.selection);
        for (CDrawObj* o : view.selection)
            o->MoveTo(
                {o->position.left + 1, o->position.top + 1, o->position.right + 1, o->position.bottom + 1});
    }
    EXPECT_EQ(view.History().UndoSize(), 1);
    EXPECT_EQ(b->position, (LabelRect{103, 13, 113, 3}));
    view.Undo();
    EXPECT_EQ(a->position, (LabelRect{0, 10, 10, 0}));
    EXPECT_EQ(b->position, (LabelRect{100, 10, 110, 0}));
    // The objects moved after the action was created, so redo needs the positions from the end of
    // the run, not those from its creation.
    view.Redo();
    EXPECT_EQ(a->position, (LabelRect{3, 13, 13, 3}));
}

TEST_F(ActionsTest, BackgroundChangeUndoesInTheAreaItWasMadeIn) {
    view.doc.currentArea = 1;
    const PAPERINFO before = view.doc.Paper(1);
    auto action = BeginAction<CPaperAction>(view);
    view.doc.SetBackgroundColor(0x123456);
    CommitAction(view, std::move(action));
    view.doc.currentArea = 2;
    // This change is made outside an action, so it would be lost if undo touched the current area
    // instead of area 1.
    view.doc.SetBackgroundColor(0x00FF00);

    view.Undo();
    EXPECT_EQ(view.doc.Paper(1), before);
    EXPECT_EQ(view.doc.GetBackgroundColor(2), 0x00FF00u);
    EXPECT_EQ(view.doc.currentArea, 2);
    view.Redo();
    EXPECT_EQ(view.doc.GetBackgroundColor(1), 0x123456u);
}

TEST_F(ActionsTest, EditThatMovedAnObjectRedrawsBothExtentsOnUndo) {
    CDrawObj* object = view.AddRect({0, 10, 10, 0});
    object->aspectRatio = 1.0;
    auto action = BeginAction<CEditMultiAction>(view, ObjectPtrList{object});
    object->position = {200, 60, 250, 0};  // what "Center" with a new size does
    object->aspectRatio = 50.0 / 60.0;
    object->fillColour = 0xFF112233;
    CommitAction(view, std::move(action));

    view.redraws.clear();
    view.Undo();
    EXPECT_EQ(object->position, (LabelRect{0, 10, 10, 0}));
    EXPECT_DOUBLE_EQ(object->aspectRatio, 1.0);
    EXPECT_EQ(object->fillColour, kOpaqueWhite);
    ASSERT_EQ(view.redraws.size(), 2u);
    // The fake notes the position at the moment of the call, so undo must redraw once before it
    // moves the object back and once after; otherwise the picture at the edited place would stay
    // on screen.
    EXPECT_EQ(view.redraws[0].where, (LabelRect{200, 60, 250, 0}));
    EXPECT_EQ(view.redraws[1].where, (LabelRect{0, 10, 10, 0}));
    EXPECT_GT(view.focusTaken, 0);
}

TEST_F(ActionsTest, HeldMoveIsRecordedBeforeTheNextAction) {
    CDrawObj* object = view.AddRect({0, 10, 10, 0});
    view.selection = {object};
    view.HoldPendingAction(std::make_unique<CMoveAction>(view, view.selection));
    object->MoveTo({5, 15, 15, 5});
    // The held drag is not in the history yet. Creating another action has to record it first, so
    // that the undos below run in reverse order of the edits.
    CreateAction<CMoveSingleAction>(view, view.selection);
    EXPECT_EQ(view.History().UndoSize(), 2);
    view.Undo();
    view.Undo();
    EXPECT_EQ(object->position, (LabelRect{0, 10, 10, 0}));
}

TEST_F(ActionsTest, ResizeUndoRestoresTheShapeFromBeforeTheDrag) {
    auto poly = std::make_unique<CDrawPoly>(LabelRect{0, 0, 0, 0});
    poly->points = {{0, 0}, {100, 0}, {50, 80}};
    CDrawObj* object = view.doc.AddObject(std::move(poly));
    auto* shape = static_cast<CDrawPoly*>(object);
    // The bounds follow from the points, so they are recalculated before the starting position is
    // noted.
    shape->RecalcBounds();
    const auto pointsBefore = shape->points;
    const LabelRect before = object->position;
    // Pressed 3 units off the handle's centre: moving the handle back to the press point
    // would not restore the shape.
    CreateAction<CSizeAction>(view, 3, LabelPoint{53, 77}, object);
    // Handles count from 1, so handle 3 is points[2].
    object->MoveHandleTo(3, {90, 120});
    view.Undo();
    EXPECT_EQ(shape->points, pointsBefore);
    EXPECT_EQ(object->position, before);
    view.Redo();
    EXPECT_EQ(shape->points[2], (LabelPoint{90, 120}));
}

TEST_F(ActionsTest, ReorderingAndItsUndo) {
    const auto o = FiveObjects();
    // Each case pairs a step with the order expected after it, back-most first. CMoveStepsAction
    // also takes the object drawn directly after the moved one, o[2] for o[1], or null when the
    // moved one is front-most.
    const struct {
        const char* what;
        std::function<void()> make;
        std::vector<CDrawObj*> after;
    } cases[] = {
        {"forward",
         [&] { CreateAction<CMoveOneStepAction>(view, true, o[1]); },
         {o[0], o[2], o[1], o[3], o[4]}},
        {"backward",
         [&] { CreateAction<CMoveOneStepAction>(view, false, o[1]); },
         {o[1], o[0], o[2], o[3], o[4]}},
        {"to front",
         [&] { CreateAction<CMoveStepsAction>(view, true, o[2], o[1]); },
         {o[0], o[2], o[3], o[4], o[1]}},
        {"to back",
         [&] { CreateAction<CMoveStepsAction>(view, false, o[4], o[3]); },
         {o[3], o[0], o[1], o[2], o[4]}},
        {"front-most to back",
         [&] { CreateAction<CMoveStepsAction>(view, false, nullptr, o[4]); },
         {o[4], o[0], o[1], o[2], o[3]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_EQ(Order(), c.after);
        view.Undo();
        EXPECT_EQ(Order(), o);
        view.Redo();
        EXPECT_EQ(Order(), c.after);
        view.Undo();
    }
}

TEST_F(ActionsTest, ExecuteRunsOnce) {
    CDrawObj* original = view.AddRect({0, 100, 50, 50});
    view.clipboard = EncodeClipboardObjects({original});
    auto* paste = CreateAction<CPasteAction>(view);
    // CreateAction has already run the paste. A second run would leave three objects and a paste
    // count of 2, so this call must do nothing.
    paste->Execute();
    EXPECT_EQ(view.doc.Objects().size(), 2u);
    EXPECT_EQ(view.pasteCount, 1);
    EXPECT_EQ(view.History().UndoSize(), 1);
}

}  // namespace
}  // namespace brisquel::designer
