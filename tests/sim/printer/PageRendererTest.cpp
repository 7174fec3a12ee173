#include <gtest/gtest.h>

#include <array>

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
