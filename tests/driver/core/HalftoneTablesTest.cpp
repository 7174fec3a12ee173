/*
 * Pins the constant halftoning tables to known samples and to rules that hold over a whole table.
 * The noise, curve and matrix tests compare stored values, the range tests require tone ranges
 * without gaps or overlaps, and the weight test redoes the error split with integer shifts. The
 * last test combines curves and noise, because their sum has to fit a signed 16-bit lane.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>

#include "driver/core/halftone/HalftoneData.h"

namespace brisquel::core::halftone {
namespace {

TEST(HalftoneTables, NoiseHoldsEachValueFourTimesBehindTheFixedHead) {
    const int head[16] = {178, 192, 37, 86, 55, 50, 160, 50, 162, 164, 169, 117, 247, 7, 169, 170};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(kNoise[i], head[i]);
    std::map<int, int> count;
    for (int i = 0; i < 1024; ++i) ++count[kNoise[i]];
    // 256 distinct keys between 1 and 256 mean that no value is absent, and four of each account
    // for all 1024 entries.
    ASSERT_EQ(count.size(), 256u);
    for (const auto& [value, n] : count) {
        EXPECT_GE(value, 1);
        EXPECT_LE(value, 256);
        EXPECT_EQ(n, 4) << value;
    }
    for (int i = 0; i < 1024; ++i) {
        EXPECT_EQ(kNoise[1024 + i], 2 * kNoise[i]);
        EXPECT_EQ(kNoise[2048 + i], 4 * kNoise[i]);
    }
    // The index is selector * 1024 + position. Selector 2 reads the quadrupled copy, so position
    // 5, whose plain value is 50, gives 200.
    EXPECT_EQ(kNoise[2 * 1024 + 5], 200);  // selector 2 at position 5
}

struct Curve_Case {
    const int32_t* curve;
    std::array<int, 11> samples;  // tones 1, 8, 16, 32, 64, 96, 128, 160, 192, 224, 255
    // The peak is stored apart from the samples because a curve may fall again after it: kCurve2
    // peaks at 1331 for tone 248 but ends at 1169 for tone 255.
    int maximum;
    int maximumTone;
};

TEST(HalftoneTables, CurvesPassTheirSampleTonesAndPeak) {
    // kCurve13 restarts halfway: it peaks at 3813 for tone 127 and drops to 1 at tone 128.
    const Curve_Case cases[] = {
        {kCurve8, {61, 283, 481, 911, 1161, 1761, 1485, 2093, 1895, 2937, 3823}, 3823, 255},
        {kCurve2, {29, 101, 165, 283, 481, 703, 823, 919, 1157, 1213, 1169}, 1331, 248},
        {kCurve4, {47, 165, 283, 481, 911, 1157, 1161, 1773, 1761, 2091, 1573}, 2233, 244},
        {kCurve0, {15, 47, 61, 101, 165, 213, 283, 353, 419, 485, 479}, 495, 228},
        {kCurve1, {15, 61, 101, 165, 283, 419, 481, 593, 703, 805, 907}, 907, 255},
        {kCurve9, {47, 189, 343, 432, 660, 817, 947, 1066, 1124, 1235, 1386}, 1386, 255},
        {kCurve10, {31, 225, 340, 357, 440, 499, 591, 673, 749, 823, 892}, 892, 255},
        {kCurve11, {15, 112, 170, 178, 248, 296, 315, 355, 392, 411, 430}, 438, 154},
        {kCurve13, {101, 481, 911, 1163, 1493, 1909, 1, 1149, 1467, 1881, 3807}, 3813, 127},
    };
    const int tones[11] = {1, 8, 16, 32, 64, 96, 128, 160, 192, 224, 255};
    for (const auto& c : cases) {
        EXPECT_EQ(c.curve[0], 0);
        for (int i = 0; i < 11; ++i) EXPECT_EQ(c.curve[tones[i]], c.samples[i]) << "tone " << tones[i];
        // max_element returns the first of several equal maxima, so maximumTone is the lowest tone
        // that reaches the peak.
        const auto peak = std::max_element(c.curve, c.curve + 256);
        EXPECT_EQ(*peak, c.maximum);
        EXPECT_EQ(peak - c.curve, c.maximumTone);
    }
}

// Walks the ranges in order, with next holding the first tone not yet covered. Ranges 0 to 10 and
// 11 to 127 move it to 11 and then 128, which is last + 1; a gap or overlap shows up as a first
// that differs from next.
template <size_t N>
void Expect_Covers_Once(const std::array<Tone_Range, N>& ranges, int last) {
    int next = 0;
    for (const auto& r : ranges) {
        EXPECT_EQ(r.first, next);
        EXPECT_LE(r.first, r.last);
        next = r.last + 1;
    }
    EXPECT_EQ(next, last + 1);
}

TEST(HalftoneTables, EveryScheduleAndSelectorCoversItsTonesOnce) {
    Expect_Covers_Once(kScheduleRangesA, 127);
    Expect_Covers_Once(kScheduleRangesG, 127);
    Expect_Covers_Once(kScheduleRangesB, 255);
    Expect_Covers_Once(kScheduleRangesC, 255);
    Expect_Covers_Once(kScheduleRangesD, 255);
    Expect_Covers_Once(kScheduleRangesE, 255);
    Expect_Covers_Once(kScheduleRangesF, 255);
    Expect_Covers_Once(kScheduleRangesH, 255);
    Expect_Covers_Once(kScheduleRangesJ, 255);
    Expect_Covers_Once(kSelectorRanges3, 255);
    Expect_Covers_Once(kSelectorRanges7, 255);
    Expect_Covers_Once(kSelectorRanges12, 255);
    Expect_Covers_Once(kSelectorRanges14, 255);
    // The ranges of A and G stop at 127, so tone 200 checks how the upper half is filled. A
    // expects the set of tone 55, which is 255 - 200, while G expects that of tone 72, which is
    // 200 - 128.
    EXPECT_EQ(kScheduleA[200], 16);  // the set of tone 55
    EXPECT_EQ(kScheduleG[200], 11);  // the set of tone 72
    EXPECT_EQ(kSelector12[87], 1);
    EXPECT_EQ(kSelector14[61], 1);
}

TEST(HalftoneTables, WeightSetsSplitByArithmeticShifts) {
    auto split = [](int set, int e) {
        const Weight_Set& w = kWeightSets[set];
        // Right shifts of a negative error round down: -9 gives -3, -2 and -1, where division
        // would give -2, -1 and 0. The two shares of -4 then leave -9 + 8 = -1 for the pixel
        // ahead.
        const int q = e >> 2, h = e >> 3, s = e >> 4;
        return std::pair{w.bq * q + w.bh * h + w.bs * s, w.dq * q + w.dh * h + w.ds * s};
    };
    EXPECT_EQ(split(16, -9), std::pair(-4, -4));  // ahead share -1
    EXPECT_EQ(split(16, 1024), std::pair(320, 320));
    // Nominal ahead share in sixteenths for every set.
    const int ahead[18] = {0, 15, 14, 14, 13, 13, 12, 11, 11, 10, 9, 8, 8, 8, 7, 7, 6, 6};
    for (int set = 1; set <= 17; ++set) {
        // 1600 divides exactly by 4, 8 and 16, so rounding cannot blur the shares. Set 16 gives
        // away 500 twice and keeps 600, which is 6 sixteenths. Entry 0 of ahead is only a filler,
        // as the loop starts at set 1.
        const auto [b, d] = split(set, 1600);
        EXPECT_EQ(1600 - b - d, ahead[set] * 100) << "W" << set;
    }
}

TEST(HalftoneTables, BayerMatrixAndClusterPermutation) {
    const uint8_t firstRow[16] = {0, 192, 48, 240, 12, 204, 60, 252, 3, 195, 51, 243, 15, 207, 63, 254};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(kMatrices[i], firstRow[i]);
    for (int half = 0; half < 2; ++half) {
        std::array<int, 256> seen{};
        for (int i = 0; i < 256; ++i) ++seen[kMatrices[half * 256 + i]];
        for (int v = 0; v < 254; ++v) EXPECT_EQ(seen[v], 1) << "matrix " << half << " value " << v;
        // With 254 held twice and 0 to 253 once each, all 256 cells are accounted for, and a tone
        // of 255 is greater than every entry.
        EXPECT_EQ(seen[254], 2);  // 255 is stored as 254
        EXPECT_EQ(seen[255], 0);
    }
}

// The vector pass adds threshold and noise in 16 bits, the noise as the plain table times 1,
// 2 or 4: the doubled and quadrupled tables must be exactly that, and no sum may wrap.
TEST(HalftoneTables, ThresholdsFitSixteenBits) {
    int noiseMax = 0;
    for (int i = 0; i < 1024; ++i) {
        EXPECT_EQ(kNoise[1024 + i], 2 * kNoise[i]) << i;
        EXPECT_EQ(kNoise[2048 + i], 4 * kNoise[i]) << i;
        EXPECT_GE(kNoise[i], 0) << i;
        // The noise is not negative, so the quadrupled copy holds the largest value: 4 * 256 =
        // 1024. Added to the highest curve value, 3823, that makes 4847, far below the limit.
        noiseMax = std::max(noiseMax, kNoise[2048 + i]);
    }
    for (const int32_t* curve :
         {kCurve0, kCurve1, kCurve2, kCurve4, kCurve8, kCurve9, kCurve10, kCurve11, kCurve13})
        for (int t = 0; t < 256; ++t) {
            EXPECT_GE(curve[t], 0);
            EXPECT_LT(curve[t] + noiseMax, 32767);
        }
}

}  // namespace
}  // namespace brisquel::core::halftone
