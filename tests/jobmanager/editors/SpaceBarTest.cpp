/*
 * The tests feed the space bar byte counts, play times or plain positions, then check its text,
 * its position on a scale of 0 to 100 by default, and the pixels it draws. Bytes and times are
 * turned into both a text and a position, and the position sets the drawn length and the colour
 * zones. The horizontal tests share a fixture that waits until the bar is on screen.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "jobmanager/editors/CSpaceUsedCtrl.h"
#include "tests/support/QtApp.h"

namespace brisquel::editors {
namespace {

class SpaceBar : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        bar.resize(446, 20);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }
    CSpaceUsedCtrl bar;
};

// The position is the used share of the capacity in percent: 870 Mbytes of about 966.67 is 90,
// while 1 Mbyte is about 0.1 percent and gives 0. The text changes unit at 1024 and at 1048576
// bytes.
TEST_F(SpaceBar, ByteCountsGiveTextAndPosition) {
    struct Case {
        std::int64_t bytes;
        const char* text;
        int position;
    };
    const Case cases[] = {
        {0, "0 bytes used", 0},
        {1023, "1023 bytes used", 0},
        {1024, "1.00 Kbytes used", 0},
        {1048576, "1.00 Mbytes used", 0},
        {912261120, "870.00 Mbytes used", 90},  // the default capacity: where red begins
        {1013623467, "966.67 Mbytes used", 100},
    };
    for (const Case& c : cases) {
        bar.SetUsed(c.bytes);
        EXPECT_EQ(bar.Text().toStdString(), c.text) << c.bytes;
        EXPECT_EQ(bar.GetPos(), c.position) << c.bytes;
    }
    bar.SetUsed(0);
    EXPECT_EQ(bar.DrawnLength(), 0);
}

// No share can be worked out of a zero capacity, so the position stays 0 while the text still
// follows the bytes: 5000 / 1024 is 4.88.
TEST_F(SpaceBar, ZeroCapacityShowsTextWithAnEmptyBar) {
    bar.SetCapacity(0);
    bar.SetUsed(5000);
    EXPECT_EQ(bar.GetPos(), 0);
    EXPECT_EQ(bar.Text().toStdString(), "4.88 Kbytes used");
}

// Minutes are not carried into hours, so 80 minutes reads "80:00", and both parts have at least
// two digits.
TEST_F(SpaceBar, PlayTime) {
    bar.SetTime(80, 0);
    EXPECT_EQ(bar.GetPos(), 72);
    EXPECT_EQ(bar.Text().toStdString(), "80:00");
    bar.SetTime(0, 5);
    EXPECT_EQ(bar.GetPos(), 0);
    EXPECT_EQ(bar.Text().toStdString(), "00:05");
    bar.SetTime(110, 0);
    EXPECT_EQ(bar.GetPos(), 100);
}

TEST_F(SpaceBar, RepaintsOnlyWhenThePixelLengthMoves) {
    bar.resize(50, 20);  // 100 positions over 50 pixels: two positions per pixel
    bar.SetPos(10);
    const int painted = bar.PaintCount();
    // SetPos returns the position it replaces. The paint count is read straight after each call,
    // so a needed repaint has to happen within SetPos; position 12 is exactly 6 pixels.
    EXPECT_EQ(bar.SetPos(11), 10);  // 5.5 pixels: still 5
    EXPECT_EQ(bar.PaintCount(), painted);
    bar.SetPos(12);
    EXPECT_GT(bar.PaintCount(), painted);
    EXPECT_EQ(bar.DrawnLength(), 6);
}

// The setters and steps return the value from before the call: StepIt gives 3 and moves to 8, then
// DeltaPos gives 8 and moves to 6. An empty colour stands for no colour set.
TEST_F(SpaceBar, ProgressBarOperations) {
    EXPECT_EQ(bar.SetStep(5), 1);
    bar.SetPos(3);
    EXPECT_EQ(bar.StepIt(), 3);
    EXPECT_EQ(bar.DeltaPos(-2), 8);
    EXPECT_EQ(bar.GetPos(), 6);
    bar.SetRange(10, 20);
    EXPECT_EQ(bar.GetLower(), 10);
    EXPECT_EQ(bar.GetUpper(), 20);
    EXPECT_FALSE(bar.SetBarColor(QColor(Qt::blue)).has_value());
    EXPECT_EQ(bar.SetBarColor(std::nullopt), QColor(Qt::blue));
}

TEST_F(SpaceBar, ZonesAndDrawnPicture) {
    // Each value is where a zone ends, as a fraction of the bar. At 0.5 the green zone is not yet
    // full, so yellow and red are 0, meaning not drawn.
    const auto zones = CSpaceUsedCtrl::ZonesFor(0.95);
    EXPECT_DOUBLE_EQ(zones.green, 0.67);
    EXPECT_DOUBLE_EQ(zones.yellow, 0.9);
    EXPECT_DOUBLE_EQ(zones.red, 0.95);
    const auto low = CSpaceUsedCtrl::ZonesFor(0.5);
    EXPECT_DOUBLE_EQ(low.green, 0.5);
    EXPECT_DOUBLE_EQ(low.yellow, 0);
    EXPECT_DOUBLE_EQ(low.red, 0);

    bar.resize(100, 20);
    // Text would cover some of the pixels sampled below. At a width of 100, position 95 leaves x =
    // 97 in the background.
    bar.SetShowText(false);
    bar.SetBkColor(QColor(Qt::white));
    bar.SetPos(95);
    const QImage picture = bar.grab().toImage();
    EXPECT_EQ(picture.pixelColor(10, 10), QColor(0, 255, 0));
    EXPECT_EQ(picture.pixelColor(80, 10), QColor(255, 255, 0));
    EXPECT_EQ(picture.pixelColor(92, 10), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(97, 10), QColor(Qt::white));

    // The text is drawn in the background colour over the green part.
    bar.SetShowText(true);
    bar.SetText("XXXXXXXXXXXX");
    bar.SetPos(100);
    const QImage text = bar.grab().toImage();
    bool light = false;  // green has no red: any red in the green zone is the text
    // The scan stops at 67, where yellow begins, since yellow has red in it too.
    for (int x = 0; x < 67; ++x)
        for (int y = 0; y < 20; ++y) light = light || text.pixelColor(x, y).red() > 128;
    EXPECT_TRUE(light);
}

// A vertical bar fills from the bottom: at position 50 of 100 pixels, row 30 is background and row
// 70 is green. Whole rows are checked, so text crossing them would show.
TEST(SpaceBarVertical, ShowsNoText) {
    test::EnsureQtApp();
    CSpaceUsedCtrl bar(nullptr, true);
    bar.resize(20, 100);
    bar.SetBkColor(QColor(Qt::white));
    bar.SetText("XXXXXXXX");
    bar.SetPos(50);
    const QImage picture = bar.grab().toImage();
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(picture.pixelColor(x, 30), QColor(Qt::white));
        EXPECT_EQ(picture.pixelColor(x, 70), QColor(0, 255, 0));
    }
}

}  // namespace
}  // namespace brisquel::editors
