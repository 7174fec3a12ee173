/*
 * Tests a button that changes a number while it is held down, with steps that grow at each repeat.
 * Time is replaced by a fake timer that the test fires by hand, so no test waits for a real
 * interval. A press makes the first step and starts the timer, each tick makes the next step, and
 * the release stops it. Signals carry the control id and the new value, and the last test feeds
 * them to an edit.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "tests/support/QtApp.h"
#include "designer/controls/CSeekButton.h"
#include "designer/controls/CSeekEdit.h"
#include "designer/controls/ControlId.h"
#include "designer/controls/SeekRules.h"

namespace brisquel::designer {
namespace {

// A repeat timer that the test ticks; it remembers how it was last started.
class FakeRepeatTimer : public RepeatTimer {
public:
    void Start(int intervalMs) override {
        running = true;
        // The intervals are kept in order, which shows the initial delay apart from the repeat
        // interval.
        intervals.push_back(intervalMs);
    }
    void Stop() override { running = false; }
    void Fire() {
        // A stopped timer does not tick, so a late Fire after the release proves that the button
        // called Stop.
        if (running) Tick();
    }

    bool running = false;
    std::vector<int> intervals;
};

TEST(SeekRules, StepsAndClamps) {
    EXPECT_EQ(SeekStep(0, 1, false, -1000, 1000), 1);
    EXPECT_EQ(SeekStep(0, 1, true, -1000, 1000), -1);
    EXPECT_EQ(SeekStep(999, 5, false, -1000, 1000), 1000);
    EXPECT_EQ(SeekStep(-998, 5, true, -1000, 1000), -1000);
    EXPECT_EQ(SeekStep(0, 2147483647, false, -1000, 1000), 1000);  // no overflow on a long hold
    // -1000 less 2147483647 is below the smallest 32-bit int, so the limit must be applied without
    // first forming that sum in an int.
    EXPECT_EQ(SeekStep(-1000, 2147483647, true, -1000, 1000), -1000);
}

class SeekButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        SetControlId(&button, 1027);
        button.resize(40, 40);
        auto owned = std::make_unique<FakeRepeatTimer>();
        // Taken before the move, which leaves owned empty. The button owns the timer from then on,
        // and this pointer just observes it.
        timer = owned.get();
        button.SetRepeatTimer(std::move(owned));
    }

    void Press() { QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20)); }
    void Release() { QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20)); }
    static std::vector<int> Values(const QSignalSpy& spy) {
        std::vector<int> values;
        for (const auto& args : spy) {
            // Every signal read through here is also checked for the button's id.
            EXPECT_EQ(args[0].toInt(), 1027);
            values.push_back(args[1].toInt());
        }
        return values;
    }

    CSeekButton button;
    FakeRepeatTimer* timer = nullptr;
};

TEST_F(SeekButtonTest, AClickStepsOnceWithOneSignal) {
    button.SetTarget(0, false, 1, -1000, 1000, 500, 10);
    QSignalSpy changes(&button, &CSeekButton::seekChanged);
    Press();
    Release();
    // One value for press and release together: the step is not made a second time when the button
    // comes up.
    EXPECT_EQ(Values(changes), std::vector<int>{1});
    EXPECT_EQ(button.Value(), 1);
    EXPECT_FALSE(timer->running);
}

TEST_F(SeekButtonTest, HoldingRepeatsWithGrowingSteps) {
    button.SetTarget(0, false, 1, -1000, 1000, 500, 10);
    QSignalSpy changes(&button, &CSeekButton::seekChanged);
    Press();
    EXPECT_EQ(timer->intervals, std::vector<int>{500});
    for (int i = 0; i < 4; ++i) timer->Fire();
    // The press steps by 1 and the ticks by 1, 2, 3 and 4, hence 1, 2, 4, 7, 11.
    EXPECT_EQ(Values(changes), (std::vector<int>{1, 2, 4, 7, 11}));
    // The press starts the timer with the delay of 500; each tick starts it again with 10.
    EXPECT_EQ(timer->intervals, (std::vector<int>{500, 10, 10, 10, 10}));
    Release();
    EXPECT_FALSE(timer->running);
    timer->Fire();
    EXPECT_EQ(changes.size(), 5);
}

TEST_F(SeekButtonTest, NegatedButtonStaysAtTheLimitAndKeepsSignalling) {
    button.SetTarget(-995, true, 1, -1000, 1000, 500, 10);
    QSignalSpy changes(&button, &CSeekButton::seekChanged);
    Press();
    for (int i = 0; i < 5; ++i) timer->Fire();
    // The steps are 1, 1, 2, 3, 4, 5 downwards. The fourth would reach -1002 and stops at -1000;
    // later ticks signal the unchanged limit again.
    EXPECT_EQ(Values(changes), (std::vector<int>{-996, -997, -999, -1000, -1000, -1000}));
    Release();
}

TEST_F(SeekButtonTest, WithoutATargetClicksChangeNothing) {
    QSignalSpy changes(&button, &CSeekButton::seekChanged);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    Press();
    Release();
    EXPECT_EQ(changes.size(), 0);
    EXPECT_FALSE(timer->running);
    EXPECT_EQ(clicked.size(), 1);  // still a push button
}

TEST_F(SeekButtonTest, TheEditShowsTheValue) {
    CSeekEdit edit;
    // Both arguments of the signal reach the edit, which shows the value and not the id.
    QObject::connect(&button, &CSeekButton::seekChanged, &edit, &CSeekEdit::OnSeekChange);
    button.SetTarget(-24, true, 1, -1000, 1000, 500, 10);
    Press();
    Release();
    EXPECT_EQ(edit.text(), "-25");
    EXPECT_EQ(edit.Value(), -25);
}

}  // namespace
}  // namespace brisquel::designer
