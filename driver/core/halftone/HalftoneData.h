/*
 * Expands short lists of tone ranges into 256-entry tables while compiling, so that a tone indexes
 * them directly at run time. A schedule entry is the number of a set in kWeightSets, and a
 * selector entry picks one of the three blocks of kNoise. The range lists are the source: a change
 * to one reaches its table through Expand_Ranges, and for two schedules a helper then derives the
 * upper half of the tones from the lower. Build_Matrices computes one threshold matrix and copies
 * the other from a literal.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Constant tables of the halftone module: noise, threshold curves and noise selectors,
// the two threshold matrices, the weight sets that split an error and the weight schedules
// that pick a set per tone. Read-only and shared by every module.
namespace brisquel::core::halftone {

// Plain, doubled and quadrupled noise tables, 1024 entries each, one behind the other:
// entry (selector x 1024 + position).
extern const int32_t kNoise[3 * 1024];

// Threshold curves by their table number (256 entries, indexed by tone).
extern const int32_t kCurve0[256];
// A const at namespace scope is private to its source file by default; extern makes all users
// share one definition.
extern const int32_t kCurve1[256];
extern const int32_t kCurve2[256];
extern const int32_t kCurve4[256];
extern const int32_t kCurve8[256];
extern const int32_t kCurve9[256];
extern const int32_t kCurve10[256];
extern const int32_t kCurve11[256];
extern const int32_t kCurve13[256];

// Both ends are inclusive, so {87, 87, 1} covers one tone. The value is a noise selector or a
// weight set number, depending on the list.
struct Tone_Range {
    int first;
    int last;
    int value;
};

// Tones that no range covers stay 0, and where ranges overlap the later one wins. In a schedule 0
// is the unused weight set, so the list has to cover every tone that no helper fills in
// afterwards. A range outside 0 to 255 would index past the table, which stops the build because
// the tables are constexpr.
template <std::size_t N>
constexpr std::array<uint8_t, 256> Expand_Ranges(const std::array<Tone_Range, N>& ranges) {
    std::array<uint8_t, 256> table{};
    for (const auto& r : ranges)
        for (int t = r.first; t <= r.last; ++t) table[t] = static_cast<uint8_t>(r.value);
    return table;
}

// Noise selectors (0 plain, 1 doubled, 2 quadrupled) by table number.
inline constexpr auto kSelectorRanges3 = std::to_array<Tone_Range>({{0, 248, 0}, {249, 255, 2}});
inline constexpr auto kSelector3 = Expand_Ranges(kSelectorRanges3);
// Tone 130 lies in 125 to 139 and selects block 2, so noise position 5 reads entry 2 x 1024 + 5 =
// 2053.
inline constexpr auto kSelectorRanges7 = std::to_array<Tone_Range>({{0, 124, 0},
                                                                    {125, 139, 2},
                                                                    {140, 167, 0},
                                                                    {168, 173, 2},
                                                                    {174, 175, 1},
                                                                    {176, 244, 0},
                                                                    {245, 246, 1},
                                                                    {247, 255, 2}});
inline constexpr auto kSelector7 = Expand_Ranges(kSelectorRanges7);
// Here and in the lists for 7 and 14, each doubled band touches a quadrupled one: 122 to 123 and
// 132 to 133 enclose 124 to 131. When an edge moves, the neighbouring range has to move with it,
// or a tone is left at 0 or set twice.
inline constexpr auto kSelectorRanges12 = std::to_array<Tone_Range>({{0, 62, 0},
                                                                     {63, 69, 2},
                                                                     {70, 83, 0},
                                                                     {84, 86, 2},
                                                                     {87, 87, 1},
                                                                     {88, 121, 0},
                                                                     {122, 123, 1},
                                                                     {124, 131, 2},
                                                                     {132, 133, 1},
                                                                     {134, 167, 0},
                                                                     {168, 168, 1},
                                                                     {169, 171, 2},
                                                                     {172, 185, 0},
                                                                     {186, 192, 2},
                                                                     {193, 255, 0}});
inline constexpr auto kSelector12 = Expand_Ranges(kSelectorRanges12);
inline constexpr auto kSelectorRanges14 = std::to_array<Tone_Range>(
    {{0, 31, 0},    {32, 34, 2},   {35, 41, 0},   {42, 43, 2},   {44, 60, 0},   {61, 61, 1},   {62, 65, 2},
     {66, 66, 1},   {67, 83, 0},   {84, 84, 1},   {85, 85, 2},   {86, 92, 0},   {93, 96, 2},   {97, 159, 0},
     {160, 162, 2}, {163, 169, 0}, {170, 171, 2}, {172, 188, 0}, {189, 189, 1}, {190, 193, 2}, {194, 194, 1},
     {195, 211, 0}, {212, 212, 1}, {213, 213, 2}, {214, 220, 0}, {221, 224, 2}, {225, 255, 0}});
inline constexpr auto kSelector14 = Expand_Ranges(kSelectorRanges14);
// A curve used with plain noise reads selector 0 at every tone.
inline constexpr std::array<uint8_t, 256> kPlainSelector{};

// A weight set as counts of the three shares q = e >> 2, h = e >> 3, s = e >> 4 in the
// down-behind share B and the down share D; the ahead share is e - B - D.
struct Weight_Set {
    // With e = 100 the shares are q = 25, h = 12 and s = 6. W7 gives B = 12 and D = 12 + 6 = 18,
    // which leaves 70 ahead; W17 gives B = 37 and D = 25, which leaves 38. Because the ahead share
    // is the remainder, it takes up what the shifts round off and the three parts add up to e.
    // Apart from rounding, the ahead share never grows from W1 (15/16) to W17 (3/8).
    uint8_t bq, bh, bs, dq, dh, ds;
};

// W1 .. W17 at indices 1 .. 17 (index 0 unused).
inline constexpr std::array<Weight_Set, 18> kWeightSets{{
    {0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 1},  // W1
    {0, 0, 0, 0, 1, 0},  // W2
    {0, 0, 1, 0, 0, 1},  // W3
    {0, 0, 2, 0, 0, 1},  // W4
    {0, 0, 1, 0, 0, 2},  // W5
    {0, 1, 0, 0, 1, 0},  // W6
    {0, 1, 0, 0, 1, 1},  // W7
    {0, 1, 1, 0, 1, 0},  // W8
    {1, 0, 0, 0, 1, 0},  // W9
    {1, 0, 1, 0, 1, 0},  // W10
    {1, 0, 0, 1, 0, 0},  // W11
    {1, 1, 0, 0, 1, 0},  // W12
    {1, 0, 1, 0, 1, 1},  // W13
    {1, 0, 1, 1, 0, 0},  // W14
    {1, 1, 0, 0, 1, 1},  // W15
    {1, 0, 1, 1, 0, 1},  // W16
    {1, 1, 0, 1, 0, 0},  // W17
}};

// Tone v takes the entry of 255 - v: 128 copies 127 and 255 copies 0. Only entries below 128 are
// read, so whatever the upper half held is lost and the loop order does not matter.
constexpr std::array<uint8_t, 256> Mirror_Upper_Half(std::array<uint8_t, 256> table) {
    for (int v = 128; v < 256; ++v) table[v] = table[255 - v];
    return table;
}

// Tone v takes the entry of v - 128, so 128 starts over at entry 0 and 255 copies 127.
constexpr std::array<uint8_t, 256> Repeat_Lower_Half(std::array<uint8_t, 256> table) {
    for (int v = 128; v < 256; ++v) table[v] = table[v - 128];
    return table;
}

// Weight schedules: tone -> weight set number.
inline constexpr auto kScheduleRangesA = std::to_array<Tone_Range>({{0, 1, 6},
                                                                    {2, 2, 8},
                                                                    {3, 5, 9},
                                                                    {6, 14, 10},
                                                                    {15, 32, 11},
                                                                    {33, 33, 14},
                                                                    {34, 40, 16},
                                                                    {41, 49, 15},
                                                                    {50, 62, 16},
                                                                    {63, 66, 11},
                                                                    {67, 69, 16},
                                                                    {70, 71, 12},
                                                                    {72, 78, 11},
                                                                    {79, 81, 13},
                                                                    {82, 83, 10},
                                                                    {84, 117, 11},
                                                                    {118, 124, 16},
                                                                    {125, 127, 17}});
// The list ends at 127 because the mirror supplies the rest: tone 200 reads entry 55, which is
// W16. Without it, tones from 128 up would name set 0, whose B and D are zero, and the whole error
// would go ahead.
inline constexpr auto kScheduleA = Mirror_Upper_Half(Expand_Ranges(kScheduleRangesA));
// This list spells out all 256 tones because it is not symmetric: tone 50 gets W10, but its mirror
// tone 205 gets W16.
inline constexpr auto kScheduleRangesB = std::to_array<Tone_Range>({{0, 2, 4},
                                                                    {3, 4, 6},
                                                                    {5, 9, 8},
                                                                    {10, 20, 9},
                                                                    {21, 57, 10},
                                                                    {58, 127, 11},
                                                                    {128, 132, 14},
                                                                    {133, 162, 16},
                                                                    {163, 199, 15},
                                                                    {200, 250, 16},
                                                                    {251, 255, 11}});
inline constexpr auto kScheduleB = Expand_Ranges(kScheduleRangesB);
// The single tones 103 and 121 drop back to W9 inside a run of W10, and 163 and 171 step up to
// W11. Merging the ranges around them would change the table.
inline constexpr auto kScheduleRangesC = std::to_array<Tone_Range>({{0, 8, 4},
                                                                    {9, 22, 6},
                                                                    {23, 40, 8},
                                                                    {41, 84, 9},
                                                                    {85, 102, 10},
                                                                    {103, 103, 9},
                                                                    {104, 120, 10},
                                                                    {121, 121, 9},
                                                                    {122, 162, 10},
                                                                    {163, 163, 11},
                                                                    {164, 170, 10},
                                                                    {171, 171, 11},
                                                                    {172, 228, 10},
                                                                    {229, 255, 11}});
inline constexpr auto kScheduleC = Expand_Ranges(kScheduleRangesC);
// The set number does not rise steadily with the tone: W11 holds from 29 to 64 and returns at 126,
// 144 and 168.
inline constexpr auto kScheduleRangesD = std::to_array<Tone_Range>({{0, 1, 4},
                                                                    {2, 2, 6},
                                                                    {3, 4, 8},
                                                                    {5, 10, 9},
                                                                    {11, 28, 10},
                                                                    {29, 64, 11},
                                                                    {65, 66, 14},
                                                                    {67, 81, 16},
                                                                    {82, 99, 15},
                                                                    {100, 125, 16},
                                                                    {126, 133, 11},
                                                                    {134, 139, 16},
                                                                    {140, 143, 12},
                                                                    {144, 157, 11},
                                                                    {158, 163, 13},
                                                                    {164, 167, 10},
                                                                    {168, 235, 11},
                                                                    {236, 248, 16},
                                                                    {249, 255, 17}});
inline constexpr auto kScheduleD = Expand_Ranges(kScheduleRangesD);
// W15 applies only to tones 209 to 217, between two bands of W11. For e = 100 that changes the
// split from B 25, D 25 and 50 ahead to B 37, D 18 and 45 ahead.
inline constexpr auto kScheduleRangesE = std::to_array<Tone_Range>({{0, 4, 4},
                                                                    {5, 11, 6},
                                                                    {12, 20, 8},
                                                                    {21, 42, 9},
                                                                    {43, 114, 10},
                                                                    {115, 208, 11},
                                                                    {209, 217, 15},
                                                                    {218, 255, 11}});
inline constexpr auto kScheduleE = Expand_Ranges(kScheduleRangesE);
// Like H and J, this schedule stays within W1 to W7, which use no quarter shares, so well over
// half of the error goes ahead at every tone.
inline constexpr auto kScheduleRangesF =
    std::to_array<Tone_Range>({{0, 3, 1}, {4, 17, 2}, {18, 165, 5}, {166, 230, 6}, {231, 255, 5}});
inline constexpr auto kScheduleF = Expand_Ranges(kScheduleRangesF);
// Lists only 0 to 127. Both ends hold W6, so the repeated half joins without a step: tones 127 and
// 128 both get W6. Tone 200 reads entry 72, which is W11.
inline constexpr auto kScheduleRangesG = std::to_array<Tone_Range>(
    {{0, 0, 6},      {1, 1, 8},     {2, 2, 9},      {3, 7, 10},     {8, 16, 11},    {17, 20, 16},
     {21, 24, 15},   {25, 31, 16},  {32, 33, 11},   {34, 34, 16},   {35, 35, 12},   {36, 39, 11},
     {40, 40, 13},   {41, 41, 10},  {42, 58, 11},   {59, 62, 16},   {63, 65, 17},   {66, 68, 16},
     {69, 85, 11},   {86, 86, 10},  {87, 88, 13},   {89, 91, 11},   {92, 92, 12},   {93, 94, 16},
     {95, 96, 11},   {97, 102, 16}, {103, 107, 15}, {108, 110, 16}, {111, 111, 14}, {112, 120, 11},
     {121, 124, 10}, {125, 126, 9}, {127, 127, 6}});
inline constexpr auto kScheduleG = Repeat_Lower_Half(Expand_Ranges(kScheduleRangesG));
inline constexpr auto kScheduleRangesH =
    std::to_array<Tone_Range>({{0, 18, 1}, {19, 98, 3}, {99, 204, 5}, {205, 241, 6}, {242, 255, 7}});
inline constexpr auto kScheduleH = Expand_Ranges(kScheduleRangesH);
// Differs from H near the top: W7 applies only from 164 to 184, then W6 returns. At tone 250 about
// 3/4 of the error goes ahead, against about 11/16 with H.
inline constexpr auto kScheduleRangesJ = std::to_array<Tone_Range>(
    {{0, 18, 1}, {19, 57, 3}, {58, 88, 5}, {89, 163, 6}, {164, 184, 7}, {185, 255, 6}});
inline constexpr auto kScheduleJ = Expand_Ranges(kScheduleRangesJ);
// Speed diffusion splits every error by W11.
inline constexpr auto kScheduleRangesSpeed = std::to_array<Tone_Range>({{0, 255, 11}});
// A constant schedule has the same shape as the others, so a lookup by tone needs no special case.
inline constexpr auto kScheduleSpeed = Expand_Ranges(kScheduleRangesSpeed);

// Both matrices share one array, so a single pointer reaches them: row r, column c is entry r x 16
// + c in the Bayer matrix and 256 further on in the cluster matrix. No entry is 255, so tone 255
// is greater than every entry of both.
constexpr std::array<uint8_t, 512> Build_Matrices() {
    std::array<uint8_t, 512> m{};
    // Bayer index matrix by doubling: M(2n) = [[4M, 4M+3], [4M+2, 4M+1]].
    int size = 1;
    // Rows stay 16 entries apart at every size; a matrix still smaller than 16 x 16 fills only the
    // top left corner.
    std::array<int, 256> cur{};
    while (size < 16) {
        std::array<int, 256> next{};
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c) {
                // The single 0 first becomes the rows 0 3 and 2 1, and the next round gives 0 12 3
                // 15 as its top row. Four rounds lead from size 1 to 16 and use each number from 0
                // to 255 once.
                int v = 4 * cur[r * 16 + c];
                next[r * 16 + c] = v;
                next[r * 16 + c + size] = v + 3;
                next[(r + size) * 16 + c] = v + 2;
                next[(r + size) * 16 + c + size] = v + 1;
            }
        cur = next;
        size *= 2;
    }
    // Only the entry in row 0, column 15 reaches 255; lowering it makes 254 appear twice.
    for (int i = 0; i < 256; ++i) m[i] = static_cast<uint8_t>(cur[i] == 255 ? 254 : cur[i]);
    // In the top left 8 x 8 block the numbers 0, 2, 4 and so on spiral outwards from the middle;
    // in the top right block they wind inwards up to 254. The lower eight rows repeat the upper
    // eight with the halves swapped and one added, so 84 becomes 85. The exception is 254, which
    // stays 254 and keeps 255 out.
    constexpr uint8_t cluster[256] = {
        84,  86,  88,  90,  92,  94,  96,  98,  142, 144, 146, 148, 150, 152, 154, 156,  //
        82,  40,  42,  44,  46,  48,  50,  100, 140, 194, 196, 198, 200, 202, 204, 158,  //
        80,  38,  12,  14,  16,  18,  52,  102, 138, 192, 230, 232, 234, 236, 206, 160,  //
        78,  36,  10,  0,   2,   20,  54,  104, 136, 190, 228, 250, 252, 238, 208, 162,  //
        76,  34,  8,   6,   4,   22,  56,  106, 134, 188, 226, 248, 254, 240, 210, 164,  //
        74,  32,  30,  28,  26,  24,  58,  108, 132, 186, 224, 246, 244, 242, 212, 166,  //
        72,  70,  68,  66,  64,  62,  60,  110, 130, 184, 222, 220, 218, 216, 214, 168,  //
        126, 124, 122, 120, 118, 116, 114, 112, 128, 182, 180, 178, 176, 174, 172, 170,  //
        143, 145, 147, 149, 151, 153, 155, 157, 85,  87,  89,  91,  93,  95,  97,  99,   //
        141, 195, 197, 199, 201, 203, 205, 159, 83,  41,  43,  45,  47,  49,  51,  101,  //
        139, 193, 231, 233, 235, 237, 207, 161, 81,  39,  13,  15,  17,  19,  53,  103,  //
        137, 191, 229, 251, 253, 239, 209, 163, 79,  37,  11,  1,   3,   21,  55,  105,  //
        135, 189, 227, 249, 254, 241, 211, 165, 77,  35,  9,   7,   5,   23,  57,  107,  //
        133, 187, 225, 247, 245, 243, 213, 167, 75,  33,  31,  29,  27,  25,  59,  109,  //
        131, 185, 223, 221, 219, 217, 215, 169, 73,  71,  69,  67,  65,  63,  61,  111,  //
        129, 183, 181, 179, 177, 175, 173, 171, 127, 125, 123, 121, 119, 117, 115, 113,  //
    };
    for (int i = 0; i < 256; ++i) m[256 + i] = cluster[i];
    return m;
}

// The Bayer matrix (16 x 16, row by row) with the cluster matrix directly behind it.
inline constexpr std::array<uint8_t, 512> kMatrices = Build_Matrices();

}  // namespace brisquel::core::halftone
