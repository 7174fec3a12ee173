/*
 * Tests the list control, its header and the functions that choose its colours and texts. The
 * first tests call those functions with values alone; the fixture then shows a list of three
 * columns, and tests change cells, click or send events and check the model, the signals or a
 * grabbed image of the viewport. Cell boxes and the header box depend on each other in both
 * directions, which several tests follow step by step. Rows are told apart by their text, since
 * moving and deleting change their numbers. The last tests cover refused and out-of-range calls,
 * which must leave the list as it was.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "ProbeHelpers.h"
#include "tests/support/QtApp.h"
#include "jobmanager/lists/CXHeaderCtrl.h"
#include "jobmanager/lists/CXListCtrl.h"
#include "jobmanager/lists/CXListDelegate.h"
#include "jobmanager/lists/ProgressText.h"

namespace brisquel::lists {
namespace {

using test::CountColour;
using test::CountDominant;
using test::kGreenChannel;
using test::kRedChannel;
using test::Pixel;

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
// Red and green serve as text and background colours in the progress test, where counting the
// dominant channel tells text over the bar from text beside it.
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);

class XListTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        list = std::make_unique<CXListCtrl>();
        // Three columns of 150 fit into 500, so the cells that are clicked or grabbed are visible
        // without scrolling.
        list->resize(500, 240);
        list->InsertColumn("First", 150);
        list->InsertColumn("Second", 150);
        list->InsertColumn("Third", 150);
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }

    // Pending events are handled first, so that a layout or scroll change still waiting is in the
    // picture.
    QImage Viewport() {
        QApplication::processEvents();
        return list->viewport()->grab().toImage();
    }
    // The rectangle is in viewport coordinates, the same as those of the grabbed image and of the
    // simulated clicks.
    QRect Cell(int row, int column) const { return list->visualRect(list->Model().index(row, column)); }
    // Appends rows whose texts count from 0 in each call; their numbers match the rows only in a
    // list that was empty.
    void AddRows(int count) {
        for (int i = 0; i < count; ++i) list->InsertRow(list->GetRowCount(), "row " + std::to_string(i));
    }

    std::unique_ptr<CXListCtrl> list;
};

// Each channel is multiplied by 0.9 and cut, not rounded: 229.5 becomes 229, and 1 becomes 0.
TEST(XListDrawing, OddRowsAreTenPercentDarkerTruncated) {
    EXPECT_EQ(DarkenOddRow(QColor(255, 255, 255)), QColor(229, 229, 229));
    EXPECT_EQ(DarkenOddRow(QColor(255, 0, 0)), QColor(229, 0, 0));
    EXPECT_EQ(DarkenOddRow(QColor(10, 1, 0)), QColor(9, 0, 0));
}

// With the whole row selected, columns 2, 3 and 5 keep a text colour of their own and take only
// the highlight background. A grey, which includes black, is replaced there as well, and other
// columns always take both highlight colours. When a single cell is selected instead, the rest of
// the row stays as it is.
TEST(XListDrawing, SelectionColoursKeepTheWarningColumnsOwnColour) {
    // Every palette role gets a value of its own, so a wrong role shows up as a wrong colour.
    QPalette palette;
    palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
    palette.setColor(QPalette::HighlightedText, kWhite);
    palette.setColor(QPalette::WindowText, QColor(1, 2, 3));
    palette.setColor(QPalette::Button, QColor(200, 200, 200));
    const CellColours red{kRed, kWhite};
    const CellColours black{kBlack, kWhite};
    const CellColours highlighted{kWhite, QColor(0, 0, 128)};
    const struct {
        SelectionState state;
        int column;
        CellColours own;
        CellColours shown;
    } cases[] = {
        {{false, true, true, false}, 5, red, red},                        // not selected
        {{true, true, false, false}, 5, red, {kRed, QColor(0, 0, 128)}},  // warning colour stays
        {{true, true, false, false}, 2, red, {kRed, QColor(0, 0, 128)}},
        {{true, true, false, false}, 3, red, {kRed, QColor(0, 0, 128)}},
        {{true, true, false, false}, 5, black, highlighted},  // a grey gives way
        {{true, true, false, false}, 1, red, highlighted},    // other columns always
        {{true, false, true, false}, 0, red, highlighted},    // one cell, focused
        {{true, false, true, false}, 1, red, red},            // other cells unchanged
        {{true, false, false, true}, 0, red, {QColor(1, 2, 3), QColor(200, 200, 200)}},
        {{true, false, false, false}, 0, red, red},
    };
    for (const auto& c : cases) {
        const CellColours shown = SelectionColours(c.own, c.state, c.column, palette);
        EXPECT_EQ(shown.text, c.shown.text) << "column " << c.column;
        EXPECT_EQ(shown.background, c.shown.background) << "column " << c.column;
    }
}

// The percentage replaces each %d, and %% becomes one percent sign; other sequences are copied as
// they stand. So "%d/%d" gives "7/7" from a single value, and an empty format falls back to the
// number with a percent sign.
TEST(XListDrawing, ProgressTextIsNeverAPrintfFormat) {
    const struct {
        int percent;
        const char* format;
        const char* text;
    } cases[] = {
        {0, "", "0%"},
        {50, "", "50%"},
        {7, "%d%% done", "7% done"},
        {7, "Track 2: %d%%", "Track 2: 7%"},
        {7, "%s %n %x", "%s %n %x"},  // no argument is ever read
        {7, "100%", "100%"},          // a lone percent sign at the end stays
        {7, "%d/%d", "7/7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatProgressText(c.percent, QString::fromUtf8(c.format)), QString::fromUtf8(c.text))
            << c.format;
}

TEST_F(XListTest, EmptyListShowsItsTextBelowTheHeaderUntilARowIsAdded) {
    const QColor text = list->palette().color(QPalette::Active, QPalette::Text);
    const QColor base = list->palette().color(QPalette::Active, QPalette::Base);
    const int line = list->fontMetrics().height();
    // The viewport starts below the header; the text starts 10 pixels further down.
    QImage image = Viewport();
    EXPECT_GT(CountColour(image, QRect(0, 10, image.width(), line + 2), text), 0);
    // The 10 pixels above the text must stay free of it, which fixes where it starts.
    EXPECT_EQ(CountColour(image, QRect(0, 0, image.width(), 10), text), 0);

    AddRows(1);
    image = Viewport();
    // bottom() is the last pixel line of the row, so adding 2 leaves one line out between the row
    // and the area checked.
    const int below = Cell(0, 0).bottom() + 2;
    const QRect rest(0, below, image.width(), image.height() - below);
    // Every pixel below the row has the base colour, so nothing of the text is left once a row
    // exists.
    EXPECT_EQ(CountColour(image, rest, base), rest.width() * rest.height());
}

// Rows count from 0, so the second one is odd. Its white is stored unchanged and darkened on
// drawing, 255 x 0.9 = 229. The cell text is empty, so the centre pixel is pure background.
TEST_F(XListTest, WhiteCellsOfOddRowsAreDrawnDarker) {
    AddRows(2);
    for (int row = 0; row < 2; ++row) list->SetCellTextAndColours(row, 1, "", kBlack, kWhite);
    const QImage image = Viewport();
    EXPECT_EQ(Pixel(image, Cell(0, 1).center().x(), Cell(0, 1).center().y()), kWhite);
    EXPECT_EQ(Pixel(image, Cell(1, 1).center().x(), Cell(1, 1).center().y()), QColor(229, 229, 229));
}

TEST_F(XListTest, ProgressCellFillsItsShareAndSplitsTheTextInTwoColours) {
    AddRows(1);
    // Red text on green lets the two parts of the progress text be counted separately. Neither
    // colour is otherwise needed by the bar.
    list->SetCellTextAndColours(0, 1, "", kRed, kGreen);
    ASSERT_TRUE(list->SetProgress(0, 1));
    const QColor highlight = test::Rgb(list->palette().color(QPalette::Active, QPalette::Highlight));
    const QRect cell = Cell(0, 1);
    // The drawing's own edges: left one in, right two in, bottom one up (exclusive).
    const int l = cell.left() + 1, t = cell.top(), r = cell.left() + cell.width() - 2,
              b = cell.top() + cell.height() - 1;

    QImage image = Viewport();
    // At 0 % nothing is filled and the whole text "0%" is beside the bar, in the text colour.
    EXPECT_EQ(CountColour(image, QRect(l + 2, t + 2, r - l - 2, b - t - 2), highlight), 0);
    EXPECT_GT(CountDominant(image, cell, kRedChannel), 0);
    EXPECT_EQ(CountDominant(image, cell, kGreenChannel), 0);

    list->UpdateProgress(0, 1, 50);
    image = Viewport();
    // Whole-number arithmetic, as in the drawing. In a cell 150 wide starting at 0, l is 1 and r
    // is 148, which leaves 145 pixels; half is cut to 72, so the bar ends before x = 75.
    const int barRight = l + 2 + (r - l - 2) * 50 / 100;
    // Row t + 3 lies just inside the bar's upper edge, above the text, so the letters don't
    // disturb these samples.
    EXPECT_EQ(Pixel(image, l + 2, t + 3), highlight);
    EXPECT_EQ(Pixel(image, barRight - 1, t + 3), highlight);
    EXPECT_EQ(Pixel(image, barRight, t + 3), QColor(224, 224, 224));
    // "50%" straddles the bar's end: the part over the fill in the background colour, the
    // rest in the text colour, and neither on the wrong side.
    const QRect over(l + 2, t + 2, barRight - l - 2, b - t - 2);
    const QRect beside(barRight, t + 2, r - barRight, b - t - 2);
    EXPECT_GT(CountDominant(image, over, kGreenChannel), 0);
    EXPECT_GT(CountDominant(image, beside, kRedChannel), 0);
    // Each half is searched for the colour of the other one too; drawing the whole text twice
    // without clipping would fail here.
    EXPECT_EQ(CountDominant(image, over, kRedChannel), 0);
    EXPECT_EQ(CountDominant(image, beside, kGreenChannel), 0);
}

TEST_F(XListTest, ClickAnywhereInACheckboxCellTogglesItAndTellsTheParent) {
    AddRows(2);
    list->SetCheck(1, 2, 0);
    QSignalSpy clicked(list.get(), &CXListCtrl::checkboxClicked);
    const QRect cell = Cell(1, 2);
    // The click lands near the right edge, far from the box itself, because the whole cell has to
    // react.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 3, cell.center().y()));
    EXPECT_EQ(list->GetCheck(1, 2), 1);
    ASSERT_EQ(clicked.count(), 1);
    // The signal carries the row first and then the column.
    EXPECT_EQ(clicked[0][0].toInt(), 1);
    EXPECT_EQ(clicked[0][1].toInt(), 2);
    // A plain cell is no check box.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Cell(1, 1).center());
    // -1 means that the cell has no check box, and the click must not give it one.
    EXPECT_EQ(list->GetCheck(1, 1), -1);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(XListTest, CheckboxWithoutTextIsCentredAndTicked) {
    AddRows(1);
    list->SetCheck(0, 2, 0);
    const QRect cell = Cell(0, 2);
    const int l = cell.left(), t = cell.top(), r = cell.left() + cell.width(), b = cell.top() + cell.height();
    // The box is as high as the cell less one pixel. In a cell 150 wide and 20 high the side is
    // 19, and the box starts 75 - 9 = 66 pixels from the cell's left.
    const int side = b - 1 - t;
    const int boxLeft = l + (r - l) / 2 - side / 2 - 1 + 1;  // the edge is drawn one pixel in
    QImage image = Viewport();
    // The same spot is sampled before the tick is set, so the black found later must come from the
    // tick.
    EXPECT_NE(Pixel(image, boxLeft + 9, t + 3), kBlack);
    list->SetCheck(0, 2, 1);
    image = Viewport();
    // The tick's strokes: three pixels down from (left + 9, top + 3) stepping down-left to
    // (left + 6, top + 6), then up-left to (left + 3, top + 5).
    for (const QPoint stroke : {QPoint(9, 3), QPoint(6, 6), QPoint(5, 7), QPoint(3, 5)})
        for (int dy = 0; dy < 3; ++dy)
            EXPECT_EQ(Pixel(image, boxLeft + stroke.x(), t + stroke.y() + dy), kBlack)
                << stroke.x() << " " << dy;
    // One pixel to the right of the tick's end is still free, which fixes its horizontal place.
    EXPECT_NE(Pixel(image, boxLeft + 10, t + 3), kBlack);
}

// The header state is worked out again after every change, by click or by call: two of three
// checked gives 1, the third brings it to 2, and clearing one takes it back to 1.
TEST_F(XListTest, HeaderBoxIsCheckedExactlyWhenEveryRowIs) {
    AddRows(3);
    list->SetHeaderCheck(0, 1);
    list->SetCheck(0, 0, 1);
    list->SetCheck(1, 0, 1);
    list->SetCheck(2, 0, 0);
    EXPECT_EQ(list->GetHeaderCheck(0), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, Cell(2, 0).center());
    EXPECT_EQ(list->GetHeaderCheck(0), 2);
    EXPECT_EQ(list->CountChecked(0), 3);
    list->SetCheck(1, 0, 0);
    EXPECT_EQ(list->GetHeaderCheck(0), 1);
    // A column without a header box keeps none.
    list->SetCheck(0, 1, 1);
    // Checking a cell must not create a box in the header.
    EXPECT_EQ(list->GetHeaderCheck(1), 0);
}

TEST_F(XListTest, HeaderClickChecksThenUnchecksEveryCheckboxCell) {
    AddRows(3);
    list->SetHeaderCheck(0, 1);
    list->SetCheck(0, 0, 0);
    list->SetCheck(2, 0, 1);  // row 1 has no check box and keeps none
    QHeaderView& header = list->Header();
    // The point lies well inside the section, away from its borders, where a press could start
    // resizing the column instead.
    const QPoint section(header.sectionViewportPosition(0) + 20, header.height() / 2);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, section);
    // The header goes from 1 to 2 and passes its state on to the cells that have a box. A box
    // already checked stays so, and row 1, which has none, doesn't hold the header back.
    EXPECT_EQ(list->GetHeaderCheck(0), 2);
    EXPECT_EQ(list->GetCheck(0, 0), 1);
    EXPECT_EQ(list->GetCheck(1, 0), -1);
    EXPECT_EQ(list->GetCheck(2, 0), 1);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, section);
    // The second click goes the other way and clears every box, including the one that was checked
    // before the first click.
    EXPECT_EQ(list->GetHeaderCheck(0), 1);
    EXPECT_EQ(list->GetCheck(0, 0), 0);
    EXPECT_EQ(list->GetCheck(2, 0), 0);
    // A column without a header box ignores clicks.
    list->SetCheck(0, 1, 0);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(1) + 20, header.height() / 2));
    EXPECT_EQ(list->GetHeaderCheck(1), 0);
    EXPECT_EQ(list->GetCheck(0, 1), 0);
}

TEST_F(XListTest, HeaderDrawsTheBoxPicture) {
    // The strip holds three pictures of 16 pixels. All are red, so the test finds the box picture
    // without depending on which of them a state uses.
    QPixmap strip(48, 16);
    strip.fill(kRed);
    list->Header().SetImageList(strip, 16);
    list->SetHeaderCheck(0, 1);
    const QImage header = list->Header().viewport()->grab().toImage();
    // Two pixels past the left spacing is inside the picture.
    const int x = CXHeaderCtrl::kSpacing + 2;
    EXPECT_EQ(Pixel(header, x, header.height() / 2), kRed);
    // The second column has no header box, so no red may appear in its section.
    EXPECT_EQ(CountColour(header, QRect(150, 0, 150, header.height()), kRed), 0);
    EXPECT_GT(CountColour(header, QRect(0, 0, header.width(), header.height()), QColor(0, 0, 255)), 0);
}

// The menu runs its own event loop, so sending the event returns only after the menu is closed.
// Without a selected row no menu may open at all.
TEST_F(XListTest, ContextMenuNeedsASelectedRow) {
    AddRows(2);
    QContextMenuEvent withoutSelection(QContextMenuEvent::Mouse, Cell(0, 0).center(),
                                       list->viewport()->mapToGlobal(Cell(0, 0).center()));
    QApplication::sendEvent(list->viewport(), &withoutSelection);  // would block in the menu otherwise
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    list->SelectRow(0);
    QStringList shown;
    // Has to be queued before the event is sent: the timer fires inside the menu's loop, notes the
    // entries and closes the menu, without which the test would hang.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions()) shown << action->text();
            menu->close();
        }
    });
    QContextMenuEvent withSelection(QContextMenuEvent::Mouse, Cell(0, 0).center(),
                                    list->viewport()->mapToGlobal(Cell(0, 0).center()));
    QApplication::sendEvent(list->viewport(), &withSelection);
    EXPECT_EQ(shown, (QStringList{"&Delete", "Move &Up", "&Move Down"}));
    // Closing the menu without a choice must not run a command.
    EXPECT_EQ(list->GetRowCount(), 2);
}

TEST_F(XListTest, ContextCommandsKeepTheEndsAndDeleteSelectsTheNeighbour) {
    AddRows(3);
    // Without a selection the command has no row to act on and is ignored.
    list->OnContextCommand(CXListCtrl::kCmdMoveUp);  // nothing selected
    EXPECT_EQ(list->GetCellText(0, 0), "row 0");
    list->SelectRow(0);
    list->OnContextCommand(CXListCtrl::kCmdMoveUp);
    EXPECT_EQ(list->GetCellText(0, 0), "row 0");
    list->SelectRow(2);
    list->OnContextCommand(CXListCtrl::kCmdMoveDown);
    EXPECT_EQ(list->GetCellText(2, 0), "row 2");
    // The order becomes row 0, row 2, row 1, and the selection moves along to row 1.
    list->OnContextCommand(CXListCtrl::kCmdMoveUp);
    EXPECT_EQ(list->GetCellText(1, 0), "row 2");
    EXPECT_EQ(list->GetSelectedRow(), 1);
    list->OnContextCommand(CXListCtrl::kCmdDelete);
    ASSERT_EQ(list->GetRowCount(), 2);
    EXPECT_EQ(list->GetCellText(1, 0), "row 1");
    // Deleting the middle row brings the following one up into its place, and that one gets
    // selected.
    EXPECT_EQ(list->GetSelectedRow(), 1);
}

TEST_F(XListTest, MovedRowKeepsTextsColoursCheckAndDataButNoTipsOrProgress) {
    AddRows(3);
    list->InsertRow(0, "moved", kRed, kGreen);
    // Three rows are left, so the end of the list is row 2.
    list->DeleteRow(3);  // three rows: "moved", "row 0", "row 1"
    list->SetCellTextAndColours(0, 1, "second", kGreen, kRed);
    list->SetCellText(0, 2, "third");
    list->SetCheck(0, 0, 1);
    list->SetCheck(0, 2, 1);
    list->SetRowData(0, 42);
    list->SetCellToolTip(0, 1, "tip");
    list->SetProgress(0, 2);
    list->SelectRow(0);

    // A target of -1 stands for the end of the list.
    list->MoveRow(0, -1);
    ASSERT_EQ(list->GetRowCount(), 3);
    EXPECT_EQ(list->GetCellText(0, 0), "row 0");
    // The cells are looked up after the move, at the row's new place.
    const XListCell* first = list->Model().Cell(2, 0);
    const XListCell* second = list->Model().Cell(2, 1);
    const XListCell* third = list->Model().Cell(2, 2);
    EXPECT_EQ(first->text, "moved");
    EXPECT_EQ(first->textColour, kRed);
    EXPECT_EQ(first->backgroundColour, kGreen);
    EXPECT_EQ(second->text, "second");
    EXPECT_EQ(second->textColour, kGreen);
    EXPECT_EQ(second->backgroundColour, kRed);
    EXPECT_EQ(third->text, "third");
    EXPECT_EQ(list->GetCheck(2, 0), 1);
    // Of the two boxes set above, the one in column 0 moves along and the one in column 2 is lost.
    // Tooltips and progress have to be set again after a move as well.
    EXPECT_EQ(list->GetCheck(2, 2), -1);
    EXPECT_EQ(list->GetRowData(2), 42u);
    EXPECT_TRUE(second->toolTip.isEmpty());
    EXPECT_FALSE(third->progressOn);
    EXPECT_EQ(list->GetSelectedRow(), 2);
}

// Deleting a row asks this hook first; a derived list can keep the row by returning false.
class RefusingList : public CXListCtrl {
public:
    bool OnDeleteRow(int) override { return false; }
};

TEST(XListDelete, RefusedDeletionChangesNothing) {
    test::EnsureQtApp();
    RefusingList list;
    list.InsertColumn("Only", 100);
    list.InsertRow(0, "kept");
    list.SetRowData(0, 7);
    // The refusal has to come before anything is removed, so the text and the row data are checked
    // as well as the row count.
    EXPECT_FALSE(list.DeleteRow(0));
    EXPECT_EQ(list.GetRowCount(), 1);
    EXPECT_EQ(list.GetCellText(0, 0), "kept");
    EXPECT_EQ(list.GetRowData(0), 7u);
}

// Writing calls answer false and reading calls a neutral value: -1 for a check state, 0 for row
// data. Inserting is the exception at the upper end: 99 is taken as the end of the list, and the
// row lands at 1.
TEST_F(XListTest, OperationsOutOfRangeChangeNothing) {
    AddRows(1);
    EXPECT_EQ(list->InsertRow(-1, "x"), -1);
    EXPECT_EQ(list->InsertRow(99, "appended"), 1);
    EXPECT_FALSE(list->DeleteRow(5));
    // Columns run from 0 to 2, so 3 is the first one outside.
    EXPECT_FALSE(list->SetCellText(0, 3, "x"));
    EXPECT_FALSE(list->SetCellText(2, 0, "x"));
    EXPECT_FALSE(list->SetCheck(-1, 0, 1));
    EXPECT_EQ(list->GetCheck(0, 9), -1);
    EXPECT_EQ(list->GetHeaderCheck(9), -1);
    EXPECT_FALSE(list->SetHeaderCheck(9, 1));
    EXPECT_FALSE(list->SetRowData(9, 1));
    EXPECT_EQ(list->GetRowData(9), 0u);
    EXPECT_FALSE(list->SetProgress(0, 7));
    EXPECT_FALSE(list->UpdateProgress(3, 0, 10));
    EXPECT_FALSE(list->SetCellToolTip(0, -1, "x"));
    // A source row that doesn't exist is ignored, although the target is a valid one.
    list->MoveRow(7, 0);
    EXPECT_EQ(list->GetCellText(0, 0), "row 0");
    EXPECT_EQ(list->GetColumnCount(), 3);
    EXPECT_EQ(list->AddRow("x"), -1);
}

}  // namespace
}  // namespace brisquel::lists
