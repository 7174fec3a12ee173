/*
 * Checks the progress bar on two levels. The first tests call the plain geometry functions with
 * sizes and fractions and compare numbers; the later ones build a TProgress, set its position or
 * text and read single pixels or colour counts from a grabbed image. The bars of the drawing tests
 * come from one fixture helper, which gives them a palette of pure colours so that fill, outline
 * and both text colours can be told apart. The last test shows a bar on screen, counts its paint
 * events and then reads the trace file back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <fstream>
#include <memory>
#include <sstream>

#include "ProbeHelpers.h"
#include "tests/support/QtApp.h"
#include "common/TraceWriter.h"
#include "jobmanager/lists/TProgress.h"
#include "tests/support/TempRoot.h"

namespace brisquel::lists {
namespace {

using test::CountColour;
using test::CountDominant;
using test::kGreenChannel;
using test::kRedChannel;
using test::Pixel;

// Blue, white and black are what the bar is expected to draw by itself. The green and red further
// down are handed to it through the palette, for text over and beside the fill.
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kOverFill(0, 255, 0);
const QColor kBeside(255, 0, 0);

TEST(ProgressGeometry, FractionClampsAndSurvivesEmptyRanges) {
    const struct {
        int position, minimum, maximum;
        double fraction;
    } cases[] = {
        {50, 0, 100, 0.5}, {0, 0, 100, 0.0}, {150, 0, 100, 1.0}, {-5, 0, 100, 0.0},
        {5, 0, 0, 0.0},    {5, 10, 5, 0.0},  {15, 10, 20, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ProgressFraction(c.position, c.minimum, c.maximum), c.fraction)
            << c.position << " " << c.minimum << " " << c.maximum;
}

// Each axis is worked out by itself: 3, or half the side in whole pixels when that is less. A
// height of 6 still gives 3, a height of 5 gives 5 / 2 = 2, and the width keeps its own 3.
TEST(ProgressGeometry, CornersAreThreeOrHalfASmallSide) {
    EXPECT_EQ(TroughRadii(200, 20), QSize(3, 3));
    EXPECT_EQ(TroughRadii(200, 6), QSize(3, 3));
    EXPECT_EQ(TroughRadii(200, 5), QSize(3, 2));
    EXPECT_EQ(TroughRadii(4, 200), QSize(2, 3));
}

TEST(ProgressGeometry, BlocksAndSmoothBars) {
    // The two flags are smooth and vertical. A smooth bar is one rectangle: 200 x 0.5 = 100
    // pixels.
    EXPECT_EQ(ProgressBlocks(200, 20, 0.5, true, false), (std::vector<QRect>{QRect(0, 0, 100, 20)}));
    // 18 x 0.05 + 0.9 = 1.8 is cut to one block. At fraction 0 the sum is 0.9, so no block is
    // drawn.
    EXPECT_EQ(ProgressBlocks(198, 20, 0.05, false, false), (std::vector<QRect>{QRect(0, 0, 10, 20)}));
    // trunc(18 x 0.5 + 0.9) = 9 blocks of 10 pixels, 2 apart.
    const std::vector<QRect> half = ProgressBlocks(198, 20, 0.5, false, false);
    ASSERT_EQ(half.size(), 9u);
    // Blocks start every 12 pixels, so the ninth one starts at 8 x 12 = 96.
    EXPECT_EQ(half.back(), QRect(96, 0, 10, 20));
    EXPECT_TRUE(ProgressBlocks(198, 20, 0.0, false, false).empty());
    // Vertical bars grow upward.
    EXPECT_EQ(ProgressBlocks(20, 200, 0.25, true, true), (std::vector<QRect>{QRect(0, 150, 20, 50)}));
    // The first block of a vertical bar sits at the bottom: 198 - 10 = 188.
    EXPECT_EQ(ProgressBlocks(20, 198, 0.05, false, true), (std::vector<QRect>{QRect(0, 188, 20, 10)}));
    // Too small for a block.
    EXPECT_TRUE(ProgressBlocks(30, 20, 1.0, false, false).empty());
}

class ProgressTest : public ::testing::Test {
protected:
    // Widgets can't be built before the application object exists.
    void SetUp() override { test::EnsureQtApp(); }

    // Returns an unshown bar that the caller owns; grab() renders it without a window on screen.
    // The grey Window colour differs from fill, trough and outline, so it shows where the bar
    // leaves its background uncovered.
    std::unique_ptr<TProgress> Make(int width, int height, bool smooth) {
        auto bar = std::make_unique<TProgress>();
        QPalette palette = bar->palette();
        palette.setColor(QPalette::HighlightedText, kOverFill);
        palette.setColor(QPalette::WindowText, kBeside);
        palette.setColor(QPalette::Window, QColor(100, 100, 100));
        bar->setPalette(palette);
        bar->SetSmooth(smooth);
        bar->resize(width, height);
        return bar;
    }
};

TEST_F(ProgressTest, HalfOfASmoothBarIsFilledToTheMiddle) {
    auto bar = Make(200, 20, true);
    bar->SetPos(50);
    const QImage image = bar->grab().toImage();
    // Half of 200 pixels fills x = 0 to 99, so 99 is the last blue pixel and 100 the first white
    // one. Row 10 is halfway down, clear of the outline.
    EXPECT_EQ(Pixel(image, 5, 10), kBlue);
    EXPECT_EQ(Pixel(image, 99, 10), kBlue);
    EXPECT_EQ(Pixel(image, 100, 10), kWhite);
    EXPECT_EQ(Pixel(image, 100, 0), kBlack);  // the trough's outline
}

TEST_F(ProgressTest, FivePercentOfABlockBarIsOneTenPixelBlock) {
    auto bar = Make(198, 20, false);
    bar->SetPos(5);
    const QImage image = bar->grab().toImage();
    EXPECT_EQ(Pixel(image, 9, 10), kBlue);
    EXPECT_EQ(Pixel(image, 10, 10), kWhite);
    EXPECT_EQ(Pixel(image, 2, 10), kBlue);  // the fill starts two in from the outline
    EXPECT_NE(Pixel(image, 1, 10), kBlue);
    // Everything right of the first block is searched, since a second block would start at x = 12,
    // beyond the single pixel checked above.
    EXPECT_EQ(CountColour(image, QRect(10, 0, 188, 20), kBlue), 0);
}

TEST_F(ProgressTest, LowBarHasCornersOfHalfItsHeight) {
    auto bar = Make(100, 6, true);
    const QImage image = bar->grab().toImage();
    EXPECT_EQ(Pixel(image, 0, 0), QColor(100, 100, 100));  // outside the rounded corner
    EXPECT_EQ(Pixel(image, 50, 0), kBlack);
    EXPECT_EQ(Pixel(image, 50, 2), kWhite);
}

// The fill ends at x = 100, so the text has to reach both sides of it for the counts to mean
// anything; hence the long string. Blue, white, black and grey have no dominant red or green, so
// the counts see text pixels alone.
TEST_F(ProgressTest, TextTakesTheFillColourOnlyOverTheFill) {
    auto bar = Make(200, 20, true);
    bar->SetText("MMMMMMMMMMMM");
    QImage image = bar->grab().toImage();
    EXPECT_GT(CountDominant(image, image.rect(), kRedChannel), 0);
    EXPECT_EQ(CountDominant(image, image.rect(), kGreenChannel), 0);

    bar->SetPos(50);
    image = bar->grab().toImage();
    EXPECT_GT(CountDominant(image, QRect(0, 0, 100, 20), kGreenChannel), 0);
    EXPECT_EQ(CountDominant(image, QRect(100, 0, 100, 20), kGreenChannel), 0);
    EXPECT_GT(CountDominant(image, QRect(100, 0, 100, 20), kRedChannel), 0);
    EXPECT_EQ(CountDominant(image, QRect(0, 0, 100, 20), kRedChannel), 0);
}

TEST_F(ProgressTest, EmptyRangeDrawsAnEmptyBarAndPositionsAreClamped) {
    auto bar = Make(200, 20, true);
    bar->SetPos(150);
    EXPECT_EQ(bar->value(), 100);
    bar->SetPos(-3);
    EXPECT_EQ(bar->value(), 0);
    // With an empty range the fraction is 0 whatever position is set, so no blue may appear.
    bar->setRange(0, 0);
    bar->SetPos(7);
    EXPECT_EQ(CountColour(bar->grab().toImage(), QRect(0, 0, 200, 20), kBlue), 0);
}

// Counts the paint events that reach the watched widget. It returns false so that they go on to
// the widget; otherwise the bar would never paint and its OnPaint line would be missing from the
// trace.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST_F(ProgressTest, SameTextRepaintsAndEveryOperationIsTraced) {
    test::TempRoot root;
    { std::ofstream(root / "guidebug.txt"); }
    TraceWriter trace;
    ASSERT_TRUE(trace.Open(root.path(), "guidebug.txt"));
    {
        // The bar lives in an inner scope because its destructor writes to the trace too: it has
        // to run before the trace is closed and while the writer still exists.
        TProgress bar(nullptr, &trace);
        bar.resize(200, 20);
        PaintCounter counter;
        bar.installEventFilter(&counter);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        bar.SetText("4x");
        // A repaint arrives later through the event loop, which this macro keeps running until the
        // count changes or its time is up. Once the first paint has been seen, the count is noted
        // and the same text is set again.
        QTRY_VERIFY(counter.paints > 0);
        const int before = counter.paints;
        bar.SetText("4x");
        QTRY_VERIFY(counter.paints > before);
        EXPECT_EQ(bar.GetText(), "4x");
        bar.SetPos(3);
        // The counter is declared after the bar and therefore destroyed before it, so the filter
        // is taken off while both exist.
        bar.removeEventFilter(&counter);
    }
    trace.Close();
    std::ifstream in(root / "guidebug.txt");
    std::stringstream text;
    text << in.rdbuf();
    // The colon and the line end enclose the name, so a longer name that merely contains it
    // doesn't match. What stands before the colon is left open.
    for (const char* line : {"TProgress::TProgress", "TProgress::SetText", "TProgress::GetText",
                             "TProgress::SetPos", "TProgress::OnPaint", "TProgress::~TProgress"})
        EXPECT_NE(text.str().find(std::string(":") + line + "\r\n"), std::string::npos) << line;
}

}  // namespace
}  // namespace brisquel::lists
