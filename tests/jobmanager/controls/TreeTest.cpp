/*
 * Exercises drag and drop in a tree: when it scrolls near an edge, what a drop does, which data it
 * refuses and how a subtree is moved. Mouse events on the viewport start an internal drag, the
 * tree asks its parent Holder for effects and sends the drop there, and Holder carries out a move
 * with MoveItem followed by DeleteItem. TestTree answers the drop menu with a preset command, so
 * no popup waits for input. Drags from outside are imitated by sending Qt's enter, move, leave and
 * drop events in that order. Some tests change the tree for good, so each builds a fresh one.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "jobmanager/controls/CUIDragDropTree.h"
#include "jobmanager/controls/CUIODListCtrl.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/DragImageBlock.h"
#include "jobmanager/controls/DropEffects.h"
#include "tests/support/QtApp.h"

namespace brisquel::controls {
namespace {

// A tree whose drop menu does not block: it records the menu and answers a set command.
class TestTree : public CUIDragDropTree {
public:
    using CUIDragDropTree::CUIDragDropTree;
    using CUIDragDropTree::pressPoint_;

    // The command returned for the next menu. It starts as a move, so a test that wants a copy or
    // a cancel has to set it before the mouse button is released.
    int menuAnswer = kCmdMoveHere;
    std::vector<std::vector<std::string>> menus;
    // Runs parallel to menus, with one entry for each menu shown, and holds an empty string when
    // the menu has no default action.
    std::vector<std::string> defaults;
    std::vector<QStandardItem*> copies;
    std::vector<std::pair<QStandardItem*, std::string>> files;

    void OnItemCopied(QStandardItem* item) override { copies.push_back(item); }
    void OnDropFile(QStandardItem* item, const std::string& path) override { files.emplace_back(item, path); }

protected:
    // Stores the texts as strings because the menu and its actions belong to the caller and may be
    // gone when the test looks at them.
    int TrackPopupCommand(QMenu& menu, QPoint) override {
        std::vector<std::string> texts;
        for (const QAction* action : menu.actions()) texts.push_back(action->text().toStdString());
        menus.push_back(texts);
        defaults.push_back(menu.defaultAction() ? menu.defaultAction()->text().toStdString() : "");
        return menuAnswer;
    }
    // Takes the drag data and drops it, so BeginDrag cannot enter a blocking Qt drag.
    void RunDrag(std::unique_ptr<QMimeData>, std::uint32_t, const QPixmap&) override {}
};

// The tree's parent: answers drag-over with a copy, and carries out internal drops the way
// a derived tree does, by moving the dragged item.
class Holder : public QWidget {
public:
    // Has to be set right after the tree is created, since the drop branch below uses it without a
    // check.
    TestTree* tree = nullptr;
    int beginDrags = 0;
    std::vector<std::pair<QStandardItem*, std::uint32_t>> drops;

protected:
    bool event(QEvent* event) override {
        switch (static_cast<int>(event->type())) {
            case UWM_DD_BEGINDRAG:
                ++beginDrags;
                // Leaving the event unhandled offers no effects, and it is this that makes the
                // tree fall back to an internal drag.
                return false;
            case UWM_DD_DRAGOVER:
                // The answer is written into the event, where the tree reads it back. It lets a
                // drag from outside be accepted whatever data it carries.
                static_cast<ListDragEvent*>(event)->Info().dropEffect = kDropEffectCopy;
                return true;
            case UWM_DD_DROP: {
                auto& info = static_cast<ListDragEvent*>(event)->Info();
                // Recorded before the move, so a drop is counted even when MoveItem refuses it or
                // the effect is a copy.
                drops.emplace_back(info.treeItem, info.dropEffect);
                QStandardItem* dragged = tree->DraggedItem();
                // MoveItem copies the subtree to the target and leaves the emptied source behind;
                // DeleteItem finishes the move. The && makes sure the source is deleted only after
                // a successful copy, and a copy effect does not call MoveItem at all.
                if (info.dropEffect == kDropEffectMove && tree->MoveItem(dragged, info.treeItem))
                    tree->DeleteItem(dragged);
                return true;
            }
            default:
                return QWidget::event(event);
        }
    }
};

// Appends an item after its siblings, without sorting. The two images differ, 1 and 2, so a copy
// that mixed up the normal and the selected image would be noticed.
QStandardItem* Add(CUIDragDropTree& tree, QStandardItem* parent, const char* text, std::uintptr_t data = 0) {
    TreeItemFields fields;
    fields.text = QString::fromLatin1(text);
    fields.data = data;
    fields.image = 1;
    fields.selectedImage = 2;
    return tree.InsertTreeItem(parent, fields, TreeInsertAfter::Last());
}

// Lists the direct children in row order and does not go deeper, so nested levels need a call
// each.
std::vector<std::string> ChildTexts(QStandardItem* item) {
    std::vector<std::string> texts;
    for (int row = 0; row < item->rowCount(); ++row) texts.push_back(item->child(row)->text().toStdString());
    return texts;
}

class TreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureQtApp(); }

    // Root > (Alpha > Alpha 1, Alpha 2), Beta > Beta 1, Gamma; Alpha expanded.
    TestTree& MakeTree() {
        holder_ = std::make_unique<Holder>();
        holder_->resize(300, 400);
        tree_ = new TestTree(holder_.get());
        holder_->tree = tree_;
        tree_->setGeometry(0, 0, 300, 400);
        // Root is the first top-level item, which the tree refuses to drag. Everything that tests
        // drag or drop on therefore lies below it.
        root_ = Add(*tree_, nullptr, "Root");
        alpha_ = Add(*tree_, root_, "Alpha", 10);
        alpha1_ = Add(*tree_, alpha_, "Alpha 1", 11);
        Add(*tree_, alpha_, "Alpha 2", 12);
        beta_ = Add(*tree_, root_, "Beta", 20);
        Add(*tree_, beta_, "Beta 1", 21);
        gamma_ = Add(*tree_, root_, "Gamma", 30);
        // Beta stays collapsed on purpose, as the Ctrl test depends on it. Alpha has to be open
        // because tests aim the mouse at Alpha 1, and a row that is not laid out has no rectangle.
        tree_->expand(tree_->IndexFromItem(root_));
        tree_->expand(tree_->IndexFromItem(alpha_));
        holder_->show();
        QCoreApplication::processEvents();
        return *tree_;
    }

    // Gives viewport coordinates, and only for an item whose ancestors are all expanded.
    QPoint Centre(QStandardItem* item) const {
        return tree_->visualRect(tree_->IndexFromItem(item)).center();
    }

    // The button that caused the event and the buttons still held are given separately, as Qt
    // does: a move has NoButton plus the held one, a release names its button and no longer holds
    // it.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QWidget* viewport = tree_->viewport();
        QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), button, held,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    }

    // Presses on `from` and moves far enough for a drag to start.
    void StartInternalDrag(QStandardItem* from) {
        const QPoint at = Centre(from);
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        // The 30 pixels exceed Qt's default start distance of 10. The dragged item is the one that
        // was pressed, even though this point already lies over another row.
        Mouse(QEvent::MouseMove, at + QPoint(0, 30), Qt::NoButton, Qt::LeftButton);
    }

    // Owns the window and, through it, the tree. The pointers below are borrowed and dangle once
    // this is reset; item pointers also go stale when their item is deleted by a move.
    std::unique_ptr<Holder> holder_;
    TestTree* tree_ = nullptr;
    QStandardItem* root_ = nullptr;
    QStandardItem* alpha_ = nullptr;
    QStandardItem* alpha1_ = nullptr;
    QStandardItem* beta_ = nullptr;
    QStandardItem* gamma_ = nullptr;
};

TEST_F(TreeTest, ScrollZonesAndDirectionsForBothDragKinds) {
    TestTree& tree = MakeTree();
    const QRect client(tree.viewport()->mapToGlobal(QPoint(0, 0)), tree.viewport()->size());
    const int top = client.top();
    // Built from top and height because QRect::bottom() is one less. So bottom is the first line
    // below the viewport.
    const int bottom = client.top() + client.height();
    const int bar = tree.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    struct Case {
        int y;
        bool inZone;
        int direction;  // checked only in the zone
    };
    // The running timer without an internal drag is what marks a drag from outside. Its zones lie
    // inside the viewport: an offset of 9 from the top scrolls, 10 does not; 20 above the bottom
    // scrolls, 30 does not. Inside these zones the speed is always fast.
    tree.StartScrollTimer();  // a drag over the tree
    const Case dragCases[] = {
        {top + 5, true, CUIDragDropTree::kFastUp},
        {top + 9, true, CUIDragDropTree::kFastUp},
        {top + 10, false, 0},
        {(top + bottom) / 2, false, 0},
        {bottom - 30, false, 0},
        {bottom - 20, true, CUIDragDropTree::kFastDown},
    };
    for (const Case& c : dragCases) {
        SCOPED_TRACE(c.y - top);
        EXPECT_EQ(tree.IsInScrollZone(10, c.y), c.inZone);
        if (c.inZone) {
            EXPECT_EQ(tree.GetScrollDirection(10, c.y), c.direction);
        }
    }
    tree.StopScrollTimer();

    StartInternalDrag(gamma_);
    ASSERT_TRUE(tree.InternalDrag());
    // During an internal drag the zones lie outside the viewport, and the width of a scroll bar
    // separates slow from fast. If bar were 16, offsets 1 to 16 below the bottom would be slow and
    // 17 fast; above the top, 1 is slow and 17 fast. The bottom line itself is not in the zone.
    const Case internalCases[] = {
        {top + 5, false, 0},
        {bottom, false, 0},
        {bottom + 1, true, CUIDragDropTree::kSlowDown},
        {bottom + bar, true, CUIDragDropTree::kSlowDown},
        {bottom + bar + 1, true, CUIDragDropTree::kFastDown},
        {top - 1, true, CUIDragDropTree::kSlowUp},
        {top - bar - 1, true, CUIDragDropTree::kFastUp},
    };
    for (const Case& c : internalCases) {
        SCOPED_TRACE(c.y - top);
        EXPECT_EQ(tree.IsInScrollZone(10, c.y), c.inZone);
        if (c.inZone) {
            EXPECT_EQ(tree.GetScrollDirection(10, c.y), c.direction);
        }
    }
    // Ends the drag so that the viewport does not keep the mouse grab when the tree is destroyed.
    QTest::keyClick(tree.viewport(), Qt::Key_Escape);
    EXPECT_FALSE(tree.InternalDrag());
}

class ScrollTest : public TreeTest {
protected:
    // A short tree of 100 rows.
    TestTree& MakeLongTree() {
        // Replaces the whole setup of the base fixture. Only root_ is set here; alpha_, beta_ and
        // the others stay null and must not be used in these tests.
        holder_ = std::make_unique<Holder>();
        tree_ = new TestTree(holder_.get());
        holder_->tree = tree_;
        tree_->setGeometry(0, 0, 200, 120);
        holder_->resize(200, 120);
        root_ = Add(*tree_, nullptr, "Root");
        // All rows are at the top level, so none needs expanding, and together with Root there are
        // 101 of them in 120 pixels. That leaves plenty of room to scroll in either direction.
        for (int i = 0; i < 100; ++i) Add(*tree_, nullptr, "row");
        holder_->show();
        QCoreApplication::processEvents();
        return *tree_;
    }
    // The tests expect this value to change by one for each line scrolled.
    int Value() const { return tree_->verticalScrollBar()->value(); }
};

TEST_F(ScrollTest, TicksScrollOneLineFastOrEveryThirdTickSlow) {
    TestTree& tree = MakeLongTree();
    const QRect client(tree.viewport()->mapToGlobal(QPoint(0, 0)), tree.viewport()->size());
    const int bottom = client.top() + client.height();
    tree.StartScrollTimer();
    const QPoint nearBottom(client.left() + 10, bottom - 20);
    for (int tick = 1; tick <= 3; ++tick) {
        // Ticks are called by hand with a position, so the result does not depend on time or on
        // the real cursor. Three fast ticks give 1, 2, 3, and one near the top goes back to 2.
        tree.OnScrollTimer(nearBottom);
        EXPECT_EQ(Value(), tick);
    }
    tree.OnScrollTimer(QPoint(client.left() + 10, client.top() + 5));
    EXPECT_EQ(Value(), 2);
    tree.StopScrollTimer();

    // Row 5 is still in view at scroll value 2, and it is not the first root item, so it can be
    // dragged.
    StartInternalDrag(tree.GetRootItem()->model()->item(5));
    ASSERT_TRUE(tree.InternalDrag());
    const int start = Value();
    const QPoint justBelow(client.left() + 10, bottom + 2);
    std::vector<int> slow;
    for (int tick = 0; tick < 6; ++tick) {
        tree.OnScrollTimer(justBelow);
        slow.push_back(Value() - start);
    }
    // In the slow zone the first tick scrolls at once and then only every third: ticks 0 and 3
    // move, so the offset reads 1, 1, 1, 2, 2, 2.
    EXPECT_EQ(slow, (std::vector<int>{1, 1, 1, 2, 2, 2}));
    // After a scroll down the last visible item is the drop target.
    EXPECT_EQ(tree.GetDropHilightItem(), tree.GetLastVisibleItem());
    EXPECT_EQ(tree.DropItem(), tree.GetLastVisibleItem());
    const QPoint farBelow(client.left() + 10, bottom + 100);
    tree.OnScrollTimer(farBelow);
    tree.OnScrollTimer(farBelow);
    // Two fast ticks add one line each, from 2 to 4, without waiting for the slow count to come
    // round.
    EXPECT_EQ(Value() - start, 4);
    QTest::keyClick(tree.viewport(), Qt::Key_Escape);
}

TEST_F(ScrollTest, DragNearAnEdgeScrollsOnTheTimer) {
    TestTree& tree = MakeLongTree();
    QMimeData data;
    data.setText("x");
    // The enter position lies in the middle of the viewport. It starts the timer, but the
    // scrolling depends on the cursor placed below and not on this point.
    QDragEnterEvent enter(QPoint(10, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &enter);
    ASSERT_TRUE(tree.ScrollTimerRunning());
    const QRect client(tree.viewport()->mapToGlobal(QPoint(0, 0)), tree.viewport()->size());
    // The timer looks at the real cursor, so this test has to place it and skips where that has no
    // effect. 20 pixels above the bottom lies inside the lower zone.
    QCursor::setPos(client.left() + 10, client.top() + client.height() - 20);
    if (QCursor::pos() != QPoint(client.left() + 10, client.top() + client.height() - 20))
        GTEST_SKIP() << "the platform does not place the cursor";
    // qWait runs the event loop so that the timer can fire. Each loop stops as soon as its
    // condition is met, and the 5 seconds only limit a run that fails.
    QElapsedTimer clock;
    clock.start();
    while (Value() < 3 && clock.elapsed() < 5000) QTest::qWait(20);
    EXPECT_GE(Value(), 3);

    QCursor::setPos(client.left() + 10, client.top() + 5);
    const int down = Value();
    clock.restart();
    while (Value() >= down && clock.elapsed() < 5000) QTest::qWait(20);
    EXPECT_LT(Value(), down);

    // The leave must stop the timer; otherwise the tree would go on scrolling after the drag has
    // gone elsewhere.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(tree.viewport(), &leave);
    EXPECT_FALSE(tree.ScrollTimerRunning());
}

TEST_F(TreeTest, FirstRootItemCannotBeDragged) {
    TestTree& tree = MakeTree();
    // The refusal comes before the parent is asked, so the count of begin events stays at 0.
    EXPECT_FALSE(tree.BeginDrag({root_, Centre(root_), false}));
    EXPECT_EQ(holder_->beginDrags, 0);
    EXPECT_FALSE(tree.InternalDrag());
    // Any other item asks for effects; nobody offers any, so the tree drags internally.
    EXPECT_TRUE(tree.BeginDrag({beta_, Centre(beta_), false}));
    EXPECT_EQ(holder_->beginDrags, 1);
    EXPECT_TRUE(tree.InternalDrag());
    EXPECT_EQ(tree.DraggedItem(), beta_);
    EXPECT_TRUE(tree.ScrollTimerRunning());
    // Ending the drag image also stops the scroll timer that the internal drag started.
    tree.EndDragImage();
    EXPECT_FALSE(tree.ScrollTimerRunning());
}

TEST_F(TreeTest, InternalDragOntoOwnChildDoesNothingOntoAnotherFolderMoves) {
    TestTree& tree = MakeTree();
    StartInternalDrag(alpha_);
    ASSERT_TRUE(tree.InternalDrag());
    // The grab keeps mouse events coming to the viewport while the pointer is outside it, which
    // the scroll zones of an internal drag rely on. It has to be released however the drag ends.
    EXPECT_EQ(QWidget::mouseGrabber(), tree.viewport());
    Mouse(QEvent::MouseMove, Centre(alpha1_), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(tree.GetDropHilightItem(), alpha1_);
    // A left-button drag ends on the left button's release.
    Mouse(QEvent::MouseButtonRelease, Centre(alpha1_), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(tree.InternalDrag());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(holder_->drops.empty());
    EXPECT_EQ(tree.GetDropHilightItem(), nullptr);

    StartInternalDrag(alpha_);
    Mouse(QEvent::MouseMove, Centre(beta_), Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Centre(beta_), Qt::LeftButton, Qt::NoButton);
    // Two menus but one drop: the menu also came up for the drop on Alpha's own child, and the
    // move chosen there was not sent on. The check against the item's own subtree must stay, as
    // such a move would put an item inside itself.
    ASSERT_EQ(tree.menus.size(), 2u);
    EXPECT_EQ(tree.menus.back(), (std::vector<std::string>{"&Move Here", "&Copy Here", "C&ancel"}));
    EXPECT_EQ(tree.defaults.back(), "&Move Here");
    ASSERT_EQ(holder_->drops.size(), 1u);
    EXPECT_EQ(holder_->drops[0].second, kDropEffectMove);
    EXPECT_EQ(ChildTexts(root_), (std::vector<std::string>{"Beta", "Gamma"}));
    // Alpha lands before Beta 1 because the move sorts it in. It is a copy, and alpha_ itself has
    // been deleted by Holder, so the test reaches the new item through beta_.
    EXPECT_EQ(ChildTexts(beta_), (std::vector<std::string>{"Alpha", "Beta 1"}));
    EXPECT_EQ(ChildTexts(beta_->child(0)), (std::vector<std::string>{"Alpha 1", "Alpha 2"}));
}

TEST_F(TreeTest, DropMenuChoicesAndRightButtonAndEscape) {
    TestTree& tree = MakeTree();
    struct Case {
        int answer;
        std::size_t drops;
        std::uint32_t effect;
    };
    // The cancel command and a result of 0, a menu closed without a choice, must both end the drag
    // with no drop sent.
    const Case cases[] = {
        {CUIDragDropTree::kCmdCopyHere, 1, kDropEffectCopy}, {CUIDragDropTree::kCmdCancel, 0, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        holder_->drops.clear();
        tree.menuAnswer = c.answer;
        const QPoint at = Centre(gamma_);
        // A drag begun with the right button ends on that button's release. Holder does not change
        // the tree for a copy, so the same items serve all three rounds.
        Mouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        Mouse(QEvent::MouseMove, at + QPoint(0, -30), Qt::NoButton, Qt::RightButton);
        ASSERT_TRUE(tree.InternalDrag());
        Mouse(QEvent::MouseMove, Centre(beta_), Qt::NoButton, Qt::RightButton);
        Mouse(QEvent::MouseButtonRelease, Centre(beta_), Qt::RightButton, Qt::NoButton);
        EXPECT_FALSE(tree.InternalDrag());
        // Asserted rather than expected, because the next lines index into drops.
        ASSERT_EQ(holder_->drops.size(), c.drops);
        if (c.drops) {
            EXPECT_EQ(holder_->drops[0].second, c.effect);
        }
    }
    // Onto the dragged item's parent: nothing.
    tree.menuAnswer = CUIDragDropTree::kCmdMoveHere;
    StartInternalDrag(alpha1_);
    Mouse(QEvent::MouseMove, Centre(alpha_), Qt::NoButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Centre(alpha_), Qt::LeftButton, Qt::NoButton);
    // Alpha 1 already lies under Alpha, so even a chosen move sends no drop.
    EXPECT_TRUE(holder_->drops.empty());

    const std::size_t menus = tree.menus.size();
    StartInternalDrag(gamma_);
    Mouse(QEvent::MouseMove, Centre(beta_), Qt::NoButton, Qt::LeftButton);
    QTest::keyClick(tree.viewport(), Qt::Key_Escape);
    EXPECT_FALSE(tree.InternalDrag());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // Escape ends the drag before the menu stage: the number of menus is unchanged, no drop goes
    // out and the grab is released.
    EXPECT_EQ(tree.menus.size(), menus);
    EXPECT_TRUE(holder_->drops.empty());
}

TEST_F(TreeTest, CtrlOverACollapsedFolderExpandsIt) {
    TestTree& tree = MakeTree();
    QMimeData data;
    data.setText("x");
    // The round without Ctrl has to come first. Expanding Beta is not undone between rounds, so
    // the other order would find it already open.
    for (const bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl);
        const Qt::KeyboardModifiers keys = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        QDragEnterEvent enter(Centre(beta_), Qt::CopyAction, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(tree.viewport(), &enter);
        QDragMoveEvent move(Centre(beta_), Qt::CopyAction, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(tree.viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(tree.GetDropHilightItem(), beta_);
        EXPECT_EQ(tree.isExpanded(tree.IndexFromItem(beta_)), ctrl);
        // Gamma has no children: nothing to open.
        QDragMoveEvent over(Centre(gamma_), Qt::CopyAction, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(tree.viewport(), &over);
        EXPECT_FALSE(tree.isExpanded(tree.IndexFromItem(gamma_)));
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(tree.viewport(), &leave);
        EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
    }
}

// Packs a block with one row and the given view type. The bytes are copied into the QByteArray, so
// the block may go out of scope.
QByteArray ImageBlockBytes(std::uint32_t viewType) {
    DragImageBlock block;
    block.viewType = viewType;
    block.rows.push_back({{0, 0, 40, 16}, {0, 0, 16, 16}, 3, 4});
    const auto bytes = block.Write();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

TEST_F(TreeTest, UnknownDragImageViewTypeIsRefusedAtTheEntry) {
    MakeTree();
    // The list lives on the stack although it has a parent. That works because it is destroyed at
    // the end of the test body, before holder_, and a dying widget removes itself from its parent.
    CUIODListCtrl list(holder_.get());
    list.setGeometry(0, 0, 200, 200);
    list.InitListCtrl("Name");
    list.show();
    const QString format = QString::fromLatin1(CWDClipboardData::kImageFormat.data());
    // 0 and 3 are accepted, 4 is the first value refused. 0x80000000 would be negative as a signed
    // number and slip past a check for at most 3, so the comparison must be unsigned.
    for (const std::uint32_t viewType : {0u, 3u, 4u, 0x80000000u}) {
        SCOPED_TRACE(viewType);
        QMimeData data;
        data.setData(format, ImageBlockBytes(viewType));
        QDragEnterEvent toTree(Centre(beta_), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree_->viewport(), &toTree);
        EXPECT_EQ(toTree.isAccepted(), viewType <= 3);
        EXPECT_EQ(tree_->ScrollTimerRunning(), viewType <= 3);
        // An accepted enter leaves the timer running and no leave follows. Without this stop, the
        // next refused type would find a running timer and fail.
        tree_->StopScrollTimer();
        QDragEnterEvent toList(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.ReportView()->viewport(), &toList);
        EXPECT_EQ(toList.isAccepted(), viewType <= 3);
    }
}

TEST_F(TreeTest, DropRelaysWithTheEntryButtonsAndHandsOverLocalFiles) {
    TestTree& tree = MakeTree();
    std::vector<Qt::MouseButtons> buttons;
    // Watches the drop event on its way into the tree and notes the buttons. Returning false lets
    // the event carry on, so the tree and Holder still handle it.
    class Catcher : public QObject {
    public:
        explicit Catcher(std::vector<Qt::MouseButtons>& out) : out_(out) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == EventType(UWM_DD_DROP))
                out_.push_back(static_cast<ListDragEvent*>(event)->Info().buttons);
            return false;
        }

    private:
        std::vector<Qt::MouseButtons>& out_;
    } catcher(buttons);
    tree.installEventFilter(&catcher);
    QMimeData data;
    data.setUrls(
        {QUrl::fromLocalFile("/tmp/a b.txt"), QUrl("https://example.org/x"), QUrl::fromLocalFile("/tmp/c")});
    QDragEnterEvent enter(Centre(gamma_), Qt::CopyAction, &data, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &enter);
    QDragMoveEvent move(Centre(gamma_), Qt::CopyAction, &data, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &move);
    ASSERT_TRUE(move.isAccepted());
    // The drop itself reports no button, since the release has already happened. The right button
    // expected below can only come from what the tree remembered from the enter.
    QDropEvent drop(QPointF(Centre(gamma_)), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree.viewport(), &drop);
    // Three URLs give two calls: the web address is skipped, and the local files keep their order
    // and arrive as plain paths, with the space intact.
    ASSERT_EQ(tree.files.size(), 2u);
    EXPECT_EQ(tree.files[0], std::make_pair(gamma_, std::string("/tmp/a b.txt")));
    EXPECT_EQ(tree.files[1], std::make_pair(gamma_, std::string("/tmp/c")));
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0], Qt::MouseButtons(Qt::RightButton));
    // The drop is sent to the parent once, not once for each file.
    EXPECT_EQ(holder_->drops.size(), 1u);
    EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
    tree.removeEventFilter(&catcher);
}

TEST_F(TreeTest, MoveItemCopiesTheSubtreeSortedAndKeepsTheItem) {
    TestTree& tree = MakeTree();
    ASSERT_TRUE(tree.MoveItem(alpha_, gamma_));
    EXPECT_EQ(ChildTexts(gamma_), (std::vector<std::string>{"Alpha"}));
    QStandardItem* copy = gamma_->child(0);
    EXPECT_EQ(ChildTexts(copy), (std::vector<std::string>{"Alpha 1", "Alpha 2"}));
    const TreeItemFields fields = tree.GetTreeItem(copy->child(1));
    EXPECT_EQ(fields.data, 12u);
    EXPECT_EQ(fields.image, 1);
    EXPECT_EQ(fields.selectedImage, 2);
    // The hook runs once for each copied item, a parent before its children and siblings in row
    // order. An override can thus count on the parent's copy being in place.
    EXPECT_EQ(tree.copies, (std::vector<QStandardItem*>{copy, copy->child(0), copy->child(1)}));
    // The item stays, without its children.
    EXPECT_EQ(alpha_->parent(), root_);
    EXPECT_EQ(alpha_->rowCount(), 0);
    // Sorted among its new siblings.
    Add(tree, beta_, "Zulu");
    tree.MoveItem(gamma_, beta_);
    // Zulu was there before Gamma came, so appending would give Beta 1, Zulu, Gamma. The expected
    // order shows that the position is found by comparing texts.
    EXPECT_EQ(ChildTexts(beta_), (std::vector<std::string>{"Beta 1", "Gamma", "Zulu"}));
}

TEST_F(TreeTest, MoveItemTakesAChainOfAHundredThousandLevels) {
    TestTree& tree = MakeTree();
    // Deep enough to exhaust a usual stack if copying took one call frame for each level, so
    // MoveItem has to walk the subtree in a loop.
    constexpr int kDepth = 100000;
    QStandardItem* top = Add(tree, gamma_, "chain");
    QStandardItem* walk = top;
    for (int i = 0; i < kDepth; ++i) walk = Add(tree, walk, "link");
    ASSERT_TRUE(tree.MoveItem(top, beta_));
    EXPECT_EQ(top->rowCount(), 0);
    // Row 1, because the chain sorts after Beta 1.
    QStandardItem* moved = beta_->child(1);
    ASSERT_NE(moved, nullptr);
    int depth = 0;
    for (QStandardItem* at = moved; at->rowCount() > 0; at = at->child(0)) ++depth;
    EXPECT_EQ(depth, kDepth);
    // The links number 100000 and the top item adds one, which makes 100001 copies. The loop above
    // counts steps between levels and so ends at 100000.
    EXPECT_EQ(tree.copies.size(), static_cast<std::size_t>(kDepth) + 1);
    // Tearing the tree down with the chain in it must not recurse either.
    holder_.reset();
}

}  // namespace
}  // namespace brisquel::controls
