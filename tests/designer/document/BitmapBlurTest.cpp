#include "designer/document/BitmapBlur.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <vector>

namespace brisquel::designer {
namespace {

// Pictures compare pixel by pixel, so a failure names the first pixel that differs.
::testing::AssertionResult SamePixels(const QImage& a, const QImage& b, int tolerance = 0) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
    const auto near = [tolerance](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= tolerance && std::abs(qGreen(p) - qGreen(q)) <= tolerance &&
               std::abs(qBlue(p) - qBlue(q)) <= tolerance && std::abs(qAlpha(p) - qAlpha(q)) <= tolerance;
    };
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!near(a.pixel(x, y), b.pixel(x, y)))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << std::hex
                                                     << a.pixel(x, y) << " != " << b.pixel(x, y);
    return ::testing::AssertionSuccess();
}

struct KernelCase {
    int setting;
    std::size_t size;
    std::int64_t centre;                // 0: not checked
    std::int64_t sum;                   // 0: not checked
    std::vector<std::int64_t> weights;  // empty: not checked
};

TEST(BitmapBlur, KernelsOfTheBlurSettings) {
    const KernelCase cases[] = {
        {0, 1, 1, 1, {1}},
        {3, 1, 0, 0, {}},
        {4, 3, 0, 0, {}},
        {15, 3, 0, 0, {}},
        {16, 5, 2981, 0, {1, 403, 2981, 403, 1}},
        {32, 7, 90, 226, {1, 12, 55, 90, 55, 12, 1}},
        {64, 11, 23, 113, {}},
        {255, 41, 23, 463, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        CBitmapBlur blur;
        ASSERT_TRUE(blur.MakeKernel(static_cast<float>(c.setting) / 32.0f));
        const auto& k = blur.Kernel();
        ASSERT_EQ(k.size(), c.size);
        EXPECT_EQ(blur.KernelSum(), std::accumulate(k.begin(), k.end(), std::int64_t{0}));
        if (c.centre != 0) {
            EXPECT_EQ(k[k.size() / 2], c.centre);
        }
        if (c.sum != 0) {
            EXPECT_EQ(blur.KernelSum(), c.sum);
        }
        if (!c.weights.empty()) {
            EXPECT_EQ(k, c.weights);
        }
        EXPECT_EQ(k.front(), k.back());
    }
}

TEST(BitmapBlur, RefusesKernelsWiderThanTheLimitAndRoundsHalfUp) {
    CBitmapBlur blur;
    EXPECT_TRUE(blur.MakeKernel(50.0f));  // 251 weights, the most there can be
    EXPECT_EQ(blur.Kernel().size(), 251u);
    EXPECT_FALSE(blur.MakeKernel(50.2f));
    EXPECT_TRUE(blur.Kernel().empty());
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(0xFF102030);
    EXPECT_TRUE(blur.Blur(image, 50.2f).isNull());
    EXPECT_EQ(CBitmapBlur::RoundHalfUp(2.5f), 3);
    EXPECT_EQ(CBitmapBlur::RoundHalfUp(-2.5f), -2);
    EXPECT_EQ(CBitmapBlur::RoundHalfUp(2.49f), 2);
}

TEST(BitmapBlur, MatchesAHandComputedConvolution) {
    // One blue value of 226 (the kernel sum at setting 32) in a transparent 15 x 15 picture
    // and one in its corner: the rows give the weights, the columns weight those again.
    QImage image(15, 15, QImage::Format_ARGB32);
    image.fill(0);
    image.setPixel(7, 7, 226);
    image.setPixel(0, 0, 226);
    CBitmapBlur blur;
    const QImage out = blur.Blur(image, 1.0f, nullptr, 1, true);
    ASSERT_EQ(out.size(), image.size());
    const auto blue = [&](int x, int y) { return qBlue(out.pixel(x, y)); };
    EXPECT_EQ(blue(7, 7), 8100 / 226);     // 90 x 90 / 226 = 35
    EXPECT_EQ(blue(8, 7), 55 * 90 / 226);  // 21
    EXPECT_EQ(blue(6, 8), 55 * 55 / 226);  // 13
    EXPECT_EQ(blue(7, 9), 12 * 90 / 226);  // 4
    EXPECT_EQ(blue(10, 7), 0);             // 1 x 90 / 226
    EXPECT_EQ(blue(11, 7), 0);
    // The corner: only weights 90, 55, 12, 1 fall inside, and they divide.
    EXPECT_EQ(blue(0, 0), (226 * 90 / 158) * 90 / 158);  // 72
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) EXPECT_EQ(qAlpha(out.pixel(x, y)), 0) << x << "," << y;
}

TEST(BitmapBlur, EdgeCasesKeepTheSource) {
    QImage image(9, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) image.setPixel(x, y, qRgba(x * 20, y * 40, 7, 100 + x));
    const QImage before = image.copy();
    CBitmapBlur blur;
    // Sigma 0: an exact copy.
    EXPECT_TRUE(SamePixels(blur.Blur(image, 0.0f), image));
    // Sigmas just above 0.1 would overflow the weights; the result equals the source.
    EXPECT_TRUE(SamePixels(blur.Blur(image, 0.1f), image));
    EXPECT_TRUE(SamePixels(blur.Blur(image, 0.125f), image, 1));  // [1, 8e13, 1]: within rounding
    // Twice the same sigma, the same result; the source is never changed.
    const QImage once = blur.Blur(image, 3.0f);
    EXPECT_TRUE(SamePixels(blur.Blur(image, 3.0f), once));
    EXPECT_TRUE(SamePixels(image, before));
    // Lines shorter than the kernel read nothing outside them.
    EXPECT_FALSE(blur.Blur(image, 7.97f).isNull());
    QImage clear(20, 20, QImage::Format_ARGB32);
    clear.fill(0);
    EXPECT_TRUE(SamePixels(blur.Blur(clear, 2.0f), clear));
}

TEST(BitmapBlur, UnmaskedChannelsAreCopiedOrCleared) {
    QImage image(6, 6, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 40));
    CBitmapBlur blur;
    const QRect part(1, 1, 3, 2);
    const QImage copied = blur.Blur(image, 1.0f, &part, 8, true);
    ASSERT_EQ(copied.size(), part.size());
    EXPECT_EQ(copied.pixel(0, 0), qRgba(10, 20, 30, 40));
    const QImage cleared = blur.Blur(image, 1.0f, &part, 8, false);
    EXPECT_EQ(cleared.pixel(2, 1), qRgba(0, 0, 0, 40));
}

// A picture given up is blurred into its own pixels, to the same bytes as a blurred copy; one
// that is shared or of another format is blurred as a copy and stays as it was.
TEST(BitmapBlur, AGivenUpPictureIsBlurredInItsOwnPixelsToTheSameBytes) {
    QImage picture(300, 200, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255, (x + y) & 255));
    CBitmapBlur blur;
    const QImage expected = blur.Blur(picture, 5.0f);
    ASSERT_FALSE(expected.isNull());

    QImage given = picture.copy();
    const uchar* pixels = given.constBits();
    const QImage inPlace = blur.Blur(std::move(given), 5.0f);
    EXPECT_EQ(inPlace.constBits(), pixels);
    EXPECT_EQ(inPlace, expected);

    QImage shared = picture;
    EXPECT_EQ(blur.Blur(std::move(shared), 5.0f), expected);
    EXPECT_EQ(picture.pixel(10, 10), qRgba(70, 30, 0, 20));
    EXPECT_EQ(blur.Blur(picture.convertToFormat(QImage::Format_RGB32), 5.0f),
              blur.Blur(picture.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32),
                        5.0f));
}

}  // namespace
}  // namespace brisquel::designer
