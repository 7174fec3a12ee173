/*
 * Checks, from tables of inputs and expected results, the functions that turn job settings into
 * the numeric codes of the print path. One test covers quality, which depends on a resolution,
 * three devmode fields and a 600 dpi flag; the other covers the simpler one-value lookups. Rows
 * with odd inputs pin down the fallback codes.
 */
#include <gtest/gtest.h>

#include "driver/plugins/render/RenderMappings.h"

namespace brisquel::driver {
namespace {

// Starts from the defaults, so rows differ in these three quality fields and nothing else.
PrivateDevmode Devmode(std::uint32_t shown, std::uint32_t selection, std::uint32_t mode) {
    PrivateDevmode d = DefaultDevmode();
    d.dwQualityShown = shown;
    d.dwQualitySelection = selection;
    d.dwQualityMode = mode;
    return d;
}

TEST(RenderMappings, QualityCode) {
    struct Case {
        int q;
        PrivateDevmode devmode;
        bool max600;
        std::uint32_t code;
    };
    const PrivateDevmode any = DefaultDevmode();
    // Only the rows with 600 vary the devmode. The flag then matters where the code would be 4:
    // shown 1, selection 0, mode 2 gives 4 with max600 and 3 without it. A negative value that
    // matches no constant, such as -7, gives 2.
    const Case cases[] = {
        {kResolutionDraft, any, true, 1},
        {kResolutionLow, any, true, 1},
        {kResolutionMedium, any, true, 2},
        {kResolutionHigh, any, true, 4},
        {-7, any, true, 2},
        {0, any, true, 1},
        {300, any, true, 1},
        {1200, any, true, 4},
        {600, Devmode(1, 0, 2), true, 4},
        {600, Devmode(1, 0, 2), false, 3},
        {600, Devmode(1, 1, 0), true, 2},
        {600, Devmode(1, 2, 0), true, 2},
        {600, Devmode(0, 1, 0), true, 4},
        {600, Devmode(0, 1, 0), false, 3},
        {600, Devmode(0, 0, 1), true, 3},
        {600, Devmode(0, 0, 2), true, 2},
        {600, Devmode(0, 0, 3), true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QualityCode(c.q, c.devmode, c.max600), c.code)
            << c.q << " shown " << c.devmode.dwQualityShown << " sel " << c.devmode.dwQualitySelection
            << " mode " << c.devmode.dwQualityMode;
    // This model prints at most 600 dpi.
    EXPECT_EQ(QualityCode(600, Devmode(1, 0, 2)), 4u);
}

TEST(RenderMappings, InkSetPaperMediaAndSource) {
    // Input, mono flag, expected code. In these rows mono changes the result for 2 alone, from 2
    // to 0; 4 and 6 give 0 as well.
    const std::uint32_t ink[][3] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {2, 1, 0}, {3, 0, 3},
                                    {3, 1, 3}, {4, 0, 0}, {6, 0, 0}, {1, 1, 1}};
    for (const auto& c : ink) EXPECT_EQ(InkSetCode(c[0], c[1] != 0), c[2]) << c[0] << " mono " << c[1];

    // Values other than 257 and 258 fall back to 29.
    const std::uint32_t paper[][2] = {{257, 33}, {258, 32}, {0, 29}, {259, 29}};
    for (const auto& c : paper) EXPECT_EQ(PaperSizeCode(c[0]), c[1]) << c[0];

    // The numbers are separate from the paper modes: 258 is 5 here but 32 above. Unlisted types
    // such as 259 give 1.
    const std::uint32_t media[][2] = {{2, 4}, {3, 3}, {258, 5}, {261, 2}, {262, 6}, {1, 1}, {0, 1}, {259, 1}};
    for (const auto& c : media) EXPECT_EQ(MediaTypeCode(c[0]), c[1]) << c[0];

    // Unknown sources, here 0 and 15, share code 3 with the upper one.
    const std::uint32_t source[][2] = {
        {kSourceLower, 4}, {kSourceManual, 2}, {kSourceAuto, 1}, {kSourceUpper, 3}, {0, 3}, {15, 3}};
    for (const auto& c : source) EXPECT_EQ(MediaSourceCode(c[0]), c[1]) << c[0];
}

}  // namespace
}  // namespace brisquel::driver
