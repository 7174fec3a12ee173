/*
 * Covers two pop-up pickers, a grid of six arrows and a list of five dash lines, first through
 * their key, layout and hit-test functions and then as live controls in a dialog. The fixture
 * gives each picker an id and gathers the notices of both in one log. Tests open the pop-up, send
 * it keys or mouse events, let the event loop run and then compare the log and the picker's
 * selection. The order of the notices is part of what is checked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <vector>

#include "PointerEvents.h"
#include "tests/support/QtApp.h"
#include "designer/controls/CIndexPicker.h"
#include "designer/controls/CIndexPopup.h"
#include "designer/controls/ControlId.h"
#include "designer/controls/IndexPickerRules.h"

namespace brisquel::designer {
namespace {

using test::MoveTo;
using test::PressKey;
using test::ReleaseAt;

TEST(IndexPickerRules, ArrowKeyboardTable) {
    using K = PopupKey;
    // Down and Up move by a row of three, Right and Left by one. Stepping off an end goes to the
    // first or last item and does not keep the column: Down from 4 would be 7 and gives 0, Up from
    // 1 would be -2 and gives 5. With nothing highlighted (-1), Down adds three as usual and lands
    // on 2.
    const struct {
        K key;
        int from, to;
    } cases[] = {
        {K::Down, -1, 2}, {K::Right, -1, 0}, {K::Up, -1, 5},  {K::Left, -1, 5},
        {K::Down, 1, 4},  {K::Down, 4, 0},   {K::Up, 4, 1},   {K::Up, 1, 5},
        {K::Right, 2, 3}, {K::Right, 5, 0},  {K::Left, 3, 2}, {K::Left, 0, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextArrowItem(c.key, c.from), c.to) << static_cast<int>(c.key) << " from " << c.from;
}

TEST(IndexPickerRules, DashKeyboardTable) {
    using K = PopupKey;
    EXPECT_EQ(NextLineItem(K::Down, -1), 0);
    EXPECT_EQ(NextLineItem(K::Down, 2), 3);
    EXPECT_EQ(NextLineItem(K::Down, 4), 0);
    EXPECT_EQ(NextLineItem(K::Up, -1), 4);
    EXPECT_EQ(NextLineItem(K::Up, 0), 4);
    EXPECT_EQ(NextLineItem(K::Up, 3), 2);
    // The list has one column, so sideways keys return no value, which differs from returning an
    // item or -1.
    EXPECT_FALSE(NextLineItem(K::Right, 1).has_value());
    EXPECT_FALSE(NextLineItem(K::Left, 1).has_value());
}

TEST(IndexPickerRules, LayoutAndHitTests) {
    const int m = CIndexPopup::kMargin;
    EXPECT_EQ(ArrowPopupSize(m), QSize(90 + 2 * m, 60 + 2 * m));
    EXPECT_EQ(LinePopupSize(m), QSize(85 + 2 * m, 100 + 2 * m));
    // Item 4 is row 1, column 1 of the three-column grid, hence one 30-pixel cell in from the
    // margin both ways.
    EXPECT_EQ(ArrowItemRect(4, m), QRect(30 + m, 30 + m, 30, 30));
    EXPECT_EQ(LineItemRect(3, m), QRect(m, 60 + m, 85, 20));
    EXPECT_EQ(ArrowItemAt(QPoint(m + 45, m + 45), m), 4);
    EXPECT_EQ(ArrowItemAt(QPoint(m + 5, m + 65), m), -1);  // bottom margin
    EXPECT_EQ(ArrowItemAt(QPoint(m + 91, m + 5), m), -1);  // right margin is no item
    // The list is hit-tested by height alone: 45 / 20 puts the point in row 2, even far to the
    // right of the 85-pixel rows.
    EXPECT_EQ(LineItemAt(QPoint(400, m + 45), m), 2);      // whatever x is
    EXPECT_EQ(LineItemAt(QPoint(10, m + 101), m), -1);
    EXPECT_EQ(ArrowCapStyle(0), 16u);
    EXPECT_EQ(ArrowCapStyle(2), 241u);
    EXPECT_EQ(ArrowCapStyle(3), 242u);
    EXPECT_STREQ(kArrowNames[5], "Oval Arrow");
    EXPECT_STREQ(kLineNames[4], "Dash Dot Dot Line");
}

struct Note {
    int code, value, id;
    // Lets whole logs be compared with one EXPECT_EQ.
    bool operator==(const Note&) const = default;
};
// googletest finds this through the namespace of Note and uses it in failure messages; codes print
// as offsets from kWmUser.
std::ostream& operator<<(std::ostream& out, const Note& n) {
    return out << "{" << n.code - kWmUser << ", " << n.value << ", " << n.id << "}";
}

class IndexPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        dialog.resize(300, 200);
        // The dialog is the parent and deletes both pickers, so the fixture keeps plain pointers.
        arrow = new CArrowPicker(&dialog);
        line = new CLinePicker(&dialog);
        SetControlId(arrow, 1200);
        SetControlId(line, 1201);
        arrow->setGeometry(10, 10, 80, 20);
        line->setGeometry(10, 40, 80, 20);
        dialog.show();
        // The casts give the list a single element type; the id in each notice tells the two
        // pickers apart in the shared log.
        for (CIndexPicker* p : {static_cast<CIndexPicker*>(arrow), static_cast<CIndexPicker*>(line)})
            QObject::connect(p, &CIndexPicker::notify, [this](int code, int value, int id) {
                log.push_back({code, value, id});
            });
    }
    QDialog dialog;
    CArrowPicker* arrow = nullptr;
    CLinePicker* line = nullptr;
    std::vector<Note> log;
};

TEST_F(IndexPickerTest, OpeningMarksTheSelection) {
    arrow->DropDown();
    // The marked item shows the current value, whereas the highlight follows mouse and keys and
    // starts at -1 even when an item is marked.
    EXPECT_EQ(arrow->Popup()->Marked(), 0);
    EXPECT_EQ(arrow->Popup()->Highlighted(), -1);
    EXPECT_EQ(arrow->Popup()->ToolTipAt(ArrowItemRect(3, CIndexPopup::kMargin).center()), "Stealth Arrow");
    arrow->Popup()->EndSelection(false);
    line->DropDown();
    EXPECT_EQ(line->Popup()->Marked(), 0);
    line->Popup()->EndSelection(false);
    QApplication::processEvents();
}

TEST_F(IndexPickerTest, EscapeAfterHoveringRestoresTheInitialStyle) {
    line->SetSelection(2);
    // With tracking on, the picker's own selection follows the highlight while the pop-up is open,
    // which is why it reads 1 after two Down keys (-1 to 0 to 1).
    line->trackSelection = 1;
    line->DropDown();
    CIndexPopup* popup = line->Popup();
    PressKey(popup, Qt::Key_Down);
    PressKey(popup, Qt::Key_Down);
    EXPECT_EQ(line->GetSelection(), 1);
    PressKey(popup, Qt::Key_Right);  // default handling: nothing moves
    PressKey(popup, Qt::Key_Escape);
    QApplication::processEvents();
    // The close-up notice already carries 2, so the initial value has to be restored before that
    // notice goes out, not after the cancel.
    const std::vector<Note> expected{{UWM_LINE_DROPDOWN, 2, 1201},
                                     {UWM_LINE_SELCHANGE, 0, 1201},
                                     {UWM_LINE_SELCHANGE, 1, 1201},
                                     {UWM_LINE_CLOSEUP, 2, 1201},
                                     {UWM_LINE_SELENDCANCEL, 2, 1201}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(line->GetSelection(), 2);
    EXPECT_EQ(line->popupOpen, 0);
}

TEST_F(IndexPickerTest, ReleaseOverTheMarginConfirmsTheLastHighlightedItem) {
    const int m = CIndexPopup::kMargin;
    arrow->SetSelection(1);
    arrow->DropDown();
    CIndexPopup* popup = arrow->Popup();
    MoveTo(popup, ArrowItemRect(2, m).center());
    MoveTo(popup, ArrowItemRect(4, m).center());
    // Leaving the cells for the margin sends no notice and does not clear the highlight, so the
    // release confirms item 4.
    MoveTo(popup, QPoint(m + 5, m + 62));  // bottom margin: the highlight stays
    ReleaseAt(popup, QPoint(m + 5, m + 62));
    QApplication::processEvents();
    const std::vector<Note> expected{{UWM_ARROW_DROPDOWN, 1, 1200},
                                     {UWM_ARROW_SELCHANGE, 2, 1200},
                                     {UWM_ARROW_SELCHANGE, 4, 1200},
                                     {UWM_ARROW_CLOSEUP, 4, 1200},
                                     {UWM_ARROW_SELENDOK, 4, 1200}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(arrow->GetSelection(), 4);

    log.clear();
    arrow->DropDown();
    ReleaseAt(arrow->Popup(), QPoint(1, 1));  // nothing highlighted: the initial value
    QApplication::processEvents();
    EXPECT_EQ(log.back(), (Note{UWM_ARROW_SELENDOK, 4, 1200}));

    log.clear();
    arrow->DropDown();
    MoveTo(arrow->Popup(), ArrowItemRect(0, m).center());
    // Outside the pop-up a release cancels, although item 0 is still highlighted; the notice
    // carries the earlier value 4.
    ReleaseAt(arrow->Popup(), QPoint(-30, 5));
    QApplication::processEvents();
    EXPECT_EQ(log.back(), (Note{UWM_ARROW_SELENDCANCEL, 4, 1200}));

    int value = 0;
    // True copies from the control into the variable, false from the variable into the control;
    // the control is found by its id within the dialog.
    DDX_PickerIndex(&dialog, true, 1200, value);
    EXPECT_EQ(value, 4);
    value = 3;
    DDX_PickerIndex(&dialog, false, 1201, value);
    EXPECT_EQ(line->GetSelection(), 3);
}

TEST_F(IndexPickerTest, ArrowListKeysFromNothingHighlighted) {
    // Each round starts with the selection left by the one before, yet the keys count from no
    // highlight: the second round opens with 2 selected and Right still gives 0, not 3.
    const struct {
        int key, item;
    } cases[] = {{Qt::Key_Down, 2}, {Qt::Key_Right, 0}, {Qt::Key_Up, 5}, {Qt::Key_Left, 5}};
    for (const auto& c : cases) {
        arrow->DropDown();
        PressKey(arrow->Popup(), c.key);
        EXPECT_EQ(arrow->Popup()->Highlighted(), c.item);
        PressKey(arrow->Popup(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(arrow->GetSelection(), c.item);
    }
}

TEST_F(IndexPickerTest, PickerDrawsTheDashWithTheLineKit) {
    line->SetSelection(0);
    const QImage solid = line->grab().toImage();
    const QRect inner = line->InnerRect().adjusted(2, 0, -2, 0);
    // The dash is sampled along the middle row of the inner area, where the line runs.
    const int middle = inner.top() + inner.height() / 2;
    EXPECT_EQ(QColor(solid.pixel(inner.center().x(), middle)), QColor(Qt::black));
    line->SetSelection(2);  // dots: gaps along the middle
    const QImage dots = line->grab().toImage();
    int white = 0;
    // Any pixel that is not black counts as a gap, so the test does not depend on the exact dot
    // spacing.
    for (int x = inner.left() + 2; x < inner.right() - 2; ++x)
        if (QColor(dots.pixel(x, middle)) != QColor(Qt::black)) ++white;
    EXPECT_GT(white, 0);
}

}  // namespace
}  // namespace brisquel::designer
