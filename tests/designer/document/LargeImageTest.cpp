#include "designer/document/LargeImage.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>

namespace brisquel::designer {
namespace {

bool AllZero(const QImage& image) {
    const uchar* bits = image.constBits();
    return std::all_of(bits, bits + image.sizeInBytes(), [](uchar b) { return b == 0; });
}

// Small images come from the heap, large ones are mapped: either way they are zeroed, laid out
// row for row as Qt lays out its own, and paint like one.
TEST(LargeImage, StartsZeroedLaidOutAsQtsOwnAndPaintsTheSame) {
    struct Case {
        int width, height;
        QImage::Format format;
    };
    for (const Case c :
         {Case{3, 5, QImage::Format_RGB888}, Case{2833, 1500, QImage::Format_RGB888},
          Case{1417, 1417, QImage::Format_ARGB32}, Case{2000, 1200, QImage::Format_ARGB32_Premultiplied}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        QImage image = NewZeroedImage(c.width, c.height, c.format);
        ASSERT_FALSE(image.isNull());
        QImage own(c.width, c.height, c.format);
        EXPECT_EQ(image.format(), c.format);
        EXPECT_EQ(image.size(), own.size());
        EXPECT_EQ(image.bytesPerLine(), own.bytesPerLine());
        EXPECT_TRUE(AllZero(image));

        own.fill(0);
        for (QImage* target : {&image, &own}) {
            QPainter painter(target);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(200, 40, 90, 180));
            painter.drawEllipse(QRectF(1, 1, c.width - 2, c.height - 2));
        }
        EXPECT_EQ(image, own);
        // A copy that is changed leaves the image as it was.
        QImage copy = image;
        copy.fill(Qt::white);
        EXPECT_EQ(image, own);
    }
}

TEST(LargeImage, NoSizeIsANullImage) {
    EXPECT_TRUE(NewZeroedImage(0, 10, QImage::Format_RGB888).isNull());
    EXPECT_TRUE(NewZeroedImage(10, -1, QImage::Format_ARGB32).isNull());
    EXPECT_TRUE(NewZeroedImage(10, 10, QImage::Format_Invalid).isNull());
}

}  // namespace
}  // namespace brisquel::designer
