/*
 * Tests a group that shows at most one of several panels in a window, at the spot a placeholder
 * widget marks. The fixture adds three panels of different widths, and the tests then drive the
 * group by index, with -1 standing for no panel. Positions are worked out from the placeholder
 * when a panel is shown or on Reposition, so the tests move the placeholder and check when the
 * panels follow.
 */
#include "designer/editor/app/CSubFormGroup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include "tests/support/QtApp.h"

namespace brisquel::designer {
namespace {

struct Panel : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class SubFormGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        window_.resize(600, 400);
        placeholder_ = new QWidget(&window_);
        placeholder_->setGeometry(400, 10, 190, 300);
        // Against the placeholder's 190 pixels these widths are 40 narrower, 1 wider and 40 wider,
        // which gives a positive, a truncated and a negative offset.
        for (const int width : {150, 191, 230}) {
            auto* panel = new Panel;
            panel->resize(width, 100);
            panels_.push_back(panel);
            ASSERT_TRUE(group_.Add(130 + width, &window_, placeholder_, panel));
        }
        // A refused null panel takes no index, so 0 to 2 stay the valid ones.
        EXPECT_FALSE(group_.Add(1, &window_, placeholder_, nullptr));
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    QWidget window_;
    QWidget* placeholder_ = nullptr;
    std::vector<Panel*> panels_;
    CSubFormGroup group_;
};

TEST_F(SubFormGroupTest, ShowAnswers) {
    EXPECT_EQ(group_.GetCurrent(), -1);
    EXPECT_FALSE(group_.Show(3));  // past the last
    EXPECT_TRUE(group_.Show(1));
    EXPECT_TRUE(panels_[1]->isVisible());
    EXPECT_GT(panels_[1]->paints, 0);  // drawn at once
    QTest::qWait(50);                  // the updates that showing queued
    // Counted only after the queued paints have run; otherwise they would look like repaints by
    // the repeated Show below.
    const int paints = panels_[1]->paints;
    EXPECT_FALSE(group_.Show(1));
    QTest::qWait(50);
    EXPECT_EQ(panels_[1]->paints, paints);
    EXPECT_TRUE(group_.Show(0));
    EXPECT_FALSE(panels_[1]->isVisible());
    EXPECT_TRUE(group_.Show(-1));
    EXPECT_FALSE(panels_[0]->isVisible());
    EXPECT_EQ(group_.GetCurrent(), -1);
    // Asking for none twice still answers true, unlike asking twice for the same panel.
    EXPECT_TRUE(group_.Show(-1));
}

TEST_F(SubFormGroupTest, PanelsSitCentredAtThePlaceholdersTop) {
    group_.Show(0);
    // (190 - 150) / 2 = 20; (190 - 191) / 2 truncates to 0; (190 - 230) / 2 = -20.
    EXPECT_EQ(panels_[0]->pos(), QPoint(420, 10));
    EXPECT_EQ(panels_[1]->pos(), QPoint(400, 10));
    EXPECT_EQ(panels_[2]->pos(), QPoint(380, 10));
}

TEST_F(SubFormGroupTest, MovedPlaceholderMovesPanelsOnRepositionOrNextShow) {
    group_.Show(0);
    placeholder_->move(600, 10);
    group_.Reposition();
    EXPECT_EQ(panels_[0]->pos(), QPoint(620, 10));
    EXPECT_EQ(panels_[2]->pos(), QPoint(580, 10));  // hidden panels move too

    // A group showing none is left alone by the window; its next Show places it.
    group_.Show(-1);
    placeholder_->move(700, 10);
    EXPECT_EQ(panels_[1]->pos(), QPoint(600, 10));
    group_.Show(1);
    EXPECT_EQ(panels_[1]->pos(), QPoint(700, 10));
}

}  // namespace
}  // namespace brisquel::designer
