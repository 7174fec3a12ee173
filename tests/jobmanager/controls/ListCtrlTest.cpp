/*
 * Drives CUIODListCtrl through real Qt widgets and events, then checks its model, header, stored
 * settings and the requests it sends out. TestList overrides the hooks that would open a menu or
 * run a drag, and records their arguments instead, so that tests do not block. Holder is the
 * parent window and answers the messages that the list passes up. Most tests first call MakeList,
 * which shows the window and runs the event loop once, because cell positions and mouse or key
 * events depend on a laid out view. Changes that the list handles through posted events need
 * processEvents before they are checked.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <memory>
#include <string>
#include <vector>

#include "jobmanager/controls/CCF_RightMenu.h"
#include "jobmanager/controls/CCF_String.h"
#include "jobmanager/controls/CInPlaceEdit.h"
#include "jobmanager/controls/CUIODListCtrl.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/DragImageBlock.h"
#include "jobmanager/controls/DropEffects.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::controls {
namespace {

// Gives the registered format name as a QString. The size is passed along, so the name need not
// end in a zero byte.
QString Mime(std::size_t index) {
    const auto format = CWDClipboardData::Get().GetFormat(index);
    return QString::fromLatin1(format.data(), static_cast<qsizetype>(format.size()));
}

// A list whose hooks record what the list asked, and whose menus and drags do not block.
class TestList : public CUIODListCtrl {
public:
    using CUIODListCtrl::CUIODListCtrl;

    // Numbers taken from the row texts, not current row indexes, so they still name the same rows
    // after others are removed.
    std::vector<int> deletable;
    std::vector<int> properties;
    std::vector<std::string> menus;  // first action text of each tracked menu
    std::vector<QPoint> menuPoints;
    std::uint32_t dragEffects = 1;
    // Effects and data of the last drag that really started; ranData stays null until then, which
    // is how a test sees that no drag ran.
    std::uint32_t ranEffects = 0;
    std::unique_ptr<QMimeData> ranData;
    // Counts offered drops, including those that the list declines.
    int drops = 0;
    bool takeDrops = false;
    bool renameAllowed = true;

    // Looks up the number in the row's text, so a row "row 2" that has moved up to index 1 is
    // still judged as 2.
    bool CanDeleteItem(int row) override {
        return std::find(deletable.begin(), deletable.end(), GetItemUserDataRow(row)) != deletable.end();
    }
    void OnProperties(int row) override { properties.push_back(row); }
    bool CanRenameItem(int, int, const std::string&) override { return renameAllowed; }
    std::uint32_t GetDragEffects(const std::vector<int>&, QMimeData&) override { return dragEffects; }
    bool OnDrop(CDD_OleDropTargetInfo& info) override {
        ++drops;
        // The effect is set only when the drop is taken; otherwise the answer is left to the
        // parent.
        if (takeDrops) info.dropEffect = kDropEffectCopy;
        return takeDrops;
    }
    // Reads the number from the text of column 0: "row 12" gives 12. The row must carry such a
    // text, as std::stoi throws when there is no number to read.
    int GetItemUserDataRow(int row) const { return std::stoi(GetItemText(row, 0).substr(4)); }

protected:
    // Showing a real menu would wait for the user. Only the first action's text is kept, as that
    // is enough to tell the menus apart, and an empty menu is recorded as an empty string.
    void TrackPopup(QMenu& menu, QPoint globalPos) override {
        menus.push_back(menu.actions().isEmpty() ? "" : menu.actions().front()->text().toStdString());
        menuPoints.push_back(globalPos);
    }
    void RunDrag(std::unique_ptr<QMimeData> data, std::uint32_t effects) override {
        ranEffects = effects;
        // Takes over the data, so a test can inspect it after StartDrag has returned; the data of
        // the previous drag is destroyed here.
        ranData = std::move(data);
    }
};

// The window that holds a list: answers the drag messages that the list leaves to it.
class Holder : public QWidget {
public:
    // Rows named in the drop messages that reached this window, in order of arrival.
    std::vector<int> dropRows;
    std::vector<int> widthChanged;
    // The answer to a begin-drag message; zero means that this window does not allow the drag
    // either.
    std::uint32_t beginDragEffects = 0;
    int beginDragAsked = 0;

protected:
    bool event(QEvent* event) override {
        // The message numbers are not enumerators of QEvent::Type, so the switch works on the
        // plain integer.
        switch (static_cast<int>(event->type())) {
            case UWM_DD_DROP: {
                auto& info = static_cast<ListDragEvent*>(event)->Info();
                dropRows.push_back(info.listRow);
                // Move differs from the copy that TestList answers, so the final drop action shows
                // which of the two handled the drop.
                info.dropEffect = kDropEffectMove;
                return true;
            }
            case UWM_DD_BEGINDRAG:
                ++beginDragAsked;
                static_cast<ListBeginDragEvent*>(event)->effects = beginDragEffects;
                // The effects go back inside the event, while the return value says whether the
                // message was handled at all.
                return beginDragEffects != 0;
            case UWM_COLUMN_WIDTH_CHANGED:
                widthChanged.push_back(static_cast<int>(static_cast<ListNotifyEvent*>(event)->lParam));
                return true;
            default:
                return QWidget::event(event);
        }
    }
};

class ListCtrlTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is constructed, so this runs ahead
    // of all the tests in the suite.
    static void SetUpTestSuite() { test::EnsureQtApp(); }

    // A shown list with rows "row 0" .. "row n-1" in a holder window.
    TestList& MakeList(int rows, std::string_view headings = "Name|Size|Date") {
        // A second call destroys the earlier window together with its list, so references from an
        // earlier MakeList are then dangling.
        holder_ = std::make_unique<Holder>();
        holder_->resize(600, 400);
        // The holder owns the list as its Qt parent; list_ is only a pointer to it and must not be
        // deleted.
        list_ = new TestList(holder_.get());
        list_->setGeometry(0, 0, 600, 400);
        list_->InitListCtrl(headings);
        for (int i = 0; i < rows; ++i) {
            const int row = list_->AddTextItem();
            list_->SetItemText(row, 0, "row " + std::to_string(i));
        }
        holder_->show();
        // Lets the show and layout events run, so that visualRect and the viewport size are usable
        // when the caller gets the list.
        QCoreApplication::processEvents();
        return *list_;
    }

    // Runs posted events, deferred deletions included.
    static void Settle() {
        QCoreApplication::processEvents();
        // Objects released with deleteLater outside a running event loop are not deleted by
        // processEvents, so their events are sent by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The key goes to the report view, the inner widget, so the test also covers how the list
        // picks up keys from it.
        QTest::keyClick(list_->ReportView(), static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    }

    // Replaces the whole selection, and an empty list clears it. The current index is not touched,
    // so a test that depends on it must set it as well.
    void Select(std::initializer_list<int> rows) {
        auto* selection = list_->ReportView()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(list_->Model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QPoint CellCentre(int row, int column) const {
        // The result is in viewport coordinates, as needed for events sent to the viewport; other
        // widgets need it mapped first.
        return list_->ReportView()->visualRect(list_->Model()->index(row, column)).center();
    }

    test::TempRoot root_;
    std::unique_ptr<Holder> holder_;
    TestList* list_ = nullptr;
};

TEST_F(ListCtrlTest, HeadingsGiveColumns) {
    const struct {
        const char* headings;
        int columns;
        // Checked only when there are at least two columns. "a|" gives two, because a trailing
        // separator opens a last column with an empty heading, while an empty string gives none.
        const char* second;
    } cases[] = {{"a|b|c", 3, "b"}, {"", 0, ""}, {"a|", 2, ""}};
    for (const auto& c : cases) {
        TestList list;
        EXPECT_EQ(list.InitListCtrl(c.headings), c.columns) << c.headings;
        if (c.columns >= 2) {
            EXPECT_EQ(list.Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), c.second);
        }
    }
    TestList& list = MakeList(2);
    // The same headings again leave the rows alone; different headings rebuild the columns and
    // drop the rows.
    EXPECT_EQ(list.InitListCtrl("Name|Size|Date"), 3);
    EXPECT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.InitListCtrl("Other"), 1);
    EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(ListCtrlTest, ColumnLayoutIsPersistedAndRestored) {
    {
        // The inner scope destroys the list before the settings are read, so the checks see what
        // it left behind.
        TestList list;
        list.resize(600, 300);
        ASSERT_EQ(list.InitListCtrl("Name|Size|Date", std::string_view("Files")), 3);
        list.SetExStyleBit(CUIODListCtrl::kColumnOrdering, true);
        list.Header()->moveSection(2, 0);  // display order Date, Name, Size
        list.Header()->resizeSection(1, 150);
        QCoreApplication::processEvents();
        list.SetViewType(CUIODListCtrl::kList);
    }
    settings::Key key(settings::Hive::User, "Software\\Trundlebay\\Trundlebay\\UIODListControl\\Files");
    EXPECT_EQ(key.GetString("Headings"), "Name|Size|Date");
    EXPECT_EQ(key.GetDword("Columns"), 3u);
    EXPECT_EQ(key.GetDword("ViewType"), 3u);
    // Value names count from 1. ColumnOrder1 holds the logical column shown first: Date, logical
    // index 2, was moved to the front, so Name with index 0 comes second.
    EXPECT_EQ(key.GetDword("ColumnOrder1"), 2u);
    EXPECT_EQ(key.GetDword("ColumnOrder2"), 0u);
    // Widths are stored by logical column, not by place on screen: logical column 1 was resized,
    // which gives ColumnWidths2.
    EXPECT_EQ(key.GetDword("ColumnWidths2"), 150u);
    EXPECT_EQ(key.GetDword("Style"), 0x431u);

    TestList restored;
    ASSERT_EQ(restored.InitListCtrl("Name|Size|Date", std::string_view("Files")), 3);
    EXPECT_EQ(restored.Header()->logicalIndex(0), 2);
    // Name moved to second place because Date was put in front of it.
    EXPECT_EQ(restored.Header()->logicalIndex(1), 0);
    EXPECT_EQ(restored.Header()->sectionSize(1), 150);
    EXPECT_EQ(restored.ViewType(), CUIODListCtrl::kList);

    // Other headings replace the stored layout.
    TestList other;
    ASSERT_EQ(other.InitListCtrl("Title|Artist", std::string_view("Files")), 2);
    EXPECT_EQ(other.Header()->logicalIndex(0), 0);
    // The stored headings change while the new list is still alive, so the replacement happens
    // during InitListCtrl.
    EXPECT_EQ(key.GetString("Headings"), "Title|Artist");
}

TEST_F(ListCtrlTest, FirstUseOfANameCreatesItsValues) {
    {
        TestList list;
        list.InitListCtrl("A|B", std::string_view("Fresh"));
    }
    settings::Key key(settings::Hive::User, "Software\\Trundlebay\\Trundlebay\\UIODListControl\\Fresh");
    // These are the defaults, written although nothing was changed: a width of 100, row selection
    // off and column sizing on.
    EXPECT_EQ(key.GetDword("Columns"), 2u);
    EXPECT_EQ(key.GetDword("ColumnWidths1"), 100u);
    EXPECT_EQ(key.GetDword("RowSelection"), 0u);
    EXPECT_EQ(key.GetDword("ColumnSizing"), 1u);
}

TEST_F(ListCtrlTest, ShiftF10WithoutSelectionOpensTheViewMenuAtTheTopLeft) {
    TestList& list = MakeList(2);
    Select({});
    Key(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(list.menus.size(), 1u);
    // The view menu is recognised by its first action, "&List".
    EXPECT_EQ(list.menus[0], "&List");
    EXPECT_EQ(list.menuPoints[0], list.mapToGlobal(QPoint(0, 0)));

    // With a selected row the menu opens at that row.
    Select({1});
    // Select does not set the current index, so it is set here; NoUpdate keeps the selection as it
    // is.
    list.ReportView()->selectionModel()->setCurrentIndex(list.Model()->index(1, 0),
                                                         QItemSelectionModel::NoUpdate);
    Key(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(list.menus.size(), 2u);
    const QRect row = list.ReportView()->visualRect(list.Model()->index(1, 0));
    // The row's rectangle is in viewport coordinates, so the viewport, not the list, does the
    // mapping to the screen.
    EXPECT_EQ(list.menuPoints[1], list.ReportView()->viewport()->mapToGlobal(row.topLeft()));
}

TEST_F(ListCtrlTest, RightClickMenusDependOnTheSelection) {
    TestList& list = MakeList(3);
    Select({0, 1});
    list.ShowContextMenu(0, 0, QPoint(5, 5));
    EXPECT_TRUE(list.menus.empty());  // two rows, no multi-item menu: nothing
    Select({1});
    list.ShowContextMenu(1, 0, QPoint(5, 5));
    ASSERT_EQ(list.menus.size(), 1u);
    // One selected row without an item menu falls back to the view menu.
    EXPECT_EQ(list.menus[0], "&List");

    QMenu itemMenu;
    itemMenu.addAction("&Open");
    list.SetItemMenus(&itemMenu, nullptr);
    list.ShowContextMenu(1, 0, QPoint(5, 5));
    ASSERT_EQ(list.menus.size(), 2u);
    EXPECT_EQ(list.menus[1], "&Open");
}

TEST_F(ListCtrlTest, F2OpensTheEditorOnTheFirstSelectedRow) {
    TestList& list = MakeList(3);
    // The second flag decides whether cells can be edited: the same call with false further down
    // makes EditCell refuse.
    list.SetLabelEditing(true, true);
    Select({2});
    Key(Qt::Key_F2);
    // The editor is a child of the viewport, so it can be found there while it is open.
    auto* editor = list.ReportView()->viewport()->findChild<CInPlaceEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "row 2");
    EXPECT_EQ(editor->Row(), 2);
    editor->setText("renamed");
    // Return commits the text to the cell; here CanRenameItem answers true, so nothing stops the
    // change.
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.GetItemText(2, 0), "renamed");

    // Without the edit-labels style nothing opens.
    list.SetLabelEditing(true, false);
    EXPECT_FALSE(list.EditCell(1, 0));
}

TEST_F(ListCtrlTest, EscapeCancelsTheEditAndKeepsTheText) {
    TestList& list = MakeList(1);
    list.SetLabelEditing(true, true);
    ASSERT_TRUE(list.EditCell(0, 0));
    auto* editor = list.ReportView()->viewport()->findChild<CInPlaceEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("changed");
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.GetItemText(0, 0), "row 0");
}

TEST_F(ListCtrlTest, AltReturnAsksPropertiesForEachSelectedRow) {
    TestList& list = MakeList(4);
    Select({1, 3});
    Key(Qt::Key_Return, Qt::AltModifier);
    // Called once per selected row, in ascending order; the unselected row 2 between them is left
    // out.
    EXPECT_EQ(list.properties, (std::vector<int>{1, 3}));
}

TEST_F(ListCtrlTest, DeleteRemovesOnlyTheRowsThatMayGo) {
    TestList& list = MakeList(4);
    // Three rows are selected but only "row 1" may go, so "row 2" and "row 3" each move up by one.
    list.deletable = {1};
    Select({0, 1, 2});
    Key(Qt::Key_Delete);
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.GetItemText(0, 0), "row 0");
    EXPECT_EQ(list.GetItemText(1, 0), "row 2");
    EXPECT_EQ(list.GetItemText(2, 0), "row 3");
    auto* selection = list.ReportView()->selectionModel();
    // The rows that were refused lose their selection too; "row 2" now sits at index 1.
    EXPECT_FALSE(selection->isRowSelected(0, {}));
    EXPECT_FALSE(selection->isRowSelected(1, {}));
}

TEST_F(ListCtrlTest, LongCellTipIsCappedAndShortCellsHaveNone) {
    TestList& list = MakeList(2);
    list.EnableToolTips(true);
    // 600 characters are both wider than the cell, which calls for a tip, and longer than the
    // limit, so the tip is cut to 511.
    list.SetItemText(0, 1, std::string(600, 'x'));
    list.SetItemText(1, 1, "ok");
    QWidget* viewport = list.ReportView()->viewport();

    // A text that fits its cell shows no tip (asked first: a hidden tip keeps its text).
    QHelpEvent shortTip(QEvent::ToolTip, CellCentre(1, 1), viewport->mapToGlobal(CellCentre(1, 1)));
    QCoreApplication::sendEvent(viewport, &shortTip);
    EXPECT_TRUE(QToolTip::text().isEmpty());

    QHelpEvent longTip(QEvent::ToolTip, CellCentre(0, 1), viewport->mapToGlobal(CellCentre(0, 1)));
    QCoreApplication::sendEvent(viewport, &longTip);
    EXPECT_EQ(QToolTip::text().size(), CUIODListCtrl::kMaxTipLength);
    EXPECT_EQ(QToolTip::text(), QString(511, QLatin1Char('x')));
}

TEST_F(ListCtrlTest, DropIsOfferedToTheListThenRelayedToItsParent) {
    TestList& list = MakeList(3);
    QWidget* viewport = list.ReportView()->viewport();
    QMimeData data;
    data.setText("dropped");
    // A drop reaches the widget that accepted the drag's entry.
    QDragEnterEvent enter(CellCentre(0, 0), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(CellCentre(1, 0)), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    // The list is asked first. It declines, so the parent gets the message with row 1, the row
    // under the drop point, and the parent's move becomes the drop action.
    EXPECT_EQ(list.drops, 1);
    EXPECT_EQ(holder_->dropRows, (std::vector<int>{1}));
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::MoveAction);

    // A list that takes the drop itself keeps it from the parent.
    list.takeDrops = true;
    // The first drop ended that drag, so a new entry must be accepted before the next drop.
    QDragEnterEvent again(CellCentre(0, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &again);
    QDropEvent taken(QPointF(CellCentre(2, 0)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &taken);
    EXPECT_EQ(list.drops, 2);
    // Still the one row from the first drop: the parent was not asked again.
    EXPECT_EQ(holder_->dropRows.size(), 1u);
    EXPECT_EQ(taken.dropAction(), Qt::CopyAction);
}

TEST_F(ListCtrlTest, DragCarriesFreshDataAndAsksTheParentWhenTheListDeclines) {
    TestList& list = MakeList(3);
    Select({0, 2});
    // With no effects from the list's own hook, the decision passes to the parent, which at first
    // refuses as well.
    list.dragEffects = 0;
    holder_->beginDragEffects = 0;
    list.StartDrag(true);
    EXPECT_EQ(holder_->beginDragAsked, 1);
    EXPECT_EQ(list.ranData, nullptr);  // nobody allowed it: no drag

    holder_->beginDragEffects = kDropEffectCopy | kDropEffectMove;
    list.StartDrag(true);
    ASSERT_NE(list.ranData, nullptr);
    // Copy is 1 and move is 2, so the parent's answer allows 3.
    EXPECT_EQ(list.ranEffects, 3u);
    const QMimeData* first = list.ranData.get();

    const QByteArray text = list.ranData->data(Mime(CWDClipboardData::kText));
    // This format carries only the first selected row: five characters and four zero bytes, 9 in
    // all. The length is given because a plain literal would stop at the first zero.
    EXPECT_EQ(text, QByteArray("row 0\0\0\0\0", 9));
    // The single byte repeats the argument of StartDrag: 1 for true here, 0 for false below.
    EXPECT_EQ(list.ranData->data(Mime(CWDClipboardData::kRightMenu)), QByteArray("\1", 1));
    EXPECT_EQ(list.ranData->text(), "row 0\nrow 2");
    const QByteArray image = list.ranData->data(QString::fromLatin1(CWDClipboardData::kImageFormat.data()));
    // The span only points into the image array, which must therefore stay alive while the block
    // is read.
    const auto block = DragImageBlock::Read(std::span(reinterpret_cast<const std::uint8_t*>(image.data()),
                                                      static_cast<std::size_t>(image.size())));
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->viewType, 1u);
    // One entry per selected row, here rows 0 and 2.
    EXPECT_EQ(block->rows.size(), 2u);

    list.dragEffects = kDropEffectCopy;
    list.StartDrag(false);
    EXPECT_NE(list.ranData.get(), first);
    EXPECT_EQ(list.ranEffects, 1u);
    EXPECT_EQ(list.ranData->data(Mime(CWDClipboardData::kRightMenu)), QByteArray("\0", 1));
}

TEST_F(ListCtrlTest, ColumnClicksSortByTypeAndToggleTheDirection) {
    TestList& list = MakeList(0);
    for (const char* size : {"10", "9", "100"}) {
        const int row = list.AddTextItem();
        // The last argument makes the cells compare as numbers: 9, 10, 100. Compared as text the
        // order would be 10, 100, 9.
        list.SetItemText(row, 0, size, 1);
    }
    // Column 0 is the sort column from the start, so its first click turns the order.
    list.OnColumnClick(0);
    EXPECT_EQ(list.Header()->SortColumn(), 0);
    EXPECT_FALSE(list.Header()->SortAscending());
    EXPECT_EQ(list.GetItemText(0, 0), "100");
    EXPECT_EQ(list.GetItemText(2, 0), "9");
    list.OnColumnClick(0);
    EXPECT_TRUE(list.SortAscending());
    EXPECT_EQ(list.GetItemText(0, 0), "9");
    EXPECT_EQ(list.GetItemText(2, 0), "100");

    // Date cells sort by their stored time.
    const int a = list.AddTextItem();
    const int b = list.AddTextItem();
    list.SetItemText(a, 2, QDateTime(QDate(2024, 1, 2), QTime(0, 0)));
    list.SetItemText(b, 2, QDateTime(QDate(2023, 12, 31), QTime(0, 0)));
    // The three older rows have no date and sort first at 0, so the dated rows land at indexes 3
    // and 4. The later date was added first, so the sort has to swap the two.
    list.OnColumnClick(2);
    EXPECT_EQ(list.Header()->SortColumn(), 2);  // the mark moves to the new column
    EXPECT_TRUE(list.Header()->SortAscending());
    EXPECT_EQ(list.ColumnType(2), 9);
    EXPECT_EQ(list.GetItemText(0, 2), "");  // empty cells count as 0
    EXPECT_NE(list.GetItemText(3, 2).find("2023"), std::string::npos);
    EXPECT_NE(list.GetItemText(4, 2).find("2024"), std::string::npos);
}

TEST_F(ListCtrlTest, AddColumnMatchesWholeHeadings) {
    TestList& list = MakeList(0, "Name|Size");
    // An existing heading is found without regard to case and its index returned; no column is
    // added.
    EXPECT_EQ(list.AddColumn("size"), 1);
    EXPECT_EQ(list.AddColumn("Nam"), 2);  // a part of a heading is not that heading
    EXPECT_EQ(list.Headings(), "Name|Size|Nam");
    // The bar separates headings, so a heading that contains one is refused with -1 and the count
    // stays at 3.
    EXPECT_EQ(list.AddColumn("a|b"), -1);
    EXPECT_EQ(list.ColumnCount(), 3);
}

TEST_F(ListCtrlTest, HeaderMenuHidesResetsAndRenamesColumns) {
    // "Name" is also the start of "Name2", so a rename that searched for plain text could hit the
    // wrong heading.
    TestList& list = MakeList(1, "Name|Name2|Size");
    list.Header()->resizeSection(1, 120);
    QCoreApplication::processEvents();

    // Building the menu directly does not tell the list which column was clicked; only the
    // header's context menu request does that.
    auto menu = list.CreateHeaderMenu(1);
    EXPECT_EQ(menu->actions().front()->text(), "&Delete");
    menu->actions()[0]->trigger();  // column not remembered yet: nothing
    EXPECT_EQ(list.Header()->sectionSize(1), 120);

    // Five pixels inside column 1. The point is used again later, which works because the reset
    // restores the column's width.
    QPoint inHeader(list.Header()->sectionViewportPosition(1) + 5, 5);
    emit list.Header()->customContextMenuRequested(inHeader);
    list.OnCommand(CUIODListCtrl::kCmdHeaderDelete);
    // A deleted column is only shrunk to width 0. Its remembered width of 120 survives, which lets
    // the reset bring it back.
    EXPECT_EQ(list.Header()->sectionSize(1), 0);
    list.OnCommand(CUIODListCtrl::kCmdResetHeader);
    EXPECT_EQ(list.Header()->sectionSize(1), 120);

    emit list.Header()->customContextMenuRequested(inHeader);
    list.OnCommand(CUIODListCtrl::kCmdHeaderRename);
    auto* editor = list.Header()->findChild<CInPlaceEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Name2");
    editor->setText("Size|Bad");
    QTest::keyClick(editor, Qt::Key_Return);
    // Deletes the closed editor as well; otherwise the next findChild could return the old one.
    Settle();
    // The new name contained the separator and was refused, so the headings are unchanged.
    EXPECT_EQ(list.Headings(), "Name|Name2|Size");

    emit list.Header()->customContextMenuRequested(inHeader);
    list.OnCommand(CUIODListCtrl::kCmdHeaderRename);
    editor = list.Header()->findChild<CInPlaceEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Type");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.Headings(), "Name|Type|Size");  // the whole second heading, not "Name" inside it
}

TEST_F(ListCtrlTest, ViewTypesShareTheSelectionAndPersistThroughTheMenu) {
    TestList& list = MakeList(3);
    Select({2});
    auto menu = list.CreateViewMenu();
    const auto actions = menu->actions();
    const auto details =
        std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->text() == "&Details"; });
    ASSERT_NE(details, actions.end());
    EXPECT_TRUE((*details)->isChecked());
    list.OnCommand(CUIODListCtrl::kCmdSmallIcons);
    EXPECT_EQ(list.ViewType(), CUIODListCtrl::kSmallIcon);
    EXPECT_EQ(list.CurrentView(), list.IconView());
    // The icon view shows the same selection, so row 2 stays selected after the change of view.
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{2}));
    auto iconMenu = list.CreateViewMenu();
    for (QAction* action : iconMenu->actions()) {
        if (action->data().toInt() == CUIODListCtrl::kCmdGridLines) {
            EXPECT_FALSE(action->isEnabled());
        }
    }
    // The command toggles, and the stored layout and the extended style must change together; the
    // second call clears the style bit again.
    list.OnCommand(CUIODListCtrl::kCmdFullRowSelection);
    EXPECT_EQ(list.CurrentLayout().rowSelection, 1);
    EXPECT_NE(list.ExStyle() & CUIODListCtrl::kFullRowSelect, 0u);
    list.OnCommand(CUIODListCtrl::kCmdFullRowSelection);
    EXPECT_EQ(list.ExStyle() & CUIODListCtrl::kFullRowSelect, 0u);
}

TEST_F(ListCtrlTest, ColumnSizingNotifiesTheParentOrIsRefused) {
    TestList& list = MakeList(1);
    // A resize sends the parent one message with the logical column index, and the list remembers
    // the new width.
    list.Header()->resizeSection(2, 77);
    QCoreApplication::processEvents();
    EXPECT_EQ(holder_->widthChanged, (std::vector<int>{2}));
    EXPECT_EQ(list.RememberedWidths()[2], 77);

    list.SetColumnSizing(false);
    // Fixed mode stops the user from dragging the column edges, and the menu's check mark follows
    // the setting.
    EXPECT_EQ(list.Header()->sectionResizeMode(0), QHeaderView::Fixed);
    auto menu = list.CreateViewMenu();
    const auto actions = menu->actions();
    const auto sizing = std::find_if(actions.begin(), actions.end(), [](QAction* a) {
        return a->data().toInt() == CUIODListCtrl::kCmdColumnSizing;
    });
    ASSERT_NE(sizing, actions.end());
    EXPECT_FALSE((*sizing)->isChecked());
}

TEST_F(ListCtrlTest, EditorWidensUpToTheListEdgeOnly) {
    TestList& list = MakeList(1);
    QWidget* viewport = list.ReportView()->viewport();
    CInPlaceEdit* editor = new CInPlaceEdit(0, 0, "", viewport);
    // The editor starts with 20 pixels free to its right. Eighty wide letters need far more, so it
    // must stop exactly at the viewport's edge.
    editor->setGeometry(viewport->width() - 60, 0, 40, 20);
    editor->show();
    QTest::keyClicks(editor, QString(80, QLatin1Char('w')));
    EXPECT_EQ(editor->geometry().right(), viewport->rect().right());
    delete editor;
}

TEST_F(ListCtrlTest, LayoutArchiveRoundTrip) {
    TestList& list = MakeList(0, "One|Two|Three");
    list.SetExStyleBit(CUIODListCtrl::kColumnOrdering, true);
    // Logical column 0 goes last, giving Two, Three, One. The resize names logical column 2,
    // "Three", wherever it is shown.
    list.Header()->moveSection(0, 2);
    list.Header()->resizeSection(2, 140);
    list.SetRowSelection(true);
    QCoreApplication::processEvents();
    archive::Writer writer;
    list.StoreLayout(writer);
    const auto& bytes = writer.Bytes();
    // Headings, count, then (order, width) per column.
    ASSERT_GE(bytes.size(), 14u + 4u + 24u + 16u);
    EXPECT_EQ(bytes[0], 13);
    EXPECT_EQ(bytes[14], 3);
    EXPECT_EQ(bytes.size(), 14u + 4u + 24u + 16u);

    // The copy never called InitListCtrl, so LoadLayout has to create the columns itself.
    TestList copy;
    archive::Reader reader(bytes);
    ASSERT_TRUE(copy.LoadLayout(reader));
    EXPECT_EQ(copy.ColumnCount(), 3);
    EXPECT_EQ(copy.Header()->logicalIndex(2), 0);
    EXPECT_EQ(copy.Header()->sectionSize(2), 140);
    EXPECT_EQ(copy.CurrentLayout().rowSelection, 1);

    // One missing byte at the end must make the load fail instead of passing with a partial
    // layout.
    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1);
    archive::Reader shortReader(cut);
    EXPECT_FALSE(copy.LoadLayout(shortReader));
}

// Fills its cell with a plain colour and reports each call through pointers to the test's own
// variables, since the list's record takes ownership of the drawer. Those variables must stay
// alive while the cell can still be painted.
class CountingDrawer : public CellDrawer {
public:
    explicit CountingDrawer(int* calls, bool* selected) : calls_(calls), selected_(selected) {}
    void Draw(QPainter& painter, const QRect& rect, bool selected) override {
        painter.fillRect(rect, Qt::green);
        ++*calls_;
        *selected_ = selected;
    }

private:
    int* calls_;
    bool* selected_;
};

TEST_F(ListCtrlTest, CellsWithDrawingObjectsDrawThemselves) {
    TestList& list = MakeList(2);
    int calls = 0;
    bool selected = false;
    list.Record(1)->SetDrawingObject(2, std::make_unique<CountingDrawer>(&calls, &selected));
    list.SetCellValue(1, 2, 42);
    // The value set on the cell reaches its drawing object.
    EXPECT_EQ(list.Record(1)->DrawingObject(2)->Value(), 42u);
    Select({1});
    // Grabbing the viewport paints it at once, without waiting for a paint event. How often the
    // cell is drawn is not fixed, so the count is only checked for at least one.
    const QImage shot = list.ReportView()->viewport()->grab().toImage();
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(selected);
    // The row is selected, yet the centre is still green, so no highlight is painted over the
    // drawer's work.
    EXPECT_EQ(shot.pixelColor(CellCentre(1, 2)), QColor(Qt::green));
}

TEST_F(ListCtrlTest, EmptyTextShowsOnlyWhileTheListIsEmpty) {
    TestList& list = MakeList(0);
    list.SetEmptyText("Nothing here");
    auto* label = list.ReportView()->viewport()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    // isVisible also depends on the parents, so this works only because MakeList has shown the
    // window.
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->y(), 10);
    list.AddTextItem();
    EXPECT_FALSE(label->isVisible());
    list.DeleteAllItems();
    EXPECT_TRUE(label->isVisible());
}

TEST_F(ListCtrlTest, HitTestSeparatesHeaderRowsAndEmptySpace) {
    TestList& list = MakeList(2);
    int column = -1;
    const QPoint header = list.Header()->mapTo(&list, QPoint(5, 5));
    // The result is -2 over the header, the row index over a row and -1 over empty space. Points
    // are in the list's own coordinates, hence the mapping from the inner widgets.
    EXPECT_EQ(list.HitTestEx(header, &column), -2);
    const QPoint cell = list.ReportView()->viewport()->mapTo(&list, CellCentre(1, 2));
    EXPECT_EQ(list.HitTestEx(cell, &column), 1);
    EXPECT_EQ(column, 2);
    const QPoint below = list.ReportView()->viewport()->mapTo(&list, QPoint(5, 300));
    EXPECT_EQ(list.HitTestEx(below, &column), -1);
}

}  // namespace
}  // namespace brisquel::controls
