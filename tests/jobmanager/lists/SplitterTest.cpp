/*
 * Drives a two-pane splitter with simulated mouse and key input and checks the bar position and
 * the pane rectangles. The fixture's helper builds a splitter over two fresh panes in an active
 * window; its number selects the profile entry from which the position is restored. A drag, a
 * double click, a resize or hiding a pane then moves the limits between the panes, and the two
 * minimum sizes bound what a drag or a stored value can do. A position stored by one splitter is
 * picked up by the next one with the same number.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "tests/support/QtApp.h"
#include "jobmanager/lists/CSSplitter.h"
#include "platform/settings/Key.h"
#include "tests/support/TempRoot.h"

namespace brisquel::lists {
namespace {

class SplitterTest : public ::testing::Test {
protected:
    // The window has to be active, not just visible, because one test follows the keyboard focus.
    // If the wait fails, the test body is skipped.
    void SetUp() override {
        test::EnsureQtApp();
        window = std::make_unique<QWidget>();
        window->resize(500, 300);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // A new splitter over two new panes, 400 x 200, minimums 50 and 40.
    CSSplitter* Make(std::uint32_t style, int id = 7) {
        // Every call overwrites both pointers, so they refer to the panes of the splitter made
        // last. Tests with two splitters use different numbers to keep their stored positions
        // apart.
        first = new QWidget;
        second = new QWidget;
        auto* splitter = new CSSplitter;
        splitter->CreateSplitter(style, window.get(), first, second, id, QRect(0, 0, 400, 200), 50, 40);
        splitter->show();
        return splitter;
    }

    // Points are relative to the splitter. While dragging, the centre of the bar follows the
    // pointer, wherever on the bar the press was.
    void Drag(CSSplitter* splitter, QPoint from, QPoint to) {
        QTest::mousePress(splitter, Qt::LeftButton, {}, from);
        QTest::mouseMove(splitter, to);
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, to);
    }

    test::TempRoot root;
    std::unique_ptr<QWidget> window;
    QWidget* first = nullptr;
    QWidget* second = nullptr;
};

TEST_F(SplitterTest, WithoutProfileValuesTheBarIsInTheMiddle) {
    CSSplitter* vertical = Make(CSSplitter::kVertical);
    // For a vertical bar the position is its left edge, which is also the width of the left pane.
    // The bar is 10 wide, so the right pane starts at 210 and has 190 left.
    EXPECT_EQ(vertical->GetSplitPosition(), 200);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 200, 200));
    EXPECT_EQ(second->geometry(), QRect(210, 0, 190, 200));
    EXPECT_EQ(first->parentWidget(), vertical);

    CSSplitter* horizontal = Make(CSSplitter::kHorizontal, 8);
    // For a horizontal bar the position is the top of the bottom pane. The bar is the 3 pixels
    // above it, which leaves 97 for the top pane.
    EXPECT_EQ(horizontal->GetSplitPosition(), 100);  // the bottom pane is half the height
    EXPECT_EQ(second->geometry(), QRect(0, 100, 400, 100));
    EXPECT_EQ(first->geometry(), QRect(0, 0, 400, 97));
}

TEST_F(SplitterTest, DragStopsAtTheMinimumAndTheNextSplitterRestoresIt) {
    CSSplitter* splitter = Make(CSSplitter::kVertical);
    Drag(splitter, QPoint(203, 100), QPoint(3, 100));
    EXPECT_FALSE(splitter->Tracking());
    EXPECT_EQ(splitter->GetSplitPosition(), 45);  // bar centre at the minimum 50
    // The first splitter is gone before the profile is read, and the next one with number 7 has to
    // start from the stored 45.
    delete splitter;
    const auto stored =
        settings::Key(settings::Hive::User, CSSplitter::VerticalProfileKey(7)).GetDword("VertSplitPos");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, 45u);
    EXPECT_EQ(Make(CSSplitter::kVertical)->GetSplitPosition(), 45);

    CSSplitter* other = Make(CSSplitter::kVertical, 9);
    Drag(other, QPoint(200, 100), QPoint(399, 100));
    // The centre stops 40 from the right edge, at 360, and the left edge is 5 less: 355.
    EXPECT_EQ(other->GetSplitPosition(), 400 - 40 - 5);
}

TEST_F(SplitterTest, ProfileValuesAreClampedToTheMinimums) {
    settings::Key vertical(settings::Hive::User, CSSplitter::VerticalProfileKey(3));
    // The negative number is stored as a large unsigned one and has to be read back as signed. It
    // then ends at the lower limit, 50 - 5 = 45.
    ASSERT_TRUE(vertical.SetDword("VertSplitPos", static_cast<std::uint32_t>(-400)));
    EXPECT_EQ(Make(CSSplitter::kVertical, 3)->GetSplitPosition(), 45);
    settings::Key horizontal(settings::Hive::User, CSSplitter::HorizontalProfileKey(3));
    ASSERT_TRUE(horizontal.SetDword("HorizSplitPos", 100000));
    // A large value pushes the horizontal bar up, not down, so it stops at the top limit: 50 + 1 =
    // 51.
    EXPECT_EQ(Make(CSSplitter::kHorizontal, 3)->GetSplitPosition(), 51);  // bar at the top minimum 50
}

TEST_F(SplitterTest, EscapeLeavesThePanesWhereTheyWere) {
    auto* focused = new QWidget(window.get());
    focused->setFocusPolicy(Qt::StrongFocus);
    focused->show();
    focused->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), focused);
    CSSplitter* splitter = Make(CSSplitter::kVertical);
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(205, 100));
    QTest::mouseMove(splitter, QPoint(300, 100));
    EXPECT_TRUE(splitter->Tracking());
    QTest::keyClick(splitter, Qt::Key_Escape);
    EXPECT_FALSE(splitter->Tracking());
    // The button is still down after Escape, so its release must not complete the drag that was
    // given up.
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_EQ(splitter->GetSplitPosition(), 200);
    EXPECT_EQ(first->width(), 200);
    // The focus has to be back with the widget that had it before the drag.
    EXPECT_EQ(QApplication::focusWidget(), focused);
}

TEST_F(SplitterTest, DoubleClickCollapsesAndRestoresTheLeftPane) {
    CSSplitter* splitter = Make(CSSplitter::kVertical);
    QTest::mouseDClick(splitter, Qt::LeftButton, {}, QPoint(205, 100));
    EXPECT_EQ(splitter->GetSplitPosition(), 0);
    // The bar itself stays visible at the left edge, so the right pane starts at 10 and the second
    // double click can hit the bar at x = 5.
    EXPECT_EQ(second->geometry().left(), 10);
    QTest::mouseDClick(splitter, Qt::LeftButton, {}, QPoint(5, 100));
    EXPECT_EQ(splitter->GetSplitPosition(), 200);
    EXPECT_EQ(first->width(), 200);
    // A click on the bar without a drag leaves it where it is.
    QTest::mouseClick(splitter, Qt::LeftButton, {}, QPoint(208, 100));
    EXPECT_EQ(splitter->GetSplitPosition(), 200);
}

TEST_F(SplitterTest, HiddenBottomPaneComesBackAtItsHeight) {
    CSSplitter* splitter = Make(CSSplitter::kHorizontal);
    // The bar follows the pointer to 139, so the bottom pane starts at 140 and keeps 200 - 140 =
    // 60.
    Drag(splitter, QPoint(200, 99), QPoint(200, 139));  // bottom pane 60 high
    ASSERT_EQ(second->height(), 60);
    splitter->HideBottomPane();
    EXPECT_FALSE(second->isVisible());
    // With one pane hidden the other takes the whole area, including the strip of the bar.
    EXPECT_EQ(first->geometry(), QRect(0, 0, 400, 200));
    splitter->ShowBottomPane();
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->geometry(), QRect(0, 140, 400, 60));

    splitter->HideTopPane();
    EXPECT_EQ(second->geometry(), QRect(0, 0, 400, 200));
    splitter->ShowTopPane();
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(second->geometry(), QRect(0, 140, 400, 60));
}

TEST_F(SplitterTest, ResizingKeepsTheLeftWidthAndTheBottomHeight) {
    CSSplitter* vertical = Make(CSSplitter::kVertical);
    Drag(vertical, QPoint(200, 100), QPoint(125, 100));
    // 125 less half the bar's width, 5, gives 120.
    ASSERT_EQ(first->width(), 120);
    vertical->resize(480, 150);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 120, 150));
    EXPECT_EQ(second->geometry(), QRect(130, 0, 350, 150));

    CSSplitter* horizontal = Make(CSSplitter::kHorizontal, 8);
    horizontal->resize(400, 300);
    // The bottom pane keeps its 100 pixels, so its top moves to 300 - 100 = 200.
    EXPECT_EQ(second->geometry(), QRect(0, 200, 400, 100));
    horizontal->resize(400, 120);  // the bottom pane would push the top one below its minimum
    // Keeping 100 of 120 would put the bar at 20, so the minimum of the top pane wins.
    EXPECT_EQ(horizontal->GetSplitPosition(), 51);
}

}  // namespace
}  // namespace brisquel::lists
