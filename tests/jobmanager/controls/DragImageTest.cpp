#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "jobmanager/controls/CDragDropImage.h"
#include "jobmanager/controls/DragImageBlock.h"
#include "tests/support/QtApp.h"

namespace brisquel::controls {
namespace {

// Two report rows, 20 pixels apart; the drag started at (5, 6).
DragImageBlock TwoRows(std::uint32_t viewType) {
    DragImageBlock block;
    block.viewType = viewType;
    block.rows.push_back({{0, 0, 60, 16}, {0, 0, 16, 16}, 5, 6});
    block.rows.push_back({{0, 20, 40, 36}, {0, 20, 16, 36}, 5, 6});
    return block;
}

bool Inked(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) != 0;
}

TEST(DragImage, MadeOnlyForTheFourViewTypes) {
    test::EnsureQtApp();
    for (std::uint32_t viewType = 0; viewType <= 5; ++viewType) {
        SCOPED_TRACE(viewType);
        QPoint origin;
        const auto image = CDragDropImage::FromBlock(TwoRows(viewType), &origin);
        ASSERT_EQ(image.has_value(), viewType <= 3);
        if (!image) continue;
        EXPECT_EQ(image->RowCount(), 2);
        EXPECT_EQ(origin, QPoint(5, 6));
        // Items go in at the head: the last row comes first.
        EXPECT_EQ(image->Items().front().icon, QRect(0, 20, 16, 16));
    }
}

TEST(DragImage, PixmapOutlinesIconsAndDrawsLabelLinesOutsideTheIconViews) {
    test::EnsureQtApp();
    for (const std::uint32_t viewType : {0u, 1u}) {
        SCOPED_TRACE(viewType);
        QPoint origin;
        const auto image = CDragDropImage::FromBlock(TwoRows(viewType), &origin);
        ASSERT_TRUE(image.has_value());
        QPoint hotSpot;
        const QImage pixels = image->MakePixmap(origin, &hotSpot).toImage();
        EXPECT_EQ(hotSpot, QPoint(5, 6));
        // Icon outlines: the corners are drawn, the inside is not.
        EXPECT_TRUE(Inked(pixels, 0, 0));
        EXPECT_TRUE(Inked(pixels, 15, 35));
        EXPECT_FALSE(Inked(pixels, 8, 8));
        // The label line runs from the icon's right edge at its middle.
        bool line = false;
        for (int x = 17; x < 60 && x < pixels.width(); ++x) line = line || Inked(pixels, x, 8);
        EXPECT_EQ(line, viewType == 1);
    }
    CDragDropImage empty(0, 1);
    EXPECT_TRUE(empty.MakePixmap(QPoint(), nullptr).isNull());
}

}  // namespace
}  // namespace brisquel::controls
