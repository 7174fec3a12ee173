/*
 * Drives the strip of four buttons above a job list with simulated mouse input and checks its
 * layout, its look and its effect on the list. The fixture puts the strip and a list with rows a,
 * b and c into one visible window and connects them. Hover and press states are read from single
 * pixels of the painted button edges. Commands are run both by clicks and directly, and judged by
 * the rows left in the list.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <memory>

#include "ProbeHelpers.h"
#include "tests/support/QtApp.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CXListCtrl.h"

namespace brisquel::lists {
namespace {

using test::Pixel;

class BuddyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs its application object before the first widget is made.
        test::EnsureQtApp();
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        // The window owns the strip and the list as their parent, so the raw pointers are valid as
        // long as it lives and must not be deleted.
        buddy = new CListCtrlBuddy(window.get());
        buddy->setGeometry(0, 0, 300, 30);
        list = new CXListCtrl(window.get());
        list->setGeometry(0, 30, 400, 260);
        list->InsertColumn("Name", 200);
        for (const char* text : {"a", "b", "c"}) list->InsertRow(list->GetRowCount(), text);
        buddy->SetList(list);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Enter and leave events of earlier windows must not reach the hover checks.
        QApplication::processEvents();
    }

    // Painted at once, without letting queued pointer events change the hot button first.
    QImage Image() { return buddy->grab().toImage(); }

    std::unique_ptr<QWidget> window;
    CListCtrlBuddy* buddy = nullptr;
    CXListCtrl* list = nullptr;
};

TEST_F(BuddyTest, ButtonsStayFlushRightAndCentredOnResize) {
    for (const QSize size : {QSize(300, 30), QSize(150, 21), QSize(500, 40)}) {
        buddy->resize(size);
        // Four buttons of 22 pixels fill the last 88: at width 300 button 0 starts at 212 and
        // button 3 ends at the edge. At height 21 the margin, 1 / 2, rounds down to 0.
        for (int i = 0; i < CListCtrlBuddy::kButtonCount; ++i)
            EXPECT_EQ(buddy->ButtonRect(i),
                      QRect(size.width() - 88 + 22 * i, (size.height() - 20) / 2, 22, 20))
                << size.width() << " " << i;
    }
    // 4 is the first index past the last button and gives an empty rectangle.
    EXPECT_EQ(buddy->ButtonRect(4), QRect());
}

TEST_F(BuddyTest, HoverShowsTheTipAndARaisedEdgePressASunkenOne) {
    const QRect moveUp = buddy->ButtonRect(CListCtrlBuddy::kMoveUp);
    const QColor light = test::Rgb(buddy->palette().color(QPalette::Active, QPalette::Light));
    const QColor shadow = test::Rgb(buddy->palette().color(QPalette::Active, QPalette::Mid));
    // With equal colours the edge checks below could not tell raised from sunken.
    ASSERT_NE(light, shadow);

    // From somewhere else first: a move to where the pointer already is is no move.
    QTest::mouseMove(buddy, QPoint(1, 1));
    EXPECT_EQ(buddy->HotButton(), CListCtrlBuddy::kNone);
    QTest::mouseMove(buddy, moveUp.center());
    EXPECT_EQ(buddy->HotButton(), CListCtrlBuddy::kMoveUp);
    QImage image = Image();
    // Light on the left and dark on the right looks raised; while pressed the two change places.
    // right() is the last column inside the rectangle, so both pixels belong to the button.
    EXPECT_EQ(Pixel(image, moveUp.left(), moveUp.top() + 5), light);
    EXPECT_EQ(Pixel(image, moveUp.right(), moveUp.top() + 5), shadow);

    // Sent directly, so the check does not have to wait for the tooltip delay.
    QHelpEvent help(QEvent::ToolTip, moveUp.center(), buddy->mapToGlobal(moveUp.center()));
    QApplication::sendEvent(buddy, &help);
    EXPECT_EQ(QToolTip::text(), "Move Up");
    QToolTip::hideText();

    QTest::mousePress(buddy, Qt::LeftButton, {}, moveUp.center());
    image = Image();
    EXPECT_EQ(Pixel(image, moveUp.left(), moveUp.top() + 5), shadow);
    EXPECT_EQ(Pixel(image, moveUp.right(), moveUp.top() + 5), light);
    // Ends the press left of the buttons, which start at 212, so no command runs.
    QTest::mouseRelease(buddy, Qt::LeftButton, {}, QPoint(5, 5));

    const char* tips[] = {"New Job", "Delete Job", "Move Up", "Move Down"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(CListCtrlBuddy::ToolTipText(i), tips[i]);
    EXPECT_EQ(CListCtrlBuddy::ToolTipText(4), "");
}

TEST_F(BuddyTest, CommandRunsOnlyWhenReleasedOnThePressedButton) {
    const QRect newJob = buddy->ButtonRect(CListCtrlBuddy::kNewJob);
    const QRect deleteJob = buddy->ButtonRect(CListCtrlBuddy::kDeleteJob);
    // Deleting needs a selected row; without one, a delete run by mistake would go unnoticed in
    // the row count.
    list->SelectRow(1);
    QTest::mousePress(buddy, Qt::LeftButton, {}, deleteJob.center());
    QTest::mouseRelease(buddy, Qt::LeftButton, {}, QPoint(5, 5));  // outside every button
    QTest::mousePress(buddy, Qt::LeftButton, {}, deleteJob.center());
    QTest::mouseRelease(buddy, Qt::LeftButton, {}, newJob.center());  // on another button
    EXPECT_EQ(list->GetRowCount(), 3);
    EXPECT_FALSE(buddy->Pressed());

    QTest::mouseClick(buddy, Qt::LeftButton, {}, deleteJob.center());
    EXPECT_EQ(list->GetRowCount(), 2);
    // Row 1 was b; with it gone, c has moved up.
    EXPECT_EQ(list->GetCellText(1, 0), "c");
}

TEST_F(BuddyTest, DeleteJobOnTheLastRowSelectsTheRowAbove) {
    buddy->RunCommand(CListCtrlBuddy::kDeleteJob);  // nothing selected
    EXPECT_EQ(list->GetRowCount(), 3);
    // Row 2 is the last one. Once c is deleted that index no longer exists, so the selection has
    // to move to row 1.
    list->SelectRow(2);
    buddy->RunCommand(CListCtrlBuddy::kDeleteJob);
    ASSERT_EQ(list->GetRowCount(), 2);
    EXPECT_EQ(list->GetCellText(1, 0), "b");
    EXPECT_EQ(list->GetSelectedRow(), 1);
}

}  // namespace
}  // namespace brisquel::lists
