/*
 * Checks how controls in a dialog follow an edge, or stretch with it, when the dialog changes
 * size. The first two tests take the arithmetic alone: AnchorChange turns two sizes into a change,
 * and AnchoredRect applies a change to a rectangle by its flags. The fixture tests check the same
 * rules through CControlPos on real widgets: set the parent, add controls with flags, resize the
 * dialog, then call MoveControls.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "tests/support/QtApp.h"
#include "designer/controls/AnchorRules.h"
#include "designer/controls/CControlPos.h"
#include "designer/controls/ControlId.h"

namespace brisquel::designer {
namespace {

// Without free resize the expected values equal max(newSize, initial) - max(lastSize, initial):
// 180 to 260 over an initial 200 gives 260 - 200 = 60.
TEST(AnchorRules, ChangeCountsFromTheInitialSizeWithoutFreeResize) {
    const struct {
        int newSize, lastSize, initial;
        bool free;
        int change;
    } cases[] = {
        {150, 200, 200, false, 0},     // shrinking below the initial size moves nothing
        {180, 150, 200, false, 0},     // growing back below it moves nothing
        {260, 180, 200, false, 60},    // past it counts from it
        {100, 300, 200, false, -100},  // shrinking from above stops at it
        {150, 200, 200, true, -50},    // free resize follows every change
        {260, 180, 200, true, 80},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnchorChange(c.newSize, c.lastSize, c.initial, c.free), c.change)
            << c.newSize << " from " << c.lastSize;
}

// A follow flag shifts the position and a stretch flag adds to the size, here by 5 across and 7
// down.
TEST(AnchorRules, FlagsMoveOrStretchEdges) {
    const QRect r(10, 20, 30, 40);
    const struct {
        int flags;
        QRect result;
    } cases[] = {
        {0, r},
        {kAnchorFollowRight, QRect(15, 20, 30, 40)},
        {kAnchorFollowBottom, QRect(10, 27, 30, 40)},
        {kAnchorFollowRight | kAnchorFollowBottom, QRect(15, 27, 30, 40)},
        {kAnchorStretchRight | kAnchorStretchDown, QRect(10, 20, 35, 47)},
        {kAnchorFollowRight | kAnchorStretchRight, QRect(15, 20, 35, 40)},  // the right edge moves twice
        {kAnchorFollowBottom | kAnchorStretchDown, QRect(10, 27, 30, 47)},
    };
    for (const auto& c : cases) EXPECT_EQ(AnchoredRect(r, c.flags, 5, 7), c.result) << c.flags;
}

class ControlPosTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        dialog.resize(200, 100);
        corner.setGeometry(150, 70, 30, 20);
        body.setGeometry(10, 10, 100, 50);
        SetControlId(&corner, 1179);
        SetControlId(&body, 1183);
        // The parent comes before AddControl, which returns 0 without one, and the ids are set
        // before 1179 is looked up.
        anchors.SetParent(&dialog);
        ASSERT_EQ(anchors.AddControl(1179, kAnchorFollowRight | kAnchorFollowBottom), 1);
        ASSERT_EQ(anchors.AddControl(&body, kAnchorStretchRight | kAnchorStretchDown), 1);
    }
    void ResizeTo(int width, int height) {
        dialog.resize(width, height);
        anchors.MoveControls();
    }

    // Members are destroyed in reverse order, so both child widgets leave the dialog before it
    // goes; a dialog destroyed first would try to delete them.
    QWidget dialog;
    QWidget corner{&dialog};
    QWidget body{&dialog};
    CControlPos anchors;
};

TEST_F(ControlPosTest, ControlsKeepTheirCornerOrGrow) {
    ResizeTo(300, 160);
    EXPECT_EQ(corner.geometry(), QRect(250, 130, 30, 20));  // 20 from the right, 10 from the bottom
    EXPECT_EQ(body.geometry(), QRect(10, 10, 200, 110));
}

// Sizes under 200 x 100 count as 200 x 100, so the steps to 150 and 190 change nothing and 230
// gives just 30: the corner goes from 150 to 180.
TEST_F(ControlPosTest, BelowTheInitialSizeNothingMoves) {
    ResizeTo(150, 80);
    EXPECT_EQ(corner.geometry(), QRect(150, 70, 30, 20));
    ResizeTo(190, 95);
    EXPECT_EQ(corner.geometry(), QRect(150, 70, 30, 20));
    ResizeTo(230, 100);
    EXPECT_EQ(corner.geometry(), QRect(180, 70, 30, 20));
    EXPECT_EQ(body.geometry(), QRect(10, 10, 130, 50));
}

TEST_F(ControlPosTest, FreeResizeFollowsEveryChange) {
    anchors.SetFreeResize(true);
    ResizeTo(150, 80);
    EXPECT_EQ(corner.geometry(), QRect(100, 50, 30, 20));
}

TEST_F(ControlPosTest, UnknownIdsAndMissingParentsAddNothing) {
    EXPECT_EQ(anchors.AddControl(4242, kAnchorFollowRight), 0);
    EXPECT_EQ(anchors.AddControl(nullptr, kAnchorFollowRight), 0);
    EXPECT_EQ(anchors.Count(), 2u);

    CControlPos orphan;
    EXPECT_EQ(orphan.AddControl(&corner, kAnchorFollowRight), 0);
    EXPECT_EQ(orphan.AddControl(1179, kAnchorFollowRight), 0);
    orphan.MoveControls();  // nothing to do without a parent
}

TEST_F(ControlPosTest, DestroyedControlsAreSkipped) {
    auto* transient = new QWidget(&dialog);  // deleted below, as a dialog drops a control
    transient->setGeometry(0, 0, 10, 10);
    anchors.AddControl(transient, kAnchorFollowRight);
    // Qt takes the widget out of the dialog's children here, but the test never removes it from
    // anchors; MoveControls must pass over it and still move the corner.
    delete transient;
    ResizeTo(300, 100);
    EXPECT_EQ(corner.geometry().left(), 250);

    anchors.RemoveAllControls();
    ResizeTo(400, 100);
    EXPECT_EQ(corner.geometry().left(), 250);
}

}  // namespace
}  // namespace brisquel::designer
