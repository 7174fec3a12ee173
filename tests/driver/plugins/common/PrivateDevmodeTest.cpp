// The private print settings: defaults, the merge rules, the public resolution, and the
// settings as options and as raster header fields.
#include <gtest/gtest.h>

#include <array>

#include "driver/plugins/common/PrivateDevmode.h"
#include "driver/plugins/common/RasterSettings.h"

namespace brisquel::driver {
namespace {

TEST(PrivateDevmodeTest, DefaultsAreThoseOfANewQueue) {
    const PrivateDevmode d = DefaultDevmode();
    // Nine fields of four bytes each make 36. The numbers are written out instead of taken from
    // constants, so changing a constant shows up here.
    EXPECT_EQ(d.dwSize, 36u);
    EXPECT_EQ(d.dwSignature, 0x5452564Eu);
    EXPECT_EQ(d.dwVersion, 2u);
    EXPECT_EQ(d.dwOption, 0u);
    EXPECT_EQ(d.dwQualityShown, 1u);
    EXPECT_EQ(d.dwQualitySelection, 1u);
    EXPECT_EQ(d.dwQualityMode, 2u);
    // Not in step with the selection of 1: the defaults leave this working copy at 0, and
    // QualityItems fills it from the selection when it is built.
    EXPECT_EQ(d.dwQualityItem, 0u);
    EXPECT_EQ(d.dwPrintQualityItem, 2u);
}

TEST(PrivateDevmodeTest, MergeRepairsOutOfRangeValues) {
    struct Case {
        std::uint32_t selection, mode;
        std::uint32_t wantSelection, wantMode;
    };
    // Selections run from 0 to 2 and modes from 0 to 3. Each is repaired by itself, to 1 and 2:
    // {5, 1} keeps its mode and {1, 4} keeps its selection.
    const Case cases[] = {
        {0, 0, 0, 0},
        {2, 3, 2, 3},
        {3, 2, 1, 2},
        {5, 1, 1, 1},
        {1, 4, 1, 2},
        {1, 7, 1, 2},
        {0xFFFFFFFF, 0xFFFFFFFF, 1, 2},
    };
    for (const auto& c : cases) {
        PrivateDevmode in;
        in.dwQualitySelection = c.selection;
        in.dwQualityMode = c.mode;
        // Deliberately stale, like the signature below, so the expected values can only come from
        // the merge. The print-quality item is set to the repaired mode, not to the mode passed
        // in.
        in.dwPrintQualityItem = 0;
        in.dwSignature = 0;
        const PrivateDevmode out = MergeDevmode(in);
        EXPECT_EQ(out.dwQualitySelection, c.wantSelection) << c.selection;
        EXPECT_EQ(out.dwQualityMode, c.wantMode) << c.mode;
        EXPECT_EQ(out.dwPrintQualityItem, c.wantMode);
        // The merge sets this to 1 while the plain defaults have 0, so a merged devmode never
        // equals DefaultDevmode().
        EXPECT_EQ(out.dwOption, 1u);
        EXPECT_EQ(out.dwSignature, kDevmodeSignature);
    }
    // Quality mode 7 merges to 2, which gives 600 dpi.
    PrivateDevmode seven;
    seven.dwQualityMode = 7;
    EXPECT_EQ(PublicResolution(600, MergeDevmode(seven).dwQualityMode), 600);
}

TEST(PrivateDevmodeTest, PublicResolutionForEveryQuality) {
    struct Case {
        int q;
        std::uint32_t mode;
        int without5, with5;
    };
    // A negative q decides alone: -4 gives 1200 despite mode 1, and -5 gives 600 despite mode 3.
    // Otherwise modes 0 to 3 decide, so q 300 with mode 2 gives 600. In the row with mode 4, q
    // itself is the answer.
    const Case cases[] = {
        {600, 0, 1200, 600},  {600, 1, 600, 600}, {300, 2, 600, 600},  {0, 3, 300, 300},
        {1200, 4, 1200, 600}, {-4, 1, 1200, 600}, {-1, 0, 300, 300},   {-2, 0, 300, 300},
        {-3, 0, 600, 600},    {-5, 3, 600, 600},  {-100, 0, 600, 600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PublicResolution(c.q, c.mode, false), c.without5) << c.q << " " << c.mode;
        // The flag only lowers 1200 to 600; the other results in the table are the same with and
        // without it.
        EXPECT_EQ(PublicResolution(c.q, c.mode, true), c.with5) << c.q << " " << c.mode;
        // This model prints at most 600 dpi.
        EXPECT_EQ(PublicResolution(c.q, c.mode), c.with5);
    }
}

TEST(PrivateDevmodeTest, OptionsRoundTripAndMissingOptionsMeanDefaults) {
    // Compared with the merged defaults because the options are merged on the way in, which sets
    // dwOption.
    EXPECT_EQ(DevmodeFromOptions({}), MergeDevmode(DefaultDevmode()));
    // Text that is no number and a number below the range both end at the defaults, selection 1
    // and mode 2, without an error.
    EXPECT_EQ(DevmodeFromOptions({{"QovasQualityLevel", "x"}, {"QovasPrintQuality", "-1"}}),
              MergeDevmode(DefaultDevmode()));
    PrivateDevmode set;
    set.dwQualityShown = 0;
    set.dwQualitySelection = 2;
    set.dwQualityMode = 3;
    OptionValues options;
    // Only the shown flag, the selection and the mode are changed from the defaults, and the three
    // options carry them across. Comparing with the merged set checks that the remaining fields
    // are rebuilt alike.
    for (const auto& [name, value] : DevmodeToOptions(set)) options[name] = value;
    EXPECT_EQ(options.at("QovasQualityLevel"), "2");
    EXPECT_EQ(options.at("QovasAutoQuality"), "0");
    EXPECT_EQ(options.at("QovasPrintQuality"), "3");
    EXPECT_EQ(DevmodeFromOptions(options), MergeDevmode(set));
    // A job never brings a value the rules do not allow.
    const auto bad = DevmodeFromOptions({{"QovasQualityLevel", "5"}, {"QovasPrintQuality", "9"}});
    EXPECT_EQ(bad.dwQualitySelection, 1u);
    EXPECT_EQ(bad.dwQualityMode, 2u);
}

TEST(RasterSettingsTest, HeaderFieldsAreReadAndRangeChecked) {
    // The fields are read by position, and the eight not listed are zero. The values sit at upper
    // limits where there is one: 4 is still accepted as a media source, and 5 below is not.
    std::array<unsigned, 16> fields{1, 257, 1, 4, 0, 2, 3, 1};
    auto s = ReadRasterSettings(fields);
    EXPECT_EQ(s.colourFormat, 1u);
    EXPECT_EQ(s.paperMode, 257u);
    EXPECT_TRUE(s.scaledImage);
    EXPECT_EQ(s.mediaSourceCommand, 4u);
    EXPECT_EQ(s.devmode.dwQualityShown, 0u);
    EXPECT_EQ(s.devmode.dwQualitySelection, 2u);
    EXPECT_EQ(s.devmode.dwQualityMode, 3u);
    EXPECT_TRUE(s.monochrome);

    // Every field is now out of range. The first three numbers fall back to 0 and the quality
    // fields to their defaults 1, 1 and 2, while a flag counts as true for 1 but not for 9 or 3.
    fields = {7, 300, 9, 5, 12, 5, 7, 3};
    s = ReadRasterSettings(fields);
    EXPECT_EQ(s.colourFormat, 0u);
    EXPECT_EQ(s.paperMode, 0u);
    EXPECT_FALSE(s.scaledImage);
    EXPECT_EQ(s.mediaSourceCommand, 0u);
    EXPECT_EQ(s.devmode.dwQualityShown, 1u);
    EXPECT_EQ(s.devmode.dwQualitySelection, 1u);
    EXPECT_EQ(s.devmode.dwQualityMode, 2u);
    EXPECT_FALSE(s.monochrome);
    // A short field list reads as zeros.
    EXPECT_EQ(ReadRasterSettings(std::span<const unsigned>()).paperMode, 0u);
}

}  // namespace
}  // namespace brisquel::driver
