/*
 * Tests a spin control that steps floating-point numbers held as text in a buddy edit. The plain
 * functions for range, position, formatting, stepping and parsing come first, with tables of
 * expected results. The control tests then set a range and step, write a value with SetPos, and
 * step through StepBy or the arrow buttons. The buddy's text is where the value lives: GetPos
 * reads it back, and the integer position mirrors it.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <cmath>

#include "tests/support/QtApp.h"
#include "designer/controls/CNumSpinCtrl.h"
#include "designer/controls/ControlId.h"
#include "designer/controls/NumSpinRules.h"

namespace brisquel::designer {
namespace {

TEST(NumSpinRules, IntegerRangeIsTheStepCountCappedAt32767) {
    // The distance 0.54 divided by 0.00375 gives 144 steps.
    EXPECT_EQ(NumSpinIntegerRange(-0.27, 0.27, 0.00375), 144);
    EXPECT_EQ(NumSpinIntegerRange(0, 100000, 1), 32767);
    // 99.949 / 0.005 is 19989.8; the unfinished last step is dropped.
    EXPECT_EQ(NumSpinIntegerRange(0.05, 99.999, 0.005), 19989);
    EXPECT_EQ(NumSpinIntegerRange(100, 0, 1), 100);  // the distance counts, not the direction
    // A step of zero has no step count, so the result is empty instead of a division by zero.
    EXPECT_EQ(NumSpinIntegerRange(0, 10, 0), std::nullopt);
}

TEST(NumSpinRules, PositionMirrorsTheValue) {
    struct Case {
        double value, minimum, maximum;
        int range;
        std::optional<int> position;
    };
    // The value's share of the span is scaled to the range and rounded: 0.27 / 0.54 * 144 = 72,
    // while 0.499 and 0.5 of a range of 1 fall on either side of the half. Values outside the
    // limits land on the nearer end. Equal limits leave no span to divide by, so there is no
    // position.
    const Case cases[] = {
        {0.0, -0.27, 0.27, 144, 72}, {-0.27, -0.27, 0.27, 144, 0},       {0.27, -0.27, 0.27, 144, 144},
        {-5.0, -0.27, 0.27, 144, 0}, {5.0, -0.27, 0.27, 144, 144},       {0.499, 0, 1, 1, 0},
        {0.5, 0, 1, 1, 1},           {3.0, 3.0, 3.0, 100, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumSpinPosition(c.value, c.minimum, c.maximum, c.range), c.position) << c.value;
}

TEST(NumSpinRules, TextOfAValue) {
    NumSpinFormat fiveTrimmed;
    fiveTrimmed.decimalPlaces = 5;
    NumSpinFormat none;
    none.decimalPlaces = 0;
    NumSpinFormat automatic;
    NumSpinFormat threeKept;
    threeKept.decimalPlaces = 3;
    threeKept.trimTrailingZeros = false;
    NumSpinFormat custom;
    custom.formatString = "%2.3f mm";

    struct Case {
        double value;
        const NumSpinFormat* format;
        const char* text;
    };
    // Trimming removes zeros after the decimal point and then the point itself: 10.00000 becomes
    // 10, and the zeros of 100 stay. A custom format string is used as it is, so its 2.500 is not
    // trimmed.
    const Case cases[] = {
        {0.27, &fiveTrimmed, "0.27"},       {0.0, &fiveTrimmed, "0"},       {10.0, &fiveTrimmed, "10"},
        {0.00375, &fiveTrimmed, "0.00375"}, {-1.5, &fiveTrimmed, "-1.5"},   {100.0, &none, "100"},
        {0.5, &automatic, "0.5"},           {0.00001, &automatic, "1e-05"}, {100.0, &automatic, "100"},
        {1.5e20, &automatic, "1.5e+20"},  // the exponent's zero is no trailing zero
        {2.5, &threeKept, "2.500"},         {2.5, &custom, "2.500 mm"},
    };
    for (const Case& c : cases) EXPECT_EQ(NumSpinText(c.value, *c.format), c.text) << c.value;
}

TEST(NumSpinRules, ArrowSteps) {
    struct Case {
        double value, step;
        int delta;
        bool reverse, wrap;
        double expected;
    };
    // Reverse flips the sign of the delta before the limits are checked. Wrapping goes exactly to
    // the opposite limit and drops the excess: 99.5 + 1 gives 0, not 0.5.
    const Case cases[] = {
        {99.5, 1, 1, false, false, 100},  // stops at the maximum
        {99.5, 1, 1, false, true, 0},     // wraps to the minimum
        {0.5, 1, -1, false, false, 0},   {0.5, 1, -1, false, true, 100},
        {50, 1, 1, true, false, 49},  // reversed: the up arrow lowers
        {50, 1, -1, true, false, 51},    {0.5, 1, 1, true, false, 0},
        {0.5, 1, 1, true, true, 100},    {99.5, 1, -1, true, true, 0},
        {99.5, 1, -1, true, false, 100},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(NumSpinStep(c.value, c.step, c.delta, 0, 100, c.reverse, c.wrap), c.expected)
            << c.value << " " << c.delta << " reverse " << c.reverse << " wrap " << c.wrap;

    // A rounding error past a limit is no overflow.
    const double justAbove = NumSpinStep(99 + 1e-12, 1, 1, 0, 100, false, true);
    EXPECT_GT(justAbove, 100.0);
    EXPECT_LT(justAbove, 100.0 + 1e-9);
    // Adding and taking away the step may end a hair below -0.27. Treated as an underflow, that
    // would wrap to 0.27 at the other end.
    EXPECT_NEAR(NumSpinStep(-0.27 + 0.00375, 0.00375, -1, -0.27, 0.27, false, true), -0.27, 1e-12);
}

TEST(NumSpinRules, OwnPositionMovesWithinItsRange) {
    EXPECT_EQ(NumSpinPositionAfterStep(5, 1, 10, false), 6);
    EXPECT_EQ(NumSpinPositionAfterStep(10, 1, 10, false), 10);
    // One step past 10 gives 0, so the range counts both of its ends.
    EXPECT_EQ(NumSpinPositionAfterStep(10, 1, 10, true), 0);
    EXPECT_EQ(NumSpinPositionAfterStep(0, -1, 10, true), 10);
}

TEST(NumSpinRules, BuddyTextReadsAsANumber) {
    EXPECT_DOUBLE_EQ(NumSpinReadValue(L"12.5"), 12.5);
    // The leading number is read and the unit after it ignored; text without one reads as zero.
    EXPECT_DOUBLE_EQ(NumSpinReadValue(L"-3.25mm"), -3.25);
    EXPECT_DOUBLE_EQ(NumSpinReadValue(L"abc"), 0.0);
    EXPECT_DOUBLE_EQ(NumSpinReadValue(L""), 0.0);
}

class NumSpinCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        SetControlId(&spin, 1239);
        spin.SetBuddy(&buddy);
    }
    QWidget dialog;
    // Buddy and spin come after their parent, so they are destroyed first and the dialog never
    // tries to delete them.
    QLineEdit buddy{&dialog};
    CNumSpinCtrl spin{&dialog};
};

TEST_F(NumSpinCtrlTest, SetPosWritesTheBuddyAndThePosition) {
    spin.SetRangeAndDelta(-0.27, 0.27, 0.00375);
    // Five places are needed to hold one step: 0.00375 cut to fewer digits would not read back as
    // the same value.
    spin.SetDecimalPlaces(5);
    EXPECT_EQ(spin.IntegerRange(), 144);
    spin.SetPos(0.0);
    EXPECT_EQ(buddy.text(), "0");
    EXPECT_EQ(spin.IntegerPosition(), 72);
    spin.SetPos(0.00375);
    EXPECT_EQ(buddy.text(), "0.00375");
    EXPECT_DOUBLE_EQ(spin.GetPos(), 0.00375);
}

TEST_F(NumSpinCtrlTest, ArrowsStepTheBuddyAndSignalTheValue) {
    spin.SetRangeAndDelta(0, 100, 1);
    spin.SetPos(99.5);
    // The spy is made after SetPos, so the single signal counted below belongs to StepBy.
    QSignalSpy changed(&spin, &CNumSpinCtrl::valueChanged);
    spin.StepBy(1);
    EXPECT_EQ(buddy.text(), "100");
    ASSERT_EQ(changed.size(), 1);
    EXPECT_DOUBLE_EQ(changed[0][0].toDouble(), 100.0);
    // The second argument is the control id set in SetUp.
    EXPECT_EQ(changed[0][1].toInt(), 1239);

    spin.SetWrap(true);
    spin.SetPos(99.5);
    spin.StepBy(1);
    EXPECT_EQ(buddy.text(), "0");

    spin.SetWrap(false);
    spin.SetReverse(true);
    spin.SetPos(50);
    spin.StepBy(1);
    EXPECT_EQ(buddy.text(), "49");
}

TEST_F(NumSpinCtrlTest, TheArrowButtonsStep) {
    spin.SetRangeAndDelta(0, 10, 0.5);
    spin.SetPos(2);
    QToolButton* up = nullptr;
    QToolButton* down = nullptr;
    for (QToolButton* arrow : spin.findChildren<QToolButton*>())
        (arrow->arrowType() == Qt::UpArrow ? up : down) = arrow;
    ASSERT_TRUE(up && down);
    up->click();
    EXPECT_EQ(buddy.text(), "2.5");
    // With a step of 0.5 from 0 to 10 the range is 20, so 2.5 sits at position 5 and, after two
    // steps down, 1.5 at 3.
    EXPECT_EQ(spin.IntegerPosition(), 5);
    down->click();
    down->click();
    EXPECT_EQ(buddy.text(), "1.5");
    EXPECT_EQ(spin.IntegerPosition(), 3);
}

TEST_F(NumSpinCtrlTest, TextThatIsNoNumberReadsAsZero) {
    buddy.setText("n/a");
    EXPECT_DOUBLE_EQ(spin.GetPos(), 0.0);
    // No range was set: the control's defaults take the zero it read up to 1.
    spin.StepBy(1);
    EXPECT_EQ(buddy.text(), "1");

    CNumSpinCtrl lonely;
    EXPECT_DOUBLE_EQ(lonely.GetPos(), 0.0);
    lonely.SetPos(5);  // nothing to write into
    EXPECT_DOUBLE_EQ(lonely.GetPos(), 0.0);
}

}  // namespace
}  // namespace brisquel::designer
