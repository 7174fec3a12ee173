#include "driver/plugins/ui/BannerLayout.h"

#include <gtest/gtest.h>

#include "tests/support/QtApp.h"

namespace brisquel::driver::ui {
namespace {

TEST(BannerLayout, LinesAndFontsFollowTheBaseUnits) {
    // Base units 8 x 16: font 14 px high, 6 px (bold) and 5 px (plain) per character; the
    // image is 16 x 60 / (2 x 8) = 60 px wide.
    const BannerLayout layout = LayoutBanner(QSize(400, 60), QSize(8, 16),
                                             {QStringLiteral("Tray Empty"), QStringLiteral("one\ntwo")});
    EXPECT_EQ(layout.bitmap, QRect(340, 0, 60, 60));
    EXPECT_EQ(layout.fontHeight, 14);
    EXPECT_EQ(layout.boldCharWidth, 6);
    EXPECT_EQ(layout.normalCharWidth, 5);
    ASSERT_EQ(layout.lines.size(), 3u);
    EXPECT_EQ(layout.lines[0].text, "Tray Empty");
    EXPECT_TRUE(layout.lines[0].bold);
    EXPECT_EQ(layout.lines[0].origin, QPoint(24, 7));
    EXPECT_EQ(layout.lines[1].text, "one");
    EXPECT_FALSE(layout.lines[1].bold);
    EXPECT_EQ(layout.lines[1].origin, QPoint(36, 21));
    EXPECT_EQ(layout.lines[2].text, "two");
    EXPECT_EQ(layout.lines[2].origin, QPoint(36, 35));
}

TEST(BannerLayout, OtherBaseUnitsAndANarrowControl) {
    // 7 x 15: font 13, characters 5 and 4 (truncated); image 15 x 40 / 14 = 42 px, but the
    // control is only 30 wide, so it starts at 0.
    const BannerLayout layout =
        LayoutBanner(QSize(30, 40), QSize(7, 15), {QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(layout.bitmap, QRect(0, 0, 30, 40));
    EXPECT_EQ(layout.fontHeight, 13);
    EXPECT_EQ(layout.boldCharWidth, 5);
    EXPECT_EQ(layout.normalCharWidth, 4);
    EXPECT_EQ(layout.lines[1].origin, QPoint(36, 20));
    EXPECT_TRUE(LayoutBanner(QSize(30, 40), QSize(7, 15), {}).lines.empty());
}

// The headings keep the window's font family and its natural width: bold (and sized to the
// banner) is the only difference, never a squeezed face.
TEST(BannerLayout, LineFontsAreTheWindowsFamilyUnsqueezed) {
    brisquel::test::EnsureQtApp();
    QFont window(QStringLiteral("DejaVu Sans"));
    window.setPointSize(9);
    const BannerLayout layout =
        LayoutBanner(QSize(400, 60), QSize(8, 16), {QStringLiteral("Heading"), QStringLiteral("text")});
    for (const bool bold : {true, false}) {
        SCOPED_TRACE(bold);
        const QFont font = BannerLineFont(window, layout, bold);
        EXPECT_EQ(font.family(), window.family());
        EXPECT_EQ(font.stretch(), QFont::Unstretched);
        EXPECT_EQ(font.pixelSize(), layout.fontHeight);
        EXPECT_EQ(font.bold(), bold);
    }
}

TEST(BannerLayout, TextListsInTheControlText) {
    const QString list = QStringLiteral("TEXT:") + QStringLiteral("first") + QChar(0) +
                         QStringLiteral("second") + QChar(0) + QChar(0) + QStringLiteral("after the end");
    EXPECT_EQ(ParseBannerText(list), QStringList({"first", "second"}));
    EXPECT_TRUE(ParseBannerText(QStringLiteral("TEXT:")).isEmpty());
    EXPECT_TRUE(ParseBannerText(QStringLiteral("15 2")).isEmpty());
}

}  // namespace
}  // namespace brisquel::driver::ui
