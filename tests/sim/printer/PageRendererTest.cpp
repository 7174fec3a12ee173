#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "sim/printer/picture/PageRenderer.h"

using namespace brisquel::sim::printer;

namespace {
std::array<int, 3> Pixel(const RenderedPage& page, unsigned x, unsigned y) {
    const size_t i = (size_t{y} * page.width + x) * 3;
    return {page.rgb[i], page.rgb[i + 1], page.rgb[i + 2]};
}
}  // namespace

TEST(PageRenderer, DropsShowInTheirInksWhereTheyLand) {
    // Mode code 1 at 600 dpi: one dot is one picture pixel and a full drop covers it.
    PrintedPage page(size_t{16} << 20);
    page.modeCode = 1;
    ASSERT_TRUE(page.dots.Add(0, 2, 3));  // cyan
    ASSERT_TRUE(page.dots.Add(1, 4, 5));  // magenta and yellow make red
    ASSERT_TRUE(page.dots.Add(2, 4, 5));
    ASSERT_TRUE(page.dots.Add(3, 9, 9));  // black
    const RenderedPage picture = RenderPage(page, 600);
    ASSERT_EQ(picture.width, 10u);
    ASSERT_EQ(picture.height, 10u);
    const struct {
        unsigned x, y;
        std::array<int, 3> rgb;
    } pixels[] = {
        {3, 2, {0, 174, 239}},   {5, 4, {236, 0, 0}},     {9, 9, {0, 0, 0}},
        {0, 0, {255, 255, 255}}, {3, 4, {255, 255, 255}},
    };
    for (const auto& p : pixels) EXPECT_EQ(Pixel(picture, p.x, p.y), p.rgb) << p.x << "," << p.y;
}

TEST(PageRenderer, FineModesPrintSmallColourDropsAndThePictureHoldsDotsLeftOrAboveThePage) {
    // Mode code 2 at 600 dpi: four dot positions per pixel; a colour drop covers half a pixel,
    // a black drop all of it.
    PrintedPage page(size_t{16} << 20);
    page.modeCode = 2;
    ASSERT_TRUE(page.dots.Add(0, -2, -2));  // one cyan drop: half covered
    ASSERT_TRUE(page.dots.Add(0, 1, 0));    // two in one pixel: covered
    ASSERT_TRUE(page.dots.Add(0, 0, 1));
    ASSERT_TRUE(page.dots.Add(3, 5, 5));  // one black drop
    const RenderedPage picture = RenderPage(page, 600);
    ASSERT_EQ(picture.width, 4u);  // columns -2 to 5
    ASSERT_EQ(picture.height, 4u);
    const auto half = Pixel(picture, 0, 0);
    EXPECT_NEAR(half[0], 128, 1);
    EXPECT_NEAR(half[1], 214, 1);
    EXPECT_NEAR(half[2], 247, 1);
    EXPECT_EQ(Pixel(picture, 1, 1), (std::array<int, 3>{0, 174, 239}));
    EXPECT_EQ(Pixel(picture, 3, 3), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Pixel(picture, 2, 2), (std::array<int, 3>{255, 255, 255}));
}

TEST(PageRenderer, DropsOfOnePixelAddUpAcrossTileEdgesAndPagesStackOnOnePicture) {
    // Mode code 1 at 200 dpi: three dot positions per pixel each way, a full drop covers a
    // ninth of a pixel. Dots on both sides of a tile corner (64 rows by 256 columns) fall on
    // pixel (85, 21).
    PrintedPage first(size_t{16} << 20), second(size_t{16} << 20);
    first.modeCode = second.modeCode = 1;
    ASSERT_TRUE(first.dots.Add(0, 3, 3));  // alone on pixel (1, 1)
    for (const auto& [row, column] : {std::pair{63, 255}, {63, 256}, {64, 255}, {64, 256}})
        ASSERT_TRUE(first.dots.Add(0, row, column));
    ASSERT_TRUE(second.dots.Add(1, 4, 7));  // magenta on the narrower page below
    const RenderedPage alone = RenderPage(first, 200);
    const std::vector<PrintedPage> pages = [&] {
        std::vector<PrintedPage> both;
        both.push_back(std::move(first));
        both.push_back(std::move(second));
        return both;
    }();
    const RenderedPage picture = RenderPages(pages, 200);
    ASSERT_EQ(alone.width, 86u);
    ASSERT_EQ(alone.height, 22u);
    ASSERT_EQ(picture.width, 86u);
    ASSERT_EQ(picture.height, 22u + 2u);
    EXPECT_EQ(Pixel(alone, 1, 1), (std::array<int, 3>{227, 246, 253}));
    EXPECT_EQ(Pixel(alone, 85, 21), (std::array<int, 3>{142, 219, 248}));
    for (unsigned y = 0; y < alone.height; ++y)
        for (unsigned x = 0; x < alone.width; ++x) ASSERT_EQ(Pixel(picture, x, y), Pixel(alone, x, y));
    EXPECT_EQ(Pixel(picture, 2, 22 + 1), (std::array<int, 3>{253, 227, 242}));
    EXPECT_EQ(Pixel(picture, 3, 22 + 1), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(Pixel(picture, 85, 23), (std::array<int, 3>{255, 255, 255}));
}
