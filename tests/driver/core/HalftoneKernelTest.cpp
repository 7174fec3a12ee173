#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "driver/core/halftone/HalftoneData.h"
#include "driver/core/halftone/Halftone_Module.h"
#include "driver/core/halftone/Lane_Pass.h"

namespace brisquel::core::halftone {
namespace {

std::unique_ptr<Halftone_Module> Make(uint32_t inkset, uint32_t algorithm, int width, uint32_t mode,
                                      uint32_t variant = 1) {
    auto m = Create_Halftone_Module(inkset, algorithm, static_cast<int16_t>(width), variant, mode);
    EXPECT_TRUE(m) << "inkset " << inkset << " mode " << mode;
    return m;
}

// Each build of the vector pass that this processor runs (none without the pass).
std::vector<Vector_Pass_Build> Builds_Run_Here() {
    std::vector<Vector_Pass_Build> builds;
    for (auto b : {Vector_Pass_Build::Baseline, Vector_Pass_Build::Vex, Vector_Pass_Build::Wide})
        if (Vector_Pass_Runs(b)) builds.push_back(b);
    return builds;
}

// Input planes of uniform tones, one plane per entry.
std::vector<uint8_t> Uniform(int width, std::initializer_list<int> tones) {
    std::vector<uint8_t> planes;
    for (int t : tones) planes.insert(planes.end(), width, static_cast<uint8_t>(t));
    return planes;
}

std::vector<uint8_t> Halftone(Halftone_Module& m, const std::vector<uint8_t>& planes, int row) {
    std::vector<uint8_t> out(static_cast<size_t>(Kernel_Line_Count(m.Choose_Kernel())) * m.Line_Bytes(),
                             0xEE);
    m.Halftone_Row(planes.data(), out.data(), static_cast<int16_t>(row), 0, m.Line_Width);
    return out;
}

std::vector<uint8_t> Line(const Halftone_Module& m, const std::vector<uint8_t>& out, int line) {
    return {out.begin() + line * m.Line_Bytes(), out.begin() + (line + 1) * m.Line_Bytes()};
}

int Dots(const std::vector<uint8_t>& bytes) {
    int n = 0;
    for (uint8_t b : bytes) n += std::popcount(b);
    return n;
}

TEST(HalftoneKernels, SpeedDiffusionGoldenRow) {
    // Tone 64 adds 1024 per pixel; a dot takes 4080; W11 sends a quarter down and a quarter
    // down-behind, the rest ahead.
    auto m = Make(kInksetBlack, kSpeedDiffusion, 8, 6);
    const auto out = Halftone(*m, Uniform(8, {64}), 1);
    EXPECT_EQ(out, (std::vector<uint8_t>{0xAA}));
    const std::vector<int16_t> expectedRow{0, -1654, -953, -985, -1001, -1008, -1012, -1014, -167, 0};
    EXPECT_EQ(m->Error_Row(3), expectedRow);
    EXPECT_EQ(m->Carried_Error[3], -334);

    auto backward = Make(kInksetBlack, kSpeedDiffusion, 8, 6);
    EXPECT_EQ(Halftone(*backward, Uniform(8, {64}), 2), (std::vector<uint8_t>{0x55}));
}

TEST(HalftoneKernels, MatrixGoldenRows) {
    auto bayer = Make(kInksetBlack, kBayerMatrix, 16, 6);
    EXPECT_EQ(Halftone(*bayer, Uniform(16, {128}), 0), (std::vector<uint8_t>{0xAA, 0xAA}));
    EXPECT_EQ(Halftone(*bayer, Uniform(16, {255}), 0), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(Halftone(*bayer, Uniform(16, {0}), 7), (std::vector<uint8_t>{0x00, 0x00}));
    auto cluster = Make(kInksetBlack, kClusterMatrix, 16, 6);
    EXPECT_EQ(Halftone(*cluster, Uniform(16, {100}), 3), (std::vector<uint8_t>{0xFE, 0x00}));
    EXPECT_EQ(Halftone(*cluster, Uniform(16, {100}), 19), (std::vector<uint8_t>{0xFE, 0x00}));  // row mod 16

    // Two-level planes: tone 100 gives level 1 where 200 > cell; tone 200 gives level 2
    // where 144 > cell and level 1 elsewhere.
    auto two = Make(kInksetCmy, kBayerMatrix, 16, 0);
    const auto out = Halftone(*two, Uniform(16, {100, 200, 0}), 0);
    EXPECT_EQ(Line(*two, out, 0), (std::vector<uint8_t>{0xEA, 0xEA}));
    EXPECT_EQ(Line(*two, out, 1), (std::vector<uint8_t>{0x00, 0x00}));
    EXPECT_EQ(Line(*two, out, 2), (std::vector<uint8_t>{0x55, 0x55}));
    EXPECT_EQ(Line(*two, out, 3), (std::vector<uint8_t>{0xAA, 0xAA}));
    EXPECT_EQ(Dots(Line(*two, out, 4)) + Dots(Line(*two, out, 5)), 0);
}

struct Density_Case {
    const char* name;
    uint32_t inkset, mode, variant, algorithm;
    std::vector<int> tones;       // input planes
    std::vector<double> perLine;  // expected dots per output pixel of each output line
};

double One_Level(int scaled, int passes) {
    return double(scaled) * passes / 4080.0;
}

std::vector<Density_Case> Density_Cases() {
    const int q = kQualityDiffusion;
    return {
        {"K set 2", kInksetBlack, 0, 1, q, {70}, {One_Level(70 << 4, 1)}},
        {"K set 3", kInksetBlack, 6, 1, q, {200}, {One_Level(200 << 4, 1)}},
        {"K set 5", kInksetBlack, 3, 1, q, {230}, {One_Level(230 << 2, 1)}},
        {"K set 8", kInksetBlack, 5, 1, q, {250}, {One_Level(250, 2)}},
        {"CMY set 3",
         kInksetCmy,
         6,
         1,
         q,
         {30, 40, 120},
         {One_Level(30 << 4, 1), One_Level(40 << 4, 1), One_Level(120 << 4, 1)}},
        {"CMY set 5",
         kInksetCmy,
         3,
         1,
         q,
         {150, 200, 100},
         {One_Level(150 << 3, 1), One_Level(200 << 3, 1), One_Level(100 << 3, 1)}},
        {"CMY set 8",
         kInksetCmy,
         5,
         1,
         q,
         {200, 250, 160},
         {One_Level(200 << 1, 2), One_Level(250 << 1, 2), One_Level(160 << 1, 2)}},
        {"CMY set 11",
         kInksetCmy,
         8,
         1,
         q,
         {200, 255, 180},
         {One_Level(600, 1), One_Level(765, 1), One_Level(540, 1)}},
        {"CMY single level",
         kInksetCmy,
         11,
         1,
         q,
         {40, 90, 200},
         {One_Level(40 << 4, 1), 0, One_Level(90 << 4, 1), 0, One_Level(200 << 4, 1), 0}},
        {"CMY two level",
         kInksetCmy,
         10,
         1,
         q,
         {60, 160, 127},
         {60 / 127.0, 0, 1 - 32 / 127.0, 32 / 127.0, 1, 0}},
        {"CMYK set 3",
         kInksetCmyk,
         6,
         1,
         q,
         {30, 40, 120, 90},
         {One_Level(30 << 4, 1), One_Level(40 << 4, 1), One_Level(120 << 4, 1), One_Level(90 << 4, 1)}},
        {"CMYK set 5",
         kInksetCmyk,
         3,
         1,
         q,
         {150, 200, 100, 230},
         {One_Level(150 << 3, 1), One_Level(200 << 3, 1), One_Level(100 << 3, 1), One_Level(230 << 2, 1)}},
        {"CMYK set 8",
         kInksetCmyk,
         5,
         1,
         q,
         {200, 250, 160, 250},
         {One_Level(200 << 1, 2), One_Level(250 << 1, 2), One_Level(160 << 1, 2), One_Level(250, 2)}},
        {"CMYK set 7",
         kInksetCmyk,
         4,
         3,
         q,
         {200, 220, 180, 240},
         {One_Level(400, 2), One_Level(440, 2), One_Level(360, 2), One_Level(480, 2)}},
        {"CMYK set 11",
         kInksetCmyk,
         8,
         1,
         q,
         {200, 220, 180, 240},
         {One_Level(600, 1), One_Level(660, 1), One_Level(540, 1), One_Level(240, 1)}},
        {"CMYK single level",
         kInksetCmyk,
         11,
         1,
         q,
         {100, 30, 20, 90},
         {One_Level(1600, 1), 0, One_Level(480, 1), 0, One_Level(320, 1), 0, One_Level(1440, 1)}},
        {"CMYK two level",
         kInksetCmyk,
         0,
         1,
         q,
         {200, 50, 0, 120},
         {1 - 72 / 127.0, 72 / 127.0, 50 / 127.0, 0, 0, 0, One_Level(120 << 4, 1)}},
        {"CMYKcm set 3",
         kInksetCmykcm,
         6,
         1,
         q,
         {40, 30, 100, 60, 90, 80},
         {One_Level(640, 1), One_Level(480, 1), One_Level(1600, 1), One_Level(90 << 4, 1),
          One_Level(80 << 4, 1), One_Level(60 << 4, 1)}},
        {"CMYKcm set 5",
         kInksetCmykcm,
         3,
         1,
         q,
         {100, 60, 200, 230, 150, 180},
         {One_Level(800, 1), One_Level(480, 1), One_Level(1600, 1), One_Level(600, 1), One_Level(720, 1),
          One_Level(920, 1)}},
        {"CMYKcm set 8",
         kInksetCmykcm,
         5,
         1,
         q,
         {200, 150, 250, 220, 240, 200},
         {One_Level(400, 2), One_Level(300, 2), One_Level(500, 2), One_Level(240, 2), One_Level(200, 2),
          One_Level(220, 2)}},
        {"CMYKcm set 10",
         kInksetCmykcm,
         8,
         1,
         q,
         {240, 200, 255, 250, 220, 230},
         {One_Level(480, 1), One_Level(400, 1), One_Level(510, 1), One_Level(220, 1), One_Level(230, 1),
          One_Level(250, 1)}},
        {"CMYKcm two level",
         kInksetCmykcm,
         10,
         1,
         q,
         {60, 20, 140, 80, 90, 70},
         {60 / 127.0, 0, 20 / 127.0, 0, 1 - 12 / 127.0, 12 / 127.0, One_Level(90 << 4, 1),
          One_Level(70 << 4, 1), One_Level(80 << 4, 1)}},
        {"CMYKcm speed runs quality",
         kInksetCmykcm,
         6,
         1,
         kSpeedDiffusion,
         {40, 30, 100, 60, 90, 80},
         {One_Level(640, 1), One_Level(480, 1), One_Level(1600, 1), One_Level(90 << 4, 1),
          One_Level(80 << 4, 1), One_Level(60 << 4, 1)}},
        {"CMY speed",
         kInksetCmy,
         3,
         1,
         kSpeedDiffusion,
         {150, 60, 90},
         {One_Level(150 << 3, 1), One_Level(60 << 3, 1), One_Level(90 << 3, 1)}},
        {"CMY two level speed",
         kInksetCmy,
         0,
         1,
         kSpeedDiffusion,
         {60, 160, 127},
         {60 / 127.0, 0, 1 - 32 / 127.0, 32 / 127.0, 1, 0}},
    };
}

TEST(HalftoneKernels, UniformToneConvergesToItsDotDensity) {
    constexpr int kWidth = 128, kRows = 1000;
    for (const auto& c : Density_Cases()) {
        SCOPED_TRACE(c.name);
        auto m = Make(c.inkset, c.algorithm, kWidth, c.mode, c.variant);
        ASSERT_TRUE(m);
        std::vector<uint8_t> planes;
        for (int t : c.tones) planes.insert(planes.end(), kWidth, static_cast<uint8_t>(t));
        std::vector<double> dots(c.perLine.size(), 0.0);
        for (int row = 0; row < kRows; ++row) {
            const auto out = Halftone(*m, planes, row);
            for (size_t l = 0; l < dots.size(); ++l) dots[l] += Dots(Line(*m, out, static_cast<int>(l)));
        }
        const double pixels = double(kRows) * kWidth * m->Expansion;
        for (size_t l = 0; l < dots.size(); ++l) {
            const double measured = dots[l] / pixels;
            EXPECT_NEAR(measured, c.perLine[l], 0.01 * std::max(c.perLine[l], 0.01)) << "line " << l;
        }
    }
}

TEST(HalftoneKernels, ToneZeroSetsNoDotAndDrainsTheError) {
    for (const auto& c : Density_Cases()) {
        SCOPED_TRACE(c.name);
        auto m = Make(c.inkset, c.algorithm, 64, c.mode, c.variant);
        std::vector<uint8_t> planes;
        for (int t : c.tones) planes.insert(planes.end(), 64, static_cast<uint8_t>(t));
        for (int row = 0; row < 20; ++row) Halftone(*m, planes, row);  // leave errors behind
        const std::vector<uint8_t> blank(planes.size(), 0);
        for (int row = 20; row < 200; ++row) EXPECT_EQ(Dots(Halftone(*m, blank, row)), 0);
        for (int16_t e : m->Errors) EXPECT_LE(std::abs(e), 64);
    }
}

TEST(HalftoneKernels, FullToneSetThreePrintsEveryPixelInBothDirections) {
    auto m = Make(kInksetBlack, kQualityDiffusion, 32, 6);
    for (int row = 1; row <= 2; ++row) {
        EXPECT_EQ(Halftone(*m, Uniform(32, {255}), row), std::vector<uint8_t>(4, 0xFF));
        for (int16_t e : m->Error_Row(3)) EXPECT_EQ(e, 0);
    }
}

// Two rows whose noise starts at the same place but whose numbers differ in parity.
std::pair<int, int> Same_Noise_Rows_Of_Both_Parities() {
    for (int i = 1; i < 1024; i += 2)
        for (int j = 0; j < 1024; j += 2)
            if (kNoise[i] == kNoise[j]) return {i, j};
    return {-1, -1};
}

TEST(HalftoneKernels, RowParityChoosesTheScanUnlessTheModeDoublesThePass) {
    const auto [odd, even] = Same_Noise_Rows_Of_Both_Parities();
    ASSERT_GE(odd, 0);
    std::vector<uint8_t> ramp;
    for (int x = 0; x < 64; ++x) ramp.push_back(static_cast<uint8_t>(4 * x));
    // Single pass: the even row is the odd row's mirror image of a mirrored input.
    std::vector<uint8_t> mirrored(ramp.rbegin(), ramp.rend());
    auto a = Make(kInksetBlack, kQualityDiffusion, 64, 3);
    auto b = Make(kInksetBlack, kQualityDiffusion, 64, 3);
    const auto forward = Halftone(*a, ramp, odd);
    const auto backward = Halftone(*b, mirrored, even);
    // Output pixel p of one line is output pixel (width - 1 - p) of the other.
    std::vector<uint8_t> reflected(backward.size(), 0);
    const int pixels = static_cast<int>(backward.size()) * 8;
    for (int p = 0; p < pixels; ++p)
        if (backward[p / 8] & (0x80 >> (p % 8)))
            reflected[(pixels - 1 - p) / 8] |= static_cast<uint8_t>(0x80 >> ((pixels - 1 - p) % 8));
    EXPECT_EQ(forward, reflected);
    EXPECT_NE(forward, backward);
    // Double pass (raster mode 4): both parities run forward then backward.
    auto c = Make(kInksetBlack, kQualityDiffusion, 64, 4);
    auto d = Make(kInksetBlack, kQualityDiffusion, 64, 4);
    EXPECT_EQ(Halftone(*c, ramp, odd), Halftone(*d, ramp, even));
    EXPECT_EQ(c->Error_Row(3), d->Error_Row(3));
}

TEST(HalftoneKernels, JointCyanMagentaDecision) {
    struct Case {
        int c, m;
        int16_t eC, eM;
        bool cyanDot, magentaDot;
    };
    // Set 3 (raster mode 6); errors far above any threshold of the tones.
    const Case cases[] = {
        {10, 10, 3000, 3000, false, true},  // tie goes to magenta
        {10, 10, 3100, 3000, true, false},  // the larger error wins
        {10, 0, 1000, 3000, false, false},  // magenta would win but has no tone
        {48, 10, 4000, 4000, true, true},   // decided separately
    };
    for (const auto& k : cases) {
        auto m = Make(kInksetCmy, kQualityDiffusion, 8, 6);
        m->Carried_Error[0] = k.eC;
        m->Carried_Error[1] = k.eM;
        std::vector<uint8_t> planes(24, 0);
        planes[0] = static_cast<uint8_t>(k.c);
        planes[8] = static_cast<uint8_t>(k.m);
        const auto out = Halftone(*m, planes, 1);  // forward: pixel 0 first
        EXPECT_EQ((out[0] & 0x80) != 0, k.cyanDot) << k.c << "/" << k.m;
        EXPECT_EQ((out[1] & 0x80) != 0, k.magentaDot) << k.c << "/" << k.m;
    }
}

// Two errors so low that their 16-bit sum wraps past the threshold: the joint decision places a
// dot on an error whose taking wraps again. Every build of the pass must keep those wraps.
TEST(HalftoneKernels, JointDecisionOnAWrappedSumMatchesTheRules) {
    for (const int mode : {5, 6}) {
        for (const auto build : Builds_Run_Here()) {
            auto fast = Make(kInksetCmyk, kQualityDiffusion, 16, static_cast<uint32_t>(mode));
            auto reference = Make(kInksetCmyk, kQualityDiffusion, 16, static_cast<uint32_t>(mode));
            reference->Use_Reference_Kernels = true;
            fast->Vector_Pass = build;
            std::vector<uint8_t> planes(6 * 16, 0);
            for (int x = 0; x < 16; ++x) {
                planes[x] = static_cast<uint8_t>(10 + x);  // cyan and magenta below 48
                planes[16 + x] = static_cast<uint8_t>(20 + x);
            }
            for (Halftone_Module* m : {fast.get(), reference.get()}) {
                m->Carried_Error[0] = -30000;
                m->Carried_Error[1] = -29000;
            }
            const auto a = Halftone(*fast, planes, 1);
            const auto b = Halftone(*reference, planes, 1);
            EXPECT_EQ(a, b) << "mode " << mode << " " << Vector_Pass_Name(build);
            EXPECT_EQ(fast->Errors, reference->Errors) << "mode " << mode << " " << Vector_Pass_Name(build);
            EXPECT_EQ(fast->Carried_Error, reference->Carried_Error) << "mode " << mode;
        }
    }
}

TEST(HalftoneKernels, ZeroToneCyanDecaysOnlyTheAheadShare) {
    // Set 3: e = 1600 at a zero-tone pixel. Cyan (decay after) splits 1600 by W6 of tone
    // 0 and decays only the ahead share; yellow (decay first) decays 1600 to 1550 first.
    auto fresh = Make(kInksetCmy, kQualityDiffusion, 1, 6);
    fresh->Carried_Error[0] = 1600;
    fresh->Carried_Error[2] = 1600;
    std::vector<uint8_t> one(3, 0);
    std::vector<uint8_t> out(6);
    fresh->Halftone_Row(one.data(), out.data(), 1, 0, 1);
    // W6: B = D = e >> 3; forward fold adds the guard (B) into entry 1.
    EXPECT_EQ(fresh->Error_Row(0)[1], 200 + 200);
    EXPECT_EQ(fresh->Carried_Error[0], static_cast<int16_t>(1200 * 31 / 32));
    EXPECT_EQ(fresh->Error_Row(2)[1], (1550 >> 3) * 2);
    EXPECT_EQ(fresh->Carried_Error[2], 1550 - 2 * (1550 >> 3));
}

TEST(HalftoneKernels, TwoLevelDecisions) {
    struct Case {
        int tone;
        int16_t error;
        bool level1, level2;
    };
    const Case cases[] = {
        {128, -8000, true, false},  // always a dot; below the threshold it stays level 1
        {200, 12000, false, true},  // above the threshold: the level-2 line only
        {100, 12000, true, false},
        {0, 12000, false, false},
    };
    for (const auto& k : cases) {
        auto m = Make(kInksetCmy, kQualityDiffusion, 8, 10);
        m->Carried_Error[0] = k.error;
        std::vector<uint8_t> planes(24, 0);
        planes[0] = static_cast<uint8_t>(k.tone);
        std::vector<uint8_t> out(6 * m->Line_Bytes());
        m->Halftone_Row(planes.data(), out.data(), 1, 0, 1);
        EXPECT_EQ((out[0] & 0x80) != 0, k.level1) << k.tone;
        EXPECT_EQ((out[m->Line_Bytes()] & 0x80) != 0, k.level2) << k.tone;
    }
}

// Runs the same rows through two modules and compares the chosen lines.
void Expect_Same_Lines(uint32_t inkA, uint32_t inkB, uint32_t mode, uint32_t variant,
                       const std::vector<uint8_t>& planesA, const std::vector<uint8_t>& planesB,
                       std::vector<std::pair<int, int>> lines) {
    auto a = Make(inkA, kQualityDiffusion, 64, mode, variant);
    auto b = Make(inkB, kQualityDiffusion, 64, mode, variant);
    for (int row = 0; row < 40; ++row) {
        const auto outA = Halftone(*a, planesA, row);
        const auto outB = Halftone(*b, planesB, row);
        for (auto [la, lb] : lines)
            ASSERT_EQ(Line(*a, outA, la), Line(*b, outB, lb)) << "mode " << mode << " row " << row;
    }
}

std::vector<uint8_t> Planes(std::initializer_list<std::vector<uint8_t>> planes) {
    std::vector<uint8_t> all;
    for (const auto& p : planes) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<uint8_t> Gradient(int offset) {
    std::vector<uint8_t> p(64);
    for (int x = 0; x < 64; ++x) p[x] = static_cast<uint8_t>((x * 4 + offset) % 256);
    return p;
}

TEST(HalftoneKernels, CrossKernelEquivalences) {
    const std::vector<uint8_t> zero(64, 0);
    const auto k = Gradient(7), c = Gradient(50), mg = Gradient(90), y = Gradient(130);
    for (uint32_t mode : {6u, 3u, 5u}) {
        // CMYK with no colour gives the black kernel's line.
        Expect_Same_Lines(kInksetCmyk, kInksetBlack, mode, 1, Planes({zero, zero, zero, k}), k, {{3, 0}});
        // Six inks with no dark ink give the light inks the black kernel's line.
        Expect_Same_Lines(kInksetCmykcm, kInksetBlack, mode, 1, Planes({zero, zero, zero, zero, k, zero}), k,
                          {{3, 0}});
        Expect_Same_Lines(kInksetCmykcm, kInksetBlack, mode, 1, Planes({zero, zero, zero, zero, zero, k}), k,
                          {{4, 0}});
    }
    for (uint32_t mode : {6u, 3u, 5u, 8u}) {
        // CMYK with no black gives the CMY kernel's lines.
        Expect_Same_Lines(kInksetCmyk, kInksetCmy, mode, 1, Planes({c, mg, y, zero}), Planes({c, mg, y}),
                          {{0, 0}, {1, 1}, {2, 2}});
    }
    // Set 7: a black plane equal to yellow gives the yellow line.
    {
        auto m = Make(kInksetCmyk, kQualityDiffusion, 64, 4, 3);
        for (int row = 0; row < 20; ++row) {
            const auto out = Halftone(*m, Planes({c, mg, y, y}), row);
            ASSERT_EQ(Line(*m, out, 3), Line(*m, out, 2));
        }
    }
    // Two-level CMYK: the black line equals the black kernel's at raster modes 0 and 10.
    for (uint32_t mode : {0u, 10u})
        Expect_Same_Lines(kInksetCmyk, kInksetBlack, mode, 1, Planes({c, mg, y, k}), k, {{6, 0}});
}

TEST(HalftoneKernels, DarkAndLightNeverShareAPixelInOnePass) {
    const auto dark = Gradient(20), light = Gradient(140);
    const std::vector<uint8_t> zero(64, 0);
    for (uint32_t mode : {6u, 3u, 8u, 0u, 10u}) {
        auto m = Make(kInksetCmykcm, kQualityDiffusion, 64, mode);
        const bool two = m->Choose_Kernel() == Kernel_Kind::CMYKcm_Row_Two_Level;
        for (int row = 0; row < 60; ++row) {
            const auto out = Halftone(*m, Planes({dark, dark, zero, zero, light, light}), row);
            for (int pair = 0; pair < 2; ++pair) {
                std::vector<uint8_t> darkBits = Line(*m, out, two ? 2 * pair : pair);
                if (two) {
                    const auto level2 = Line(*m, out, 2 * pair + 1);
                    for (size_t i = 0; i < darkBits.size(); ++i) darkBits[i] |= level2[i];
                }
                const auto lightBits = Line(*m, out, two ? 6 + pair : 3 + pair);
                for (size_t i = 0; i < darkBits.size(); ++i)
                    ASSERT_EQ(darkBits[i] & lightBits[i], 0) << "mode " << mode << " row " << row;
            }
        }
    }
}

TEST(HalftoneKernels, DoublePassMayPrintBothInksOfAPair) {
    auto m = Make(kInksetCmykcm, kQualityDiffusion, 64, 7);
    int both = 0;
    for (int row = 0; row < 60; ++row) {
        const auto out = Halftone(*m, Uniform(64, {250, 0, 0, 0, 250, 0}), row);
        const auto c = Line(*m, out, 0), lc = Line(*m, out, 3);
        for (size_t i = 0; i < c.size(); ++i) both += std::popcount(static_cast<uint8_t>(c[i] & lc[i]));
    }
    EXPECT_GT(both, 0);
}

TEST(HalftoneKernels, UnhandledDiffusionSetLeavesTheLinesEmpty) {
    // The single-level kernel knows set 3 only; force set 5 on it.
    auto m = Make(kInksetCmy, kQualityDiffusion, 16, 11);
    m->Diffusion_Set = 5;
    EXPECT_EQ(Dots(Halftone(*m, Uniform(16, {200, 200, 200}), 1)), 0);
}

}  // namespace
}  // namespace brisquel::core::halftone

namespace brisquel::core::halftone {
namespace {

// The specialised loops (vector and scalar) must place exactly the dots of the rules as
// written, and leave the same errors and noise position, for every kernel, diffusion set and
// algorithm.
TEST(HalftoneKernels, SpecialisedLoopsEqualTheReference) {
    struct Case {
        uint32_t inkset, mode, variant, algorithm;
    };
    std::vector<Case> cases;
    for (uint32_t algorithm : {kQualityDiffusion, kSpeedDiffusion})
        for (uint32_t inkset : {kInksetBlack, kInksetCmy, kInksetCmyk, kInksetCmykcm})
            for (uint32_t mode : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u})
                cases.push_back({inkset, mode, 1, algorithm});
    cases.push_back({kInksetCmyk, 4, 3, kQualityDiffusion});
    cases.push_back({kInksetCmyk, 5, 3, kQualityDiffusion});
    constexpr int kWidth = 96;
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (const auto& c : cases) {
        auto fast = Create_Halftone_Module(c.inkset, c.algorithm, kWidth, c.variant, c.mode);
        auto scalar = Create_Halftone_Module(c.inkset, c.algorithm, kWidth, c.variant, c.mode);
        auto reference = Create_Halftone_Module(c.inkset, c.algorithm, kWidth, c.variant, c.mode);
        ASSERT_TRUE(fast && scalar && reference);
        scalar->Use_Scalar_Kernels = true;
        reference->Use_Reference_Kernels = true;
        // Each build the processor runs, beside the one chosen for it.
        std::vector<std::unique_ptr<Halftone_Module>> builds;
        for (const auto build : Builds_Run_Here()) {
            builds.push_back(Create_Halftone_Module(c.inkset, c.algorithm, kWidth, c.variant, c.mode));
            ASSERT_TRUE(builds.back());
            builds.back()->Vector_Pass = build;
        }
        std::vector<uint8_t> planes(6 * kWidth);
        for (int row = 0; row < 48; ++row) {
            // Blank margins, flat areas, random tones (often low, where the joint and light
            // rules act), and full tones.
            for (int k = 0; k < 6; ++k)
                for (int x = 0; x < kWidth; ++x) {
                    uint8_t& t = planes[k * kWidth + x];
                    if (x < 12 || x >= kWidth - 10 || (row % 7 == 3 && x > 40))
                        t = 0;
                    else if (x < 30)
                        t = static_cast<uint8_t>(20 * k + row);
                    else if (x < 60)
                        t = static_cast<uint8_t>(next() % 60);
                    else
                        t = static_cast<uint8_t>(next() % 256);
                }
            const auto a = Halftone(*fast, planes, row);
            const auto b = Halftone(*reference, planes, row);
            ASSERT_EQ(a, b) << "inkset " << c.inkset << " mode " << c.mode << " algorithm " << c.algorithm
                            << " row " << row;
            ASSERT_EQ(fast->Errors, reference->Errors) << "mode " << c.mode << " row " << row;
            ASSERT_EQ(fast->Carried_Error, reference->Carried_Error) << "mode " << c.mode << " row " << row;
            ASSERT_EQ(fast->Noise_Position, reference->Noise_Position);
            ASSERT_EQ(Halftone(*scalar, planes, row), b)
                << "scalar, inkset " << c.inkset << " mode " << c.mode;
            ASSERT_EQ(scalar->Errors, reference->Errors) << "scalar, mode " << c.mode << " row " << row;
            ASSERT_EQ(scalar->Carried_Error, reference->Carried_Error);
            for (const auto& m : builds) {
                const char* name = Vector_Pass_Name(m->Vector_Pass);
                ASSERT_EQ(Halftone(*m, planes, row), b)
                    << name << ", inkset " << c.inkset << " mode " << c.mode;
                ASSERT_EQ(m->Errors, reference->Errors) << name << ", mode " << c.mode << " row " << row;
                ASSERT_EQ(m->Carried_Error, reference->Carried_Error) << name;
                ASSERT_EQ(m->Noise_Position, reference->Noise_Position) << name;
            }
        }
    }
}

}  // namespace
}  // namespace brisquel::core::halftone

namespace brisquel::core::halftone {
namespace {

// Halftones one row over a window with both modules: the same lines, error rows, carried
// errors and noise position.
template <class T>
size_t First_Difference(const T& a, const T& b) {
    return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
}

::testing::AssertionResult Same_Row(Halftone_Module& fast, Halftone_Module& reference,
                                    const std::vector<uint8_t>& planes, int row, int16_t first,
                                    int16_t count) {
    const auto lines = static_cast<size_t>(Kernel_Line_Count(fast.Choose_Kernel()));
    std::vector<uint8_t> a(lines * fast.Line_Bytes()), b(a.size());
    fast.Halftone_Row(planes.data(), a.data(), static_cast<int16_t>(row), first, count);
    reference.Halftone_Row(planes.data(), b.data(), static_cast<int16_t>(row), first, count);
    if (a != b) return ::testing::AssertionFailure() << "lines differ at byte " << First_Difference(a, b);
    if (fast.Errors != reference.Errors)
        return ::testing::AssertionFailure()
               << "error rows differ at " << First_Difference(fast.Errors, reference.Errors);
    if (fast.Carried_Error != reference.Carried_Error)
        return ::testing::AssertionFailure() << "carried errors differ";
    if (fast.Noise_Position != reference.Noise_Position)
        return ::testing::AssertionFailure() << "noise positions differ";
    return ::testing::AssertionSuccess();
}

// The vector pass against the rules as written where its own shortcuts could go wrong:
// spans that start and end inside a byte (lines are whole bytes, as the raster pads them), errors near
// the ends of the 16-bit range (the exact truncating decays), blank stretches that still carry
// error (the skip of idle steps), carried errors of inks the kernel does not use, the joint
// cyan-magenta decision at low tones, and the two dot sizes with the light inks beside them.
TEST(HalftoneKernels, VectorPassEqualsTheReferenceAtTheEdges) {
    struct Case {
        uint32_t inkset, mode, algorithm;
    };
    const Case cases[] = {
        {kInksetCmykcm, 8, kQualityDiffusion}, {kInksetCmykcm, 3, kQualityDiffusion},
        {kInksetCmykcm, 6, kSpeedDiffusion},   {kInksetCmyk, 8, kSpeedDiffusion},
        {kInksetBlack, 6, kQualityDiffusion},  {kInksetBlack, 1, kQualityDiffusion},
        {kInksetCmy, 9, kSpeedDiffusion},      {kInksetCmyk, 6, kSpeedDiffusion},
        {kInksetCmyk, 8, kQualityDiffusion},   {kInksetCmy, 6, kQualityDiffusion},
        {kInksetCmyk, 3, kQualityDiffusion},   {kInksetCmykcm, 0, kQualityDiffusion},
        {kInksetCmyk, 10, kQualityDiffusion},  {kInksetCmy, 10, kSpeedDiffusion},
    };
    uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (const auto& c : cases) {
        for (const auto build : Builds_Run_Here())
            for (const int width : {40, 72}) {
                auto fast =
                    Create_Halftone_Module(c.inkset, c.algorithm, static_cast<int16_t>(width), 1, c.mode);
                auto reference =
                    Create_Halftone_Module(c.inkset, c.algorithm, static_cast<int16_t>(width), 1, c.mode);
                ASSERT_TRUE(fast && reference);
                reference->Use_Reference_Kernels = true;
                fast->Vector_Pass = build;
                std::vector<uint8_t> planes(6 * static_cast<size_t>(width));
                for (int row = 0; row < 40; ++row) {
                    if (row % 10 == 0) {
                        // Errors far out in both directions, also on inks the kernel leaves alone.
                        for (int k = 0; k < 6; ++k) {
                            const auto e =
                                static_cast<int16_t>(next() % 2 ? 32767 - next() % 40 : -32768 + next() % 40);
                            fast->Carried_Error[k] = reference->Carried_Error[k] = e;
                        }
                    }
                    for (size_t i = 0; i < planes.size(); ++i) {
                        const uint32_t r = next() % 8;
                        planes[i] = r < 3 ? 0 : r == 3 ? 255 : static_cast<uint8_t>(next() % 256);
                    }
                    if (row % 4 == 1) std::fill(planes.begin(), planes.end(), 0);
                    const auto first = static_cast<int16_t>(next() % 9);
                    const auto count = static_cast<int16_t>(width - first - static_cast<int>(next() % 7));
                    ASSERT_TRUE(Same_Row(*fast, *reference, planes, row, first, count))
                        << "inkset " << c.inkset << " mode " << c.mode << " width " << width << " row " << row
                        << " " << Vector_Pass_Name(build);
                }
            }
    }
}

}  // namespace
}  // namespace brisquel::core::halftone

namespace brisquel::core::halftone {
namespace {

// The vector pass steps over stretches whose errors it knows to be 0 without reading them:
// inked islands that move from row to row, rows halftoned over windows that leave earlier
// errors outside, and blank rows between, must still match the rules as written.
TEST(HalftoneKernels, VectorPassSkipsOnlyStretchesThatHoldNoError) {
    struct Case {
        uint32_t inkset, mode, algorithm;
    };
    const Case cases[] = {
        {kInksetCmykcm, 8, kQualityDiffusion}, {kInksetCmykcm, 0, kQualityDiffusion},
        {kInksetCmyk, 3, kQualityDiffusion},   {kInksetCmy, 10, kSpeedDiffusion},
        {kInksetBlack, 6, kQualityDiffusion},  {kInksetCmyk, 4, kQualityDiffusion},
    };
    constexpr int kWidth = 160;
    uint32_t seed = 4242;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (const auto& c : cases)
        for (const auto build : Builds_Run_Here()) {
            auto fast = Create_Halftone_Module(c.inkset, c.algorithm, kWidth, 1, c.mode);
            auto reference = Create_Halftone_Module(c.inkset, c.algorithm, kWidth, 1, c.mode);
            ASSERT_TRUE(fast && reference);
            reference->Use_Reference_Kernels = true;
            fast->Vector_Pass = build;
            std::vector<uint8_t> planes(6 * kWidth);
            for (int row = 0; row < 60; ++row) {
                // An island of ink somewhere on the row (none on every fifth row), and a window
                // that may start or end inside, beside or beyond it.
                std::fill(planes.begin(), planes.end(), 0);
                const int islandFirst = static_cast<int>(next() % kWidth);
                const int islandEnd = std::min(kWidth, islandFirst + 1 + static_cast<int>(next() % 40));
                if (row % 5 != 4)
                    for (int k = 0; k < 6; ++k)
                        for (int x = islandFirst; x < islandEnd; ++x)
                            planes[k * kWidth + x] = static_cast<uint8_t>(next() % 256);
                const auto first = static_cast<int16_t>(row % 3 == 0 ? 0 : next() % (kWidth / 2));
                const auto count = static_cast<int16_t>(
                    row % 3 == 0 ? kWidth : 1 + next() % static_cast<uint32_t>(kWidth - first));
                ASSERT_TRUE(Same_Row(*fast, *reference, planes, row, first, count))
                    << "inkset " << c.inkset << " mode " << c.mode << " row " << row << " "
                    << Vector_Pass_Name(build);
            }
        }
}

}  // namespace
}  // namespace brisquel::core::halftone

namespace brisquel::core::halftone {
namespace {

// The vector pass keeps each pixel's set-up from pass to pass: rows that repeat the row
// before (as the raster repeats an input row), rows where only some pixels change, and a
// switch between the builds of the pass in the middle of a page must still match the
// rules as written.
TEST(HalftoneKernels, VectorPassReusesSetUpsOnlyForTheSameTones) {
    struct Case {
        uint32_t inkset, mode;
    };
    const Case cases[] = {{kInksetCmy, 5}, {kInksetCmyk, 8}, {kInksetCmykcm, 5}, {kInksetCmyk, 3}};
    constexpr int kWidth = 120;
    uint32_t seed = 777;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (const auto& c : cases) {
        auto fast = Create_Halftone_Module(c.inkset, kQualityDiffusion, kWidth, 1, c.mode);
        auto reference = Create_Halftone_Module(c.inkset, kQualityDiffusion, kWidth, 1, c.mode);
        ASSERT_TRUE(fast && reference);
        reference->Use_Reference_Kernels = true;
        std::vector<uint8_t> planes(6 * kWidth);
        for (auto& t : planes) t = static_cast<uint8_t>(next() % 256);
        for (int row = 0; row < 48; ++row) {
            if (row % 2 == 0)
                for (int i = 0; i < 5; ++i)
                    planes[next() % planes.size()] = static_cast<uint8_t>(next() % 64);
            if (row % 8 == 0)
                for (auto& t : planes) t = static_cast<uint8_t>(next() % 256);
            // Every eight rows the next build: the chosen one, then each the processor runs.
            const auto builds = Builds_Run_Here();
            const size_t turn = static_cast<size_t>(row / 8) % (builds.size() + 1);
            fast->Vector_Pass = turn == 0 ? Vector_Pass_Build::Fastest : builds[turn - 1];
            ASSERT_TRUE(Same_Row(*fast, *reference, planes, row, 0, kWidth))
                << "inkset " << c.inkset << " mode " << c.mode << " row " << row;
        }
    }
}

}  // namespace
}  // namespace brisquel::core::halftone

namespace brisquel::core::halftone {
namespace {

// Away from the ink, the error that blank pixels carry settles until whole stretches repeat
// one step, and the vector pass reuses that step's results. A disc's rows (ink between wide
// blank margins and a blank hole, on a row wider than the disc) must still match the rules
// as written: where the error settles, where it changes again at the next ink, and across
// the row ends that serpentine and double passes carry it over.
TEST(HalftoneKernels, BlankStretchesThatRepeatAStepMatchTheRules) {
    struct Case {
        uint32_t inkset, mode, algorithm;
    };
    const Case cases[] = {
        {kInksetCmyk, 5, kQualityDiffusion}, {kInksetCmykcm, 5, kQualityDiffusion},
        {kInksetCmy, 8, kQualityDiffusion},  {kInksetCmykcm, 8, kQualityDiffusion},
        {kInksetCmyk, 3, kQualityDiffusion}, {kInksetCmykcm, 0, kQualityDiffusion},
        {kInksetCmy, 10, kSpeedDiffusion},   {kInksetBlack, 6, kQualityDiffusion},
    };
    constexpr int kWidth = 400, kRows = 64;
    for (const auto& c : cases)
        for (const auto build : Builds_Run_Here()) {
            auto fast = Make(c.inkset, c.algorithm, kWidth, c.mode);
            auto reference = Make(c.inkset, c.algorithm, kWidth, c.mode);
            ASSERT_TRUE(fast && reference);
            reference->Use_Reference_Kernels = true;
            fast->Vector_Pass = build;
            std::vector<uint8_t> planes(6 * kWidth);
            uint32_t seed = 2024;
            for (int row = 0; row < kRows; ++row) {
                std::fill(planes.begin(), planes.end(), 0);
                // A ring of ink from x 40 to 260 around a hole that closes halfway down.
                const int hole = row < kRows / 2 ? 30 : 0;
                for (int k = 0; k < 6; ++k)
                    for (int x = 40; x < 260; ++x) {
                        if (std::abs(x - 150) < hole) continue;
                        seed = seed * 1103515245u + 12345u;
                        planes[k * kWidth + x] = static_cast<uint8_t>(40 * k + x / 3 + (seed >> 28));
                    }
                ASSERT_TRUE(Same_Row(*fast, *reference, planes, row, 0, kWidth))
                    << "inkset " << c.inkset << " mode " << c.mode << " row " << row << " "
                    << Vector_Pass_Name(build);
            }
        }
}

}  // namespace
}  // namespace brisquel::core::halftone
