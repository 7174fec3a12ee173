/*
 * Checks how a Halftone_Module turns an inkset, algorithm, variant and raster mode into its
 * parameters, error rows and kernel, and what a row call does at its edges. Parameters and kernel
 * choice are read from modules built directly with the constructor, while the algorithm, error
 * rows and row calls are tested on modules from Create_Halftone_Module, which returns null for
 * combinations it refuses. Table rows are filled by position, so their values must follow the
 * field order of the local Case struct.
 */
#include <gtest/gtest.h>

#include "driver/core/halftone/HalftoneData.h"
#include "driver/core/halftone/Halftone_Module.h"

namespace brisquel::core::halftone {
namespace {

TEST(HalftoneModule, ParametersByRasterMode) {
    struct Case {
        uint32_t mode, inkset, variant;
        int16_t expansion, set, colorShift, blackShift, doublePass;
    };
    // Expansion follows the mode alone here: 1 for modes 0, 1, 6, 7 and 11, 2 for 3, 4 and 10, 4
    // for 5 and 9, and 8 for mode 8. The diffusion set can also depend on the inkset (mode 8 gives
    // set 11 for CMY but 10 for CMYKcm) and on the variant (mode 4 gives set 8 for variant 1 but 7
    // for variant 3).
    const Case cases[] = {
        {0, kInksetCmy, 1, 1, 2, 5, 4, 0},     {1, kInksetCmy, 1, 1, 5, 3, 2, 0},
        {3, kInksetCmy, 1, 2, 5, 3, 2, 0},     {4, kInksetCmy, 1, 2, 8, 1, 0, 1},
        {5, kInksetCmy, 1, 4, 8, 1, 0, 1},     {6, kInksetCmy, 1, 1, 3, 4, 4, 0},
        {7, kInksetCmy, 1, 1, 8, 1, 0, 1},     {8, kInksetCmy, 1, 8, 11, 1, 0, 0},
        {8, kInksetCmykcm, 1, 8, 10, 1, 0, 0}, {9, kInksetCmyk, 1, 4, 11, 1, 0, 0},
        {9, kInksetCmykcm, 1, 4, 10, 1, 0, 0}, {10, kInksetCmy, 1, 2, 2, 5, 4, 0},
        {11, kInksetCmy, 1, 1, 3, 4, 4, 0},    {4, kInksetCmyk, 3, 2, 7, 1, 1, 1},
        {5, kInksetCmyk, 3, 4, 7, 1, 1, 1},
    };
    for (const auto& c : cases) {
        Halftone_Module m(c.inkset, kQualityDiffusion, 64, c.variant, c.mode);
        EXPECT_EQ(m.Expansion, c.expansion) << "mode " << c.mode;
        EXPECT_EQ(m.Diffusion_Set, c.set) << "mode " << c.mode;
        EXPECT_EQ(m.Color_Shift, c.colorShift) << "mode " << c.mode;
        EXPECT_EQ(m.Black_Shift, c.blackShift) << "mode " << c.mode;
        EXPECT_EQ(m.Double_Pass, c.doublePass) << "mode " << c.mode;
    }
}

TEST(HalftoneModule, SetupResolvesAlgorithmsAndBuffers) {
    struct Case {
        uint32_t inkset, algorithm, variant, mode;
        bool created;
        uint32_t algorithmAfter;
        // Index 3 is the black row: a black-only module allocates just that one, CMY allocates 0
        // to 2, and only the six-ink case fills 4 and 5. An empty initializer means no error rows,
        // as with the matrix algorithms that stay in force.
        bool rows[6];
    };
    // Matrix algorithms survive in modes 0, 6 and 7 but become quality diffusion in modes 1 and
    // 10. Variant 3 is refused for CMY in mode 4 and for CMYK in mode 0, yet accepted for CMYK in
    // mode 5.
    const Case cases[] = {
        {kInksetCmy, kBayerMatrix, 1, 1, true, kQualityDiffusion, {true, true, true, false, false, false}},
        {kInksetCmy, kClusterMatrix, 1, 10, true, kQualityDiffusion, {true, true, true, false, false, false}},
        {kInksetCmy, kBayerMatrix, 1, 6, true, kBayerMatrix, {}},
        {kInksetCmyk, kClusterMatrix, 1, 0, true, kClusterMatrix, {}},
        {kInksetBlack, kBayerMatrix, 1, 7, true, kBayerMatrix, {}},
        {kInksetCmyk,
         kSpeedDiffusion,
         1,
         11,
         true,
         kQualityDiffusion,
         {true, true, true, true, false, false}},
        {kInksetBlack,
         kQualityDiffusion,
         1,
         6,
         true,
         kQualityDiffusion,
         {false, false, false, true, false, false}},
        {kInksetCmykcm,
         kQualityDiffusion,
         1,
         3,
         true,
         kQualityDiffusion,
         {true, true, true, true, true, true}},
        {kInksetCmykcm, kBayerMatrix, 1, 6, false, 0, {}},
        {kInksetCmy, kQualityDiffusion, 3, 4, false, 0, {}},
        {kInksetCmyk, kQualityDiffusion, 3, 0, false, 0, {}},
        {kInksetCmyk,
         kQualityDiffusion,
         3,
         5,
         true,
         kQualityDiffusion,
         {true, true, true, true, false, false}},
    };
    for (const auto& c : cases) {
        auto m = Create_Halftone_Module(c.inkset, c.algorithm, 64, c.variant, c.mode);
        ASSERT_EQ(m != nullptr, c.created) << "inkset " << c.inkset << " mode " << c.mode;
        // A refused combination has no module to inspect, so its algorithmAfter and rows values
        // are placeholders.
        if (!m) continue;
        EXPECT_EQ(m->Algorithm, c.algorithmAfter);
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(!m->Error_Row(k).empty(), c.rows[k]) << "row " << k;
            if (c.rows[k]) {
                // The row holds one entry per expanded pixel plus two more: mode 3 with expansion
                // 2 needs 2 * 64 + 2 = 130 entries.
                EXPECT_EQ(m->Error_Row(k).size(), static_cast<size_t>(m->Expansion * 64 + 2));
            }
        }
    }
}

TEST(HalftoneModule, KernelChoice) {
    struct Case {
        uint32_t inkset, variant, mode;
        Kernel_Kind kind;
    };
    // Mode 11 selects the single-level kernels and modes 0 and 10 the two-level ones, but black
    // ignores that split: it gets K_Row in mode 0 and no kernel in mode 11. The unknown inkset 7
    // must also yield None.
    const Case cases[] = {
        {kInksetBlack, 1, 0, Kernel_Kind::K_Row},
        {kInksetBlack, 1, 11, Kernel_Kind::None},
        {kInksetCmy, 1, 11, Kernel_Kind::CMY_Row_Single_Level},
        {kInksetCmyk, 1, 11, Kernel_Kind::CMYK_Row_Single_Level},
        {kInksetCmy, 1, 0, Kernel_Kind::CMY_Row_Two_Level},
        {kInksetCmyk, 1, 10, Kernel_Kind::CMYK_Row_Two_Level},
        {kInksetCmykcm, 1, 10, Kernel_Kind::CMYKcm_Row_Two_Level},
        {kInksetCmy, 1, 3, Kernel_Kind::CMY_Row},
        {kInksetCmyk, 3, 4, Kernel_Kind::CMYK_Row},
        {kInksetCmykcm, 1, 8, Kernel_Kind::CMYKcm_Row},
        {7, 1, 3, Kernel_Kind::None},
    };
    for (const auto& c : cases) {
        Halftone_Module m(c.inkset, kQualityDiffusion, 64, c.variant, c.mode);
        EXPECT_EQ(m.Choose_Kernel(), c.kind) << "inkset " << c.inkset << " mode " << c.mode;
    }
}

TEST(HalftoneModule, NoiseStartDependsOnlyOnTheRowNumber) {
    auto m = Create_Halftone_Module(kInksetBlack, kQualityDiffusion, 8, 1, 6);
    std::vector<uint8_t> planes(8, 0), out(1);
    // 1029 is 1024 + 5, so both rows must start from the same noise entry. Using one module for
    // both also shows that the first row leaves nothing behind that shifts the second.
    for (int row : {5, 1029}) {
        // A span of zero pixels leaves the position where the row start put it.
        m->Halftone_Row(planes.data(), out.data(), static_cast<int16_t>(row), 0, 0);
        EXPECT_EQ(m->Noise_Position, static_cast<uint32_t>(kNoise[5]));
    }
}

TEST(HalftoneModule, UnknownInksetLeavesTheOutputAlone) {
    auto m = Create_Halftone_Module(9, kQualityDiffusion, 8, 1, 6);
    ASSERT_TRUE(m);
    // The 0x5A pattern mixes set and clear bits, so both stray ink and a cleared byte would show.
    // The call still reports success for an inkset it does not draw.
    std::vector<uint8_t> planes(64, 200), out(4, 0x5A);
    EXPECT_TRUE(m->Halftone_Row(planes.data(), out.data(), 1, 0, 8));
    EXPECT_EQ(out, std::vector<uint8_t>(4, 0x5A));
}

}  // namespace
}  // namespace brisquel::core::halftone
