/*
 * Exercises the job queue list together with the toolbar that sends it commands. The fixture puts
 * both into one window, and a test calls Init when it is ready for columns, header box and toolbar
 * link to be set up. Jobs are then added, moved, deleted or locked through the list or the
 * toolbar, and the results are read from cells, job records, the selection and grabbed pixels. The
 * address of a job record serves as the identity of a job while its row number changes. The last
 * tests use two lists that take turns in the same place.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QStackedLayout>
#include <QTest>
#include <QToolTip>
#include <fstream>
#include <memory>
#include <sstream>

#include "ProbeHelpers.h"
#include "common/TraceWriter.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/lists/CXHeaderCtrl.h"
#include "jobmanager/lists/FailureLabelProfile.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::lists {
namespace {

using test::CountColour;

const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// The basis is the width less 2, and the first five columns take 8, 8, 15, 15 and 6 sixty-fourths
// of it. The last one takes what is left, less another 2. For 502 the basis is 500: 500 x 8 / 64 =
// 62.5 is cut to 62, and the last column gets 500 - 404 - 2 = 94. A width of 2 leaves a basis of 0
// and hence -2.
TEST(QueueColumns, SixtyFourthsOfTheWidthLessTwo) {
    const struct {
        int width;
        std::array<int, 6> widths;
    } cases[] = {
        {642, {80, 80, 150, 150, 60, 118}},  // basis 640
        {502, {62, 62, 117, 117, 46, 94}},   // basis 500: truncated sixty-fourths
        {2, {0, 0, 0, 0, 0, -2}},
    };
    for (const auto& c : cases) EXPECT_EQ(QueueColumnWidths(c.width), c.widths) << c.width;
}

class QueueTest : public ::testing::Test {
protected:
    // The list is built here but not yet initialised, so a test can still open the trace or create
    // a second list before it calls Init.
    void SetUp() override {
        test::EnsureQtApp();
        window = std::make_unique<QWidget>();
        window->resize(660, 300);
        toolbar = new CListCtrlBuddy(window.get());
        toolbar->setGeometry(0, 0, 642, 24);
        queue = new CQueueListCtrl(window.get(), &trace);
        queue->setGeometry(0, 24, 642, 260);
    }

    void Init() {
        // No toolbar is passed, yet the list finds the one in its window; the first test checks
        // the link in both directions.
        queue->InitListCtrl();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Members are destroyed in reverse order: the window goes first and takes the list and toolbar
    // with it, then the trace writer the list points to, then the directory that holds the trace
    // file.
    test::TempRoot root;
    TraceWriter trace;
    std::unique_ptr<QWidget> window;
    CListCtrlBuddy* toolbar = nullptr;
    CQueueListCtrl* queue = nullptr;
};

TEST_F(QueueTest, InitSetsUpColumnsHeaderBoxesToolbarAndTrace) {
    { std::ofstream(root / "guidebug.txt"); }
    ASSERT_TRUE(trace.Open(root.path(), "guidebug.txt"));
    Init();
    ASSERT_EQ(queue->GetColumnCount(), 6);
    const char* headings[] = {"Enable", "Mode", "Drive", "Printer", "Quantity", "Status"};
    const std::array<int, 6> widths = QueueColumnWidths(642);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(queue->Model().headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), headings[i]);
        EXPECT_EQ(queue->columnWidth(i), widths[static_cast<std::size_t>(i)]);
        // A header box has three states: 0 for no box, 1 for unchecked and 2 for checked. Column 0
        // alone gets one, unchecked while the list is empty.
        EXPECT_EQ(queue->GetHeaderCheck(i), i == 0 ? 1 : 0);
    }
    EXPECT_EQ(queue->GetExtendedStyle(),
              CXListCtrl::kGridLines | CXListCtrl::kFullRowSelect | CXListCtrl::kInfoTip);
    EXPECT_EQ(queue->Toolbar(), toolbar);
    EXPECT_EQ(toolbar->List(), queue);
    trace.Close();
    std::ifstream in(root / "guidebug.txt");
    std::stringstream text;
    text << in.rdbuf();
    // The line in the trace carries the name CSpindlecastDlg, not that of the list class, so a
    // search of the log has to use it.
    EXPECT_NE(text.str().find(":CSpindlecastDlg::InitListCtrl\r\n"), std::string::npos);
}

TEST_F(QueueTest, NewRowHoldsTheNewJobCellsAndTips) {
    Init();
    ASSERT_EQ(queue->AddNewJob("Enable"), 0);
    EXPECT_EQ(queue->GetCheck(0, 0), 1);
    EXPECT_EQ(queue->GetHeaderCheck(0), 2);  // every row is enabled
    EXPECT_EQ(queue->GetCellText(0, 0), "Enable");
    const struct {
        int column;
        const char* text;
        QColor colour;
    } cells[] = {{1, "Data Burn", kBlack},
                 {2, "", kRed},
                 {3, "", kYellow},
                 {4, "1", kBlack},
                 {5, "Parameters Not Set", kRed}};
    // The tooltip has to equal the text in empty cells as well, so a cell without text has no tip.
    for (const auto& c : cells) {
        const XListCell* cell = queue->Model().Cell(0, c.column);
        EXPECT_EQ(cell->text, c.text) << c.column;
        EXPECT_EQ(cell->textColour, c.colour) << c.column;
        EXPECT_EQ(cell->backgroundColour, kWhite) << c.column;
        EXPECT_EQ(cell->toolTip, c.text) << c.column;
    }
    // The tooltip over the status cell is its text.
    const QRect status = queue->visualRect(queue->Model().index(0, 5));
    // The help event is sent straight to the viewport, so the test needs neither a real pointer
    // nor the hover delay.
    QHelpEvent help(QEvent::ToolTip, status.center(), queue->viewport()->mapToGlobal(status.center()));
    QApplication::sendEvent(queue->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), "Parameters Not Set");
    // The tooltip belongs to the whole application, so it is hidden before the next test runs.
    QToolTip::hideText();
}

// The failure choices are read from the profile at the moment a job is added. The first job finds
// no values and gets 1, 2 and empty paths; the second is added after the four values were written
// and takes them over, while its mode stays the default one.
TEST_F(QueueTest, NewJobTakesTheFailureChoicesOfTheProfile) {
    Init();
    queue->AddNewJob("Enable");
    const jobmanager::JobRecord* job = queue->GetJob(0);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(*job, jobmanager::NewJobRecord());
    EXPECT_EQ(job->FailedBurn, 1);
    EXPECT_EQ(job->FailedOther, 2);
    EXPECT_EQ(job->FailedBurnPRN, "");
    EXPECT_EQ(job->FailedOtherPRN, "");

    settings::Key key = SettingsProfileKey();
    ASSERT_TRUE(key.SetDword("FailedBurn", 3));
    ASSERT_TRUE(key.SetDword("FailedOther", 0));
    ASSERT_TRUE(key.SetString("FailedBurnPRN", "/srv/burn.prn"));
    ASSERT_TRUE(key.SetString("FailedOtherPRN", "/srv/other.prn"));
    queue->AddNewJob("Enable");
    // The new row is the selected one, so its number needn't be known here.
    const jobmanager::JobRecord* stored = queue->GetJob(queue->GetSelectedRow());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->FailedBurn, 3);
    EXPECT_EQ(stored->FailedOther, 0);
    EXPECT_EQ(stored->FailedBurnPRN, "/srv/burn.prn");
    EXPECT_EQ(stored->FailedOtherPRN, "/srv/other.prn");
    EXPECT_EQ(stored->JobMode, jobmanager::kJobDataBurn);
    // Each of the two rows has a record of its own.
    EXPECT_NE(stored, job);
}

TEST_F(QueueTest, NewJobGoesBelowTheSelectedRowOrOnTop) {
    Init();
    for (int i = 0; i < 3; ++i) queue->AddNewJob("Enable");
    // The rows are numbered through their quantity cells, so that a shift can be seen afterwards.
    for (int row = 0; row < 3; ++row) queue->SetCellAndTip(row, 4, std::to_string(row), {}, {});
    queue->SelectRow(2);
    EXPECT_EQ(queue->AddNewJob("Enable"), 3);
    EXPECT_EQ(queue->GetSelectedRow(), 3);
    queue->clearSelection();
    EXPECT_EQ(queue->AddNewJob("Enable"), 0);
    // The job went in on top, so the row marked 0 now stands at 1.
    EXPECT_EQ(queue->GetCellText(1, 4), "0");
}

// Red in the status column survives the selection, while the black text of the mode column gives
// way to the highlight colour. The comparison is exact, so it counts fully covered text pixels and
// no blended edges.
TEST_F(QueueTest, SelectedRowKeepsItsRedStatusWhileOtherTextsTurnToHighlight) {
    Init();
    queue->AddNewJob("Enable");
    queue->SelectRow(0);
    QApplication::processEvents();
    const QImage image = queue->viewport()->grab().toImage();
    const QColor highlightText =
        test::Rgb(queue->palette().color(QPalette::Active, QPalette::HighlightedText));
    const QRect mode = queue->visualRect(queue->Model().index(0, 1));
    const QRect status = queue->visualRect(queue->Model().index(0, 5));
    EXPECT_GT(CountColour(image, status, kRed), 0);
    EXPECT_EQ(CountColour(image, mode, kBlack), 0);
    EXPECT_GT(CountColour(image, mode, highlightText), 0);
}

TEST_F(QueueTest, RunningRowCanNeitherMoveNorBeDeletedNorBeTakenOver) {
    Init();
    for (int i = 0; i < 3; ++i) queue->AddNewJob("Enable");
    // These addresses stay with their jobs when rows move, so they show which job a row holds.
    const jobmanager::JobRecord* jobs[3] = {queue->GetJob(0), queue->GetJob(1), queue->GetJob(2)};
    queue->SetRunningRow(0);
    // A new job with nothing selected goes right below the running row, not above it.
    queue->selectionModel()->clearSelection();
    ASSERT_EQ(queue->AddNewJob("Enable"), 1);
    EXPECT_EQ(queue->GetJob(0), jobs[0]);
    // Removes the job just added, which brings the second original job back to row 1 for the moves
    // below.
    EXPECT_TRUE(queue->DeleteRow(1));
    EXPECT_FALSE(queue->DeleteRow(0));
    EXPECT_EQ(queue->GetJob(0), jobs[0]);
    // Moving a row to 0 would push the running one down, so nothing may change.
    queue->MoveRow(1, 0);
    EXPECT_EQ(queue->GetJob(1), jobs[1]);
    // A target of -1 means the end of the list; the running row stays where it is even so.
    queue->MoveRow(0, -1);
    EXPECT_EQ(queue->GetJob(0), jobs[0]);
    EXPECT_FALSE(queue->MoveRow(2, 0));  // no row moves above the running one
    EXPECT_TRUE(queue->MoveRow(2, 1));
    EXPECT_EQ(queue->GetJob(1), jobs[2]);
    EXPECT_EQ(queue->GetJob(2), jobs[1]);
    // Rows below the running one can be deleted, and their records go with them.
    EXPECT_TRUE(queue->DeleteRow(2));
    EXPECT_EQ(queue->GetRowCount(), 2);
    // Once the job has ended the finished row moves to the end.
    queue->SetRunningRow(-1);
    // The target is counted before the row is taken out: with two rows, 2 means behind the last
    // one, and the job ends at row 1.
    queue->MoveRow(0, static_cast<int>(queue->GetRowCount()));
    EXPECT_EQ(queue->GetJob(1), jobs[0]);
}

TEST_F(QueueTest, MoveUpOnTopAndMoveDownOnLastChangeNothing) {
    Init();
    for (int i = 0; i < 3; ++i) queue->AddNewJob("Enable");
    const jobmanager::JobRecord* jobs[3] = {queue->GetJob(0), queue->GetJob(1), queue->GetJob(2)};
    queue->SelectRow(0);
    // The command acts on the selected row of the list. A step beyond either end is ignored, and
    // the selection stays too.
    toolbar->RunCommand(CListCtrlBuddy::kMoveUp);
    queue->SelectRow(2);
    toolbar->RunCommand(CListCtrlBuddy::kMoveDown);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(queue->GetJob(row), jobs[row]);
    EXPECT_EQ(queue->GetSelectedRow(), 2);
}

TEST_F(QueueTest, HidingTheListHidesAndDisablesItsToolbar) {
    Init();
    queue->ShowList(false);
    EXPECT_FALSE(queue->isVisible());
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_FALSE(toolbar->isEnabled());
    queue->ShowList(true);
    EXPECT_TRUE(queue->isVisible());
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_TRUE(toolbar->isEnabled());
}

// Two lists share one toolbar, and a command has to reach the one shown last. The first new job
// goes to the other list (1 and 0 rows), the second to this one after switching back (1 and 1).
TEST_F(QueueTest, ToolbarServesTheShownUnitsQueue) {
    auto* other = new CQueueListCtrl(window.get());
    other->setGeometry(queue->geometry());
    Init();
    // This list is given the toolbar explicitly, although the other one has been linked to it by
    // then.
    other->InitListCtrl(toolbar);
    queue->ShowList(false);
    other->ShowList(true);
    toolbar->RunCommand(CListCtrlBuddy::kNewJob);
    EXPECT_EQ(other->GetRowCount(), 1);
    EXPECT_EQ(queue->GetRowCount(), 0);
    other->ShowList(false);
    queue->ShowList(true);
    toolbar->RunCommand(CListCtrlBuddy::kNewJob);
    EXPECT_EQ(queue->GetRowCount(), 1);
    EXPECT_EQ(other->GetRowCount(), 1);
}

// The units' lists share one place in a stacked layout: the one shown there gets the room.
TEST_F(QueueTest, ListShownInASharedPlaceFillsItWithItsColumns) {
    // The place is a local object with a parent. It is destroyed at the end of the test, before
    // the window, and takes its layout and both lists with it.
    QWidget place(window.get());
    place.setGeometry(0, 0, 400, 300);
    auto* stack = new QStackedLayout(&place);
    auto* first = new CQueueListCtrl(&place);
    auto* second = new CQueueListCtrl(&place);
    stack->addWidget(first);
    stack->addWidget(second);
    window->show();
    first->InitListCtrl();
    second->InitListCtrl();
    // The list not yet shown gets columns for the place, not for its own default size.
    const std::array<int, 6> widths = QueueColumnWidths(400);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(second->columnWidth(i), widths[static_cast<std::size_t>(i)]) << i;
    // Every switch hides one list and shows the other, first with the first list in front and then
    // with the second. The one shown at the end must have the whole place.
    first->ShowList(true);
    second->ShowList(false);
    first->ShowList(false);
    second->ShowList(true);
    // Lets pending layout work finish before the geometry is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(second->geometry(), place.rect());
}

}  // namespace
}  // namespace brisquel::lists
