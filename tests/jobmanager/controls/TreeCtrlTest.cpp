/*
 * Drives a tree control with synthetic key, mouse and drag events and checks which hooks, messages
 * and parent notifications come out. TestTreeCtrl overrides the control's hooks to append to
 * vectors or return preset answers, so a menu, message or drag does not hold up the run. Each test
 * begins with MakeTree, which places the tree in a Parent window; selection refreshes travel from
 * the tree to that window as events and are collected there. Events sent directly take effect
 * before the next statement, while work that the tree posts or times needs processEvents or a wait
 * before it can be checked.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "jobmanager/controls/CCF_String.h"
#include "jobmanager/controls/CUITreeCtrl.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/CacheFormatObject.h"
#include "jobmanager/controls/DropEffects.h"
#include "tests/support/QtApp.h"

namespace brisquel::controls {
namespace {

// A tree that records its hooks and whose menus and messages do not block.
class TestTreeCtrl : public CUITreeCtrl {
public:
    using CUITreeCtrl::CUITreeCtrl;
    using CUITreeCtrl::OnItemPrePaint;

    // The item is null when the menu was asked for on empty space. The point is in global
    // coordinates, so tests compare it with mapToGlobal results.
    std::vector<std::pair<QStandardItem*, QPoint>> contextMenus;
    // Filled in order of deletion with the user data each item held at that moment, so a value
    // changed by SetItemData shows up here in its latest form.
    std::vector<std::uintptr_t> deletedData;
    std::vector<std::string> messages;
    std::vector<QStandardItem*> selChanged;
    // These three flags steer the label hooks below. While baseLabels is true the other two are
    // ignored and the base class decides. Their senses differ: cancelEdits true stops an edit from
    // starting, acceptLabels true lets the new text in.
    bool acceptLabels = false;
    bool cancelEdits = false;
    bool baseLabels = true;
    QPoint cursor;

    void ShowContextMenu(QStandardItem* item, QPoint globalPos) override {
        contextMenus.emplace_back(item, globalPos);
    }
    void OnDeleteItemData(std::uintptr_t data) override { deletedData.push_back(data); }
    void OnSelChanged(QStandardItem* item, std::uintptr_t) override { selChanged.push_back(item); }
    void OnRefresh() override { hooks.push_back("refresh"); }
    void OnProperties(QStandardItem* item) override {
        hooks.push_back("properties " + item->text().toStdString());
    }
    void OnBackspace(QStandardItem* item) override { hooks.push_back("back " + item->text().toStdString()); }
    void OnItemActivate(QStandardItem* item) override {
        hooks.push_back("activate " + item->text().toStdString());
    }
    // Each entry is the hook's short name plus, except for refresh, the item's text. Tests compare
    // the whole vector, so a second hook fired by the same key makes them fail.
    std::vector<std::string> hooks;
    bool OnBeginLabelEdit(QStandardItem* item, const QString& text) override {
        return baseLabels ? CUITreeCtrl::OnBeginLabelEdit(item, text) : cancelEdits;
    }
    bool OnEndLabelEdit(QStandardItem* item, const QString& text) override {
        return baseLabels ? CUITreeCtrl::OnEndLabelEdit(item, text) : acceptLabels;
    }
    // The items must go while this class is still whole. Once the base destructor runs, virtual
    // calls no longer reach OnDeleteItemData here and the recording vectors are already destroyed.
    ~TestTreeCtrl() override { DeleteAllItems(); }

protected:
    void ShowMessage(const QString& text) override { messages.push_back(text.toStdString()); }
    // Keeps the data instead of starting a drag, so BeginDrag returns at once and the test can
    // look at what would have been offered. Ownership passes to ranData, and a later drag replaces
    // it.
    void RunDrag(std::unique_ptr<QMimeData> data, std::uint32_t effects, const QPixmap&) override {
        ranData = std::move(data);
        ranEffects = effects;
    }

public:
    std::unique_ptr<QMimeData> ranData;
    std::uint32_t ranEffects = 0;

protected:
    // Replaces the real mouse position with a value set by the test, since synthetic clicks need
    // not move the system cursor. Set cursor before each click whose menu position matters.
    QPoint CursorPos() const override { return cursor; }
};

// Collects the refresh requests that the tree sends.
class Parent : public QWidget {
public:
    std::vector<std::pair<std::uintptr_t, QStandardItem*>> refreshes;

protected:
    // Takes every UWM_NOTIFY_PARENT event as handled, but reads lParam as a CRefresh only when
    // wParam says that it is one. The user data and the item are copied out during the event, so
    // the test does not depend on how long the CRefresh object lives.
    bool event(QEvent* event) override {
        if (event->type() == EventType(UWM_NOTIFY_PARENT)) {
            auto* notify = static_cast<ListNotifyEvent*>(event);
            if (notify->wParam == CUITreeCtrl::kNotifyRefresh) {
                const auto* refresh = reinterpret_cast<const CRefresh*>(notify->lParam);
                refreshes.emplace_back(refresh->UserData(), refresh->Item());
            }
            return true;
        }
        return QWidget::event(event);
    }
};

// The fixture builds no tree by itself. A test calls MakeTree once, with the number of top-level
// items it wants, and passes 0 when it needs its own hierarchy.
class TreeCtrlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureQtApp(); }

    // Ten items "item 0" .. "item 9" with user data 100 + i under no parent.
    TestTreeCtrl& MakeTree(int items = 10) {
        parent_ = std::make_unique<Parent>();
        parent_->resize(300, 400);
        // The widget parent owns the tree, so tree_ is a plain pointer and must not be deleted by
        // a test.
        tree_ = new TestTreeCtrl(parent_.get());
        tree_->setGeometry(0, 0, 300, 400);
        // The text and the data both carry the index: item 9 is "item 9" with data 109. That lets
        // a refresh be matched by value as well as by pointer.
        for (int i = 0; i < items; ++i)
            items_.push_back(tree_->InsertItem(nullptr, QStringLiteral("item %1").arg(i), 100 + i));
        parent_->show();
        tree_->setFocus();
        // Lets the show, layout and focus events run now. Centre needs rows that are laid out, and
        // events left over from here could otherwise mix with those a test provokes.
        QCoreApplication::processEvents();
        return *tree_;
    }

    // The result is in viewport coordinates, so mouse and drag events built from it go to the
    // viewport, not to the tree itself. The item has to be visible, with its ancestors expanded.
    QPoint Centre(QStandardItem* item) const {
        return tree_->visualRect(tree_->IndexFromItem(item)).center();
    }

    // Sends one half of a key stroke with a chosen auto-repeat flag. QTest::keyClick always sends
    // a press and a release together, which cannot express a key that is held down or a release
    // that gets lost.
    void Key(QWidget* to, QEvent::Type type, Qt::Key key, bool autoRepeat = false) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(to, &event);
    }

    // Destroying this window destroys the tree and its items, after which tree_ and items_ dangle.
    std::unique_ptr<Parent> parent_;
    TestTreeCtrl* tree_ = nullptr;
    std::vector<QStandardItem*> items_;
};

TEST_F(TreeCtrlTest, UserDataReadsBackWhileTheTreeKeepsTheRecord) {
    TestTreeCtrl& tree = MakeTree(0);
    QStandardItem* item = tree.InsertItem(nullptr, "five", 5);
    EXPECT_EQ(tree.GetItemData(item), 5u);
    EXPECT_EQ(tree.GetTreeItem(item).data, 5u);
    CUIListCtrlData* record = tree.GetItemRecord(item);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->UserData(), 5u);
    // The model role holds the address of the record, not the value 5. Code that reads the role
    // directly must go through the record to reach the user data.
    EXPECT_EQ(item->data(CTreeItemModel::kItemDataRole).toULongLong(),
              reinterpret_cast<std::uintptr_t>(record));
    // The write goes through the tree and reads back as 6; a null item reads as 0 and does not
    // crash.
    tree.SetItemData(item, 6);
    EXPECT_EQ(tree.GetItemData(item), 6u);
    EXPECT_EQ(tree.GetItemData(nullptr), 0u);
    // The program has no folder icons: images stay at none, and items still go in.
    EXPECT_EQ(tree.ClosedFolderImage(), -1);
    EXPECT_EQ(tree.GetTreeItem(item).image, -1);
    // With only one image given, the selected image follows it: 3 yields 3 for both.
    QStandardItem* withImages = tree.InsertItem(nullptr, "img", 1, TreeInsertAfter::Last(), 3);
    EXPECT_EQ(tree.GetTreeItem(withImages).selectedImage, 3);
    // The last argument announces a child that is not there yet. hasChildren is true although no
    // child was inserted, which lets a view offer to expand the item before it is filled.
    QStandardItem* lazy = tree.InsertItem(nullptr, "lazy", 2, TreeInsertAfter::Last(), 0, 0, 1);
    EXPECT_TRUE(tree.model()->hasChildren(tree.IndexFromItem(lazy)));

    tree.DeleteItem(item);
    // The hook gets 6, the value at deletion, and not the 5 the item was inserted with. The other
    // two items are still in the tree, so exactly one entry is expected.
    EXPECT_EQ(tree.deletedData, (std::vector<std::uintptr_t>{6}));
}

TEST_F(TreeCtrlTest, HeldArrowKeyRefreshesOnlyTheItemAtTheRelease) {
    TestTreeCtrl& tree = MakeTree();
    tree.SelectItem(items_[0]);  // by the program: at once
    ASSERT_EQ(parent_->refreshes.size(), 1u);
    parent_->refreshes.clear();
    tree.selChanged.clear();

    // The first press moves from item 0 to item 1, and the eight repeats in the loop go on to item
    // 9. Each repeat is a release and a press, both flagged as auto-repeat, so the tree must not
    // take such a release for the end of the key stroke.
    Key(&tree, QEvent::KeyPress, Qt::Key_Down);
    for (int i = 1; i < 9; ++i) {
        Key(&tree, QEvent::KeyRelease, Qt::Key_Down, true);
        Key(&tree, QEvent::KeyPress, Qt::Key_Down, true);
    }
    ASSERT_EQ(tree.GetSelectedItem(), items_[9]);
    // Running the event queue before the real release shows that none of the nine moves has posted
    // a refresh for an item passed on the way.
    QCoreApplication::processEvents();
    EXPECT_TRUE(parent_->refreshes.empty());
    Key(&tree, QEvent::KeyRelease, Qt::Key_Down);
    // The release settles the selection without waiting for the timer.
    QCoreApplication::sendPostedEvents(&tree);
    ASSERT_EQ(parent_->refreshes.size(), 1u);
    // 109 is 100 + 9, the data of the item where the key was let go. The eight items in between
    // appear neither here nor in selChanged.
    EXPECT_EQ(parent_->refreshes[0], std::make_pair(std::uintptr_t{109}, items_[9]));
    EXPECT_EQ(tree.selChanged, (std::vector<QStandardItem*>{items_[9]}));
    // A timer started now expires after the selection timer would have: none comes later.
    bool later = false;
    // Waiting for twice the selection interval gives a timer that was left running the time to
    // fire. The count must still be 1, so the release has to cancel the pending timer as well as
    // report.
    QTimer::singleShot(2 * CUITreeCtrl::kSelectionIntervalMs, &tree, [&later] { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&later] { return later; }, 5000));
    EXPECT_EQ(parent_->refreshes.size(), 1u);

    // A click reports at once.
    parent_->refreshes.clear();
    // No processEvents follows the click: the refresh has to arrive before mouseClick returns,
    // unlike a selection made by key.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, Centre(items_[4]));
    ASSERT_EQ(parent_->refreshes.size(), 1u);
    EXPECT_EQ(parent_->refreshes[0].second, items_[4]);
}

TEST_F(TreeCtrlTest, KeySelectionSettlesOnTheTimerWhenTheReleaseIsLost) {
    TestTreeCtrl& tree = MakeTree();
    tree.SelectItem(items_[0]);
    parent_->refreshes.clear();
    // A press and one repeat move from item 0 to item 2, and then the focus leaves with no release
    // sent. Only the timer can settle this selection.
    Key(&tree, QEvent::KeyPress, Qt::Key_Down);
    Key(&tree, QEvent::KeyPress, Qt::Key_Down, true);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(&tree, &out);
    QElapsedTimer clock;
    clock.start();
    while (parent_->refreshes.empty() && clock.elapsed() < 3000) QTest::qWait(10);
    // One refresh for two moves: item 1 was passed while the selection was still unsettled, so
    // only item 2 is reported. The loop above ends early on success and gives up after 3 seconds.
    ASSERT_EQ(parent_->refreshes.size(), 1u);
    EXPECT_EQ(parent_->refreshes[0].second, items_[2]);
}

TEST_F(TreeCtrlTest, DeleteSelectsTheNextElseThePreviousSiblingAndSparesAnEditor) {
    TestTreeCtrl& tree = MakeTree(0);
    QStandardItem* folder = tree.InsertItem(nullptr, "folder", 1);
    QStandardItem* a = tree.InsertItem(folder, "a", 2);
    QStandardItem* b = tree.InsertItem(folder, "b", 3);
    QStandardItem* c = tree.InsertItem(folder, "c", 4);
    tree.expandAll();
    tree.SelectItem(b);
    // With b selected among a, b, c, the next sibling c takes over. Deleting c leaves nothing
    // after it, so the selection falls back to a. The deleted data is then 3 followed by 4.
    QTest::keyClick(&tree, Qt::Key_Delete);
    EXPECT_EQ(tree.GetSelectedItem(), c);
    QTest::keyClick(&tree, Qt::Key_Delete);  // the last child: its previous sibling
    EXPECT_EQ(tree.GetSelectedItem(), a);
    EXPECT_EQ(tree.deletedData, (std::vector<std::uintptr_t>{3, 4}));

    QTest::keyClick(&tree, Qt::Key_F2);
    QCoreApplication::processEvents();
    ASSERT_TRUE(tree.LabelEditing());
    auto* editor = tree.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Setting the cursor also drops any selection in the editor, so Delete removes the one
    // character after position 0 and "a" becomes empty. The key must act on the text and not on
    // the tree item.
    editor->setCursorPosition(0);
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(editor->text(), "");
    EXPECT_FALSE(tree.DeleteSelectedItem());
    // Delete sent to the tree while the edit runs is not taken either.
    QKeyEvent toTree(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(&tree, &toTree);
    // The folder still has its one child: neither DeleteSelectedItem nor the key sent to the tree
    // removed it while the editor was open.
    EXPECT_EQ(folder->rowCount(), 1);
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(tree.LabelEditing());
    // Escape discards the emptied text, so the label is what it was before F2.
    EXPECT_EQ(a->text(), "a");
}

TEST_F(TreeCtrlTest, KeysReachTheirHooksWithTheSelectedItem) {
    TestTreeCtrl& tree = MakeTree(3);
    tree.SelectItem(items_[1]);
    // Return occurs twice and differs only in the modifier. With Alt it must give properties
    // alone; had it activated the item too, the vector would hold two entries.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* hook;
    } cases[] = {
        {Qt::Key_F5, Qt::NoModifier, "refresh"},
        {Qt::Key_Return, Qt::AltModifier, "properties item 1"},
        {Qt::Key_Backspace, Qt::NoModifier, "back item 1"},
        {Qt::Key_Return, Qt::NoModifier, "activate item 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hook);
        tree.hooks.clear();
        QTest::keyClick(&tree, c.key, c.modifiers);
        QCoreApplication::processEvents();
        EXPECT_EQ(tree.hooks, (std::vector<std::string>{c.hook}));
    }
    // None of the keys may move the selection; Backspace, for one, reports the item without
    // leaving it.
    EXPECT_EQ(tree.GetSelectedItem(), items_[1]);
}

TEST_F(TreeCtrlTest, LabelEditsGoThroughTheHooks) {
    TestTreeCtrl& tree = MakeTree(2);
    struct Case {
        bool base;
        bool cancel;
        bool accept;
        const char* expected;
    };
    // The order matters because all rounds edit the same item. The first leaves "item 0", the
    // second renames it, and the third expects "renamed" merely because the cancelled edit changes
    // nothing.
    const Case cases[] = {
        {true, false, false, "item 0"},   // the base refuses every new label
        {false, false, true, "renamed"},  // a tree that accepts
        {false, true, true, "renamed"},   // a begin hook that cancels: no editor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        tree.baseLabels = c.base;
        tree.cancelEdits = c.cancel;
        tree.acceptLabels = c.accept;
        tree.SelectItem(items_[0]);
        QTest::keyClick(&tree, Qt::Key_F2);
        QCoreApplication::processEvents();
        auto* editor = tree.viewport()->findChild<QLineEdit*>();
        // A missing editor and a hidden one both count as no editor, so a widget that lingers from
        // the round before does not matter.
        EXPECT_EQ(editor != nullptr && editor->isVisible(), !c.cancel);
        if (editor && editor->isVisible()) {
            editor->setText("renamed");
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
        }
        EXPECT_FALSE(tree.LabelEditing());
        EXPECT_EQ(items_[0]->text().toStdString(), c.expected);
    }
}

TEST_F(TreeCtrlTest, TextDragOverTheTreeCopiesOrMovesWithShift) {
    TestTreeCtrl& tree = MakeTree(3);
    // Only the first object carries the registered text format. The second has Qt's plain text
    // alone, which this tree does not accept even with Shift held.
    QMimeData text;
    CacheFormatObject(text, CCF_String("dragged"), CWDClipboardData::kText);
    QMimeData plainOnly;
    plainOnly.setText("not one of ours");
    struct Case {
        const QMimeData* data;
        Qt::KeyboardModifiers keys;
        bool accepted;
        Qt::DropAction action;
    };
    const Case cases[] = {
        {&text, Qt::ShiftModifier, true, Qt::MoveAction},
        {&text, Qt::NoModifier, true, Qt::CopyAction},
        {&plainOnly, Qt::ShiftModifier, false, Qt::IgnoreAction},
    };
    for (const Case& c : cases) {
        QDragEnterEvent enter(Centre(items_[1]), Qt::CopyAction | Qt::MoveAction, c.data, Qt::LeftButton,
                              c.keys);
        QCoreApplication::sendEvent(tree.viewport(), &enter);
        // The move follows an enter with the same data and keys, the order in which Qt delivers
        // them. The leave at the end of the round clears the drag state before the next case.
        QDragMoveEvent move(Centre(items_[1]), Qt::CopyAction | Qt::MoveAction, c.data, Qt::LeftButton,
                            c.keys);
        QCoreApplication::sendEvent(tree.viewport(), &move);
        EXPECT_EQ(move.isAccepted(), c.accepted);
        // The action is compared for accepted moves only; after a refusal the event's drop action
        // carries no answer from the tree.
        if (c.accepted) {
            EXPECT_EQ(move.dropAction(), c.action);
        }
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(tree.viewport(), &leave);
    }
}

TEST_F(TreeCtrlTest, DragDataIsTheItemTextWithEveryEffect) {
    TestTreeCtrl& tree = MakeTree(3);
    QMimeData data;
    // The event goes straight to the tree, which fills data and effects itself. No mouse movement
    // is involved and no drag is run.
    TreeBeginDragEvent begin({items_[1], Centre(items_[1]), false}, data);
    ASSERT_TRUE(QCoreApplication::sendEvent(&tree, &begin));
    EXPECT_EQ(begin.effects, kDropEffectCopy | kDropEffectMove | kDropEffectLink);
    // The format name is a view with its own length, so both pointer and size are passed to Qt.
    const auto format = CWDClipboardData::Get().GetFormat(CWDClipboardData::kText);
    // The text is followed by four zero bytes: 6 characters plus 4 make 10. The length is given
    // explicitly because QByteArray would otherwise stop at the first zero.
    EXPECT_EQ(data.data(QString::fromLatin1(format.data(), static_cast<qsizetype>(format.size()))),
              QByteArray("item 1\0\0\0\0", 10));
}

TEST_F(TreeCtrlTest, InternalDropMovesAndRefusesCopies) {
    TestTreeCtrl& tree = MakeTree(0);
    QStandardItem* a = tree.InsertItem(nullptr, "a", 1);
    QStandardItem* a1 = tree.InsertItem(a, "a1", 2);
    QStandardItem* b = tree.InsertItem(nullptr, "b", 3);
    QStandardItem* c = tree.InsertItem(nullptr, "c", 4);
    (void)a1;
    tree.expandAll();
    QCoreApplication::processEvents();
    // The tree allows every effect, so the drag runs as a Qt drag with the item's text.
    ASSERT_TRUE(tree.BeginDrag({b, Centre(b), false}));
    EXPECT_FALSE(tree.InternalDrag());
    EXPECT_EQ(tree.ranEffects, kDropEffectCopy | kDropEffectMove | kDropEffectLink);
    ASSERT_NE(tree.ranData, nullptr);
    // DraggedItem still names b after BeginDrag has returned, and the drops below rely on that to
    // know what to move.
    EXPECT_EQ(tree.DraggedItem(), b);
    // Drops without data (from a drag inside the tree): a copy is refused with a message,
    // a move moves the dragged item.
    CDD_OleDropTargetInfo info;
    info.window = &tree;
    info.treeItem = c;
    info.dropEffect = kDropEffectCopy;
    ListDragEvent copy(UWM_DD_DROP, info);
    EXPECT_TRUE(QCoreApplication::sendEvent(&tree, &copy));
    EXPECT_EQ(tree.messages, (std::vector<std::string>{"Copy not supported!"}));
    info.dropEffect = kDropEffectMove;
    ListDragEvent move(UWM_DD_DROP, info);
    EXPECT_TRUE(QCoreApplication::sendEvent(&tree, &move));
    // The moved item is a new child of c with the old text and data. The top level shrinks from
    // three rows to two, so the source was removed too. The pointer b must not be used from here
    // on.
    ASSERT_EQ(c->rowCount(), 1);
    EXPECT_EQ(c->child(0)->text(), "b");
    EXPECT_EQ(tree.GetItemData(c->child(0)), 3u);
    EXPECT_EQ(tree.model()->rowCount(), 2);  // a and c
    // A drop that carries data goes on to the parent.
    QMimeData data;
    info.data = &data;
    ListDragEvent withData(UWM_DD_DROP, info);
    // sendEvent returns false because the tree leaves the event unhandled, which is what passes it
    // on to the parent's side.
    EXPECT_FALSE(QCoreApplication::sendEvent(&tree, &withData));
}

TEST_F(TreeCtrlTest, RightClickOnEmptySpaceShowsTheMenuWithoutAnItem) {
    TestTreeCtrl& tree = MakeTree(3);
    // Three rows end far above y = 350 in a tree 400 pixels high, so this point hits no item.
    const QPoint empty(100, 350);
    tree.cursor = tree.viewport()->mapToGlobal(empty);
    QTest::mouseClick(tree.viewport(), Qt::RightButton, Qt::NoModifier, empty);
    ASSERT_EQ(tree.contextMenus.size(), 1u);
    EXPECT_EQ(tree.contextMenus[0].first, nullptr);
    EXPECT_EQ(tree.contextMenus[0].second, tree.cursor);

    // On an item: that item, and the right button leaves the selection alone.
    tree.SelectItem(items_[0]);
    tree.cursor = tree.viewport()->mapToGlobal(Centre(items_[2]));
    QTest::mouseClick(tree.viewport(), Qt::RightButton, Qt::NoModifier, Centre(items_[2]));
    ASSERT_EQ(tree.contextMenus.size(), 2u);
    EXPECT_EQ(tree.contextMenus[1].first, items_[2]);
    EXPECT_EQ(tree.GetSelectedItem(), items_[0]);

    // Shift+F10: at the selected item's centre.
    tree.SelectItem(items_[1]);
    // The cursor still points at item 2 from the step before. A menu for item 1 at its own centre
    // shows that the keyboard route takes its place from the selection and not from the mouse.
    QTest::keyClick(&tree, Qt::Key_F10, Qt::ShiftModifier);
    QCoreApplication::processEvents();
    ASSERT_EQ(tree.contextMenus.size(), 3u);
    EXPECT_EQ(tree.contextMenus[2].first, items_[1]);
    EXPECT_EQ(tree.contextMenus[2].second, tree.viewport()->mapToGlobal(Centre(items_[1])));
}

TEST_F(TreeCtrlTest, RecordColoursAndFontsDrawUnselectedItemsOnly) {
    TestTreeCtrl& tree = MakeTree(2);
    tree.SetItemTextColor(items_[0], Qt::red);
    QFont bold = tree.font();
    bold.setBold(true);
    tree.GetItemRecord(items_[0])->SetFont(bold, -1);
    QStyleOptionViewItem option;
    option.palette = tree.palette();
    // The return value combines flags: a record with a font adds kNewFont to kNotifyPostPaint. An
    // item without one, such as item 1 at the end of this test, returns kNotifyPostPaint alone.
    EXPECT_EQ(tree.OnItemPrePaint(option, items_[0]), CUITreeCtrl::kNotifyPostPaint | CUITreeCtrl::kNewFont);
    EXPECT_EQ(option.palette.color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(option.font.bold());

    QStyleOptionViewItem selected;
    selected.palette = tree.palette();
    selected.state |= QStyle::State_Selected;
    // For a selected item the result is 0 and the palette stays untouched, so the red set above
    // cannot spoil the contrast with the selection's background.
    EXPECT_EQ(tree.OnItemPrePaint(selected, items_[0]), 0u);
    EXPECT_EQ(selected.palette.color(QPalette::Text), tree.palette().color(QPalette::Text));

    tree.ResetItemTextColor(items_[0]);
    QStyleOptionViewItem reset;
    tree.OnItemPrePaint(reset, items_[0]);
    // This option never got the tree's palette. The expected colour therefore comes from the
    // application palette's WindowText, the default once the item has no colour of its own.
    EXPECT_EQ(reset.palette.color(QPalette::Text), QApplication::palette().color(QPalette::WindowText));
    QStyleOptionViewItem plain;
    EXPECT_EQ(tree.OnItemPrePaint(plain, items_[1]), CUITreeCtrl::kNotifyPostPaint);
}

}  // namespace
}  // namespace brisquel::controls
