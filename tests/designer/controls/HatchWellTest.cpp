/*
 * Pins the names in the hatch table and then drives a real CHatchWellWnd with synthetic mouse
 * events. The fixture shows a well whose selection is 5 and records each notify signal as a code
 * and hatch pair, so a test can compare the exact sequence that its moves and releases cause.
 * Geometry is checked by sending cell centres back through CellAt, and painting by counting
 * colours in a grabbed image.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "PointerEvents.h"
#include "tests/support/QtApp.h"
#include "designer/controls/CHatchWellWnd.h"
#include "designer/controls/HatchNames.h"
#include "designer/controls/PickerMessages.h"

namespace brisquel::designer {
namespace {

TEST(HatchNames, TableAsShown) {
    EXPECT_STREQ(kHatchNames[0], "Horizontal");
    EXPECT_STREQ(kHatchNames[37], "CruvedWaves");
    // Names repeat in the table, so a name alone does not identify a hatch; the index does.
    EXPECT_STREQ(kHatchNames[24], kHatchNames[28]);
    EXPECT_STREQ(kHatchNames[25], kHatchNames[29]);
    EXPECT_STREQ(kHatchNames[44], kHatchNames[51]);
    EXPECT_STREQ(kHatchNames[52], "DiagonalCheckers");
    EXPECT_STREQ(kHatchNames[53], "No");
}

class HatchWellTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureQtApp();
        well.move(7, 9);
        well.selection = 5;
        well.LayOut();
        well.show();
        // Connected last, so a signal sent during set-up would not reach the log.
        QObject::connect(&well, &CHatchWellWnd::notify, [this](int code, int hatch) {
            log.push_back({code, hatch});
        });
    }
    CHatchWellWnd well;
    std::vector<std::pair<int, int>> log;
};

TEST_F(HatchWellTest, LayoutDefaultsAndCells) {
    EXPECT_EQ(well.pos(), QPoint(7, 9));
    // Nine columns by six rows give 54 places, one more than the hatches 0 to 52.
    EXPECT_EQ(well.size(), QSize(9 * 30 + 2 * well.margin, 6 * 30 + 2 * well.margin));
    EXPECT_EQ(well.foreground, 0xFF0000FFu);
    EXPECT_EQ(well.background, 0xFF00FF00u);
    EXPECT_EQ(well.CellAt(well.CellRect(45).center()), 45);
    EXPECT_EQ(well.CellAt(well.CellRect(52).center()), 52);
    EXPECT_EQ(well.CellRect(45).top(), well.CellRect(52).top());
    EXPECT_EQ(well.CellAt(well.CellRect(53).center()), -1);  // ninth place of the last row
}

TEST_F(HatchWellTest, FirstHoverSelectsAndAClickConfirms) {
    test::MoveTo(&well, well.CellRect(12).center());
    // Hovering alone already replaces the 5 from SetUp; the release later adds the chosen notice.
    EXPECT_EQ(well.selection, 12);
    EXPECT_EQ(well.Highlighted(), 12);
    test::MoveTo(&well, well.CellRect(12).center() + QPoint(3, 3));  // same cell: nothing
    test::MoveTo(&well, well.CellRect(20).center());
    test::ReleaseAt(&well, well.CellRect(20).center());
    const std::vector<std::pair<int, int>> expected{
        {UWM_HATCH_HIGHLIGHT, 12}, {UWM_HATCH_HIGHLIGHT, 20}, {UWM_HATCH_CHOSEN, 20}};
    EXPECT_EQ(log, expected);
}

TEST_F(HatchWellTest, TheEmptyPlaceNeitherHighlightsNorConfirms) {
    const QPoint empty = well.CellRect(53).center();
    test::MoveTo(&well, empty);
    test::ReleaseAt(&well, empty);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(well.selection, 5);
    EXPECT_EQ(well.Highlighted(), -1);
}

TEST_F(HatchWellTest, CellsPaintTheirHatchInTheWellColours) {
    const QImage image = well.grab().toImage();
    // Inset by one pixel more than the margin, so the sampled column stays clear of the cell's
    // edge.
    const QRect inner =
        well.CellRect(0).adjusted(well.margin + 1, well.margin + 1, -(well.margin + 1), -(well.margin + 1));
    int blue = 0, green = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        const QColor c(image.pixel(inner.center().x(), y));
        blue += c == QColor(0, 0, 255);
        green += c == QColor(0, 255, 0);
    }
    EXPECT_GT(blue, 0);
    EXPECT_GT(green, blue);  // horizontal lines: one row in eight
}

}  // namespace
}  // namespace brisquel::designer
