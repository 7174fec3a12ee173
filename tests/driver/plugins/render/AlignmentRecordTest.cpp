/*
 * Checks how stored alignment values become the record a print job carries. One test hands plain
 * arrays to the placing function and compares its output byte by byte. The others go through a
 * printer's settings: the fixture installs the printer's defaults, a test then changes the values
 * or cartridges its case needs, and the load must give the expected record or fail.
 */
#include "driver/plugins/render/AlignmentRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/plugins/common/Cartridges.h"
#include "platform/settings/Key.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Lays the value out lowest byte first, whatever the host's byte order: 0x01020304 becomes 4, 3,
// 2, 1.
std::vector<std::uint8_t> Bin4(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

TEST(OEMAlignmentMatch, PlacesTheValuesOfEachClass) {
    const int in[6] = {11, 12, 13, 14, 15, 16};
    struct Case {
        int cls;
        std::array<std::uint8_t, 6> expected;  // 0xEE: left as it was
    };
    // A class may use one input twice or leave some out: class 1 puts 11 in bytes 2 and 4, class 3
    // puts 14 and 13 in bytes 4 and 5 and drops 15 and 16. Only class 2 places all six.
    const Case cases[] = {
        {0, {0xEE, 0xEE, 0xEE, 11, 0xEE, 11}}, {1, {0xEE, 0xEE, 11, 0xEE, 11, 0xEE}},
        {2, {11, 12, 16, 15, 13, 14}},         {3, {11, 12, 0xEE, 0xEE, 14, 13}},
        {4, {0xEE, 0xEE, 0xEE, 11, 0xEE, 11}}, {6, {0xEE, 0xEE, 0xEE, 11, 0xEE, 11}},
    };
    for (const Case& c : cases) {
        std::uint8_t out[7];
        // Refilled for each case, so that a byte written for one class cannot pass for a write of
        // the next.
        std::fill(std::begin(out), std::end(out), 0xEE);
        OEMAlignmentMatch(c.cls, out, in);
        EXPECT_THAT(std::span(out, 6), ElementsAreArray(c.expected)) << "class " << c.cls;
        EXPECT_EQ(out[6], 0xEE) << "the black skew byte is never written";
    }
    EXPECT_EQ(PassCorePrinterID(), 1);
}

class LoadAlignmentBytesTest : public ::testing::Test {
protected:
    void SetUp() override {
        spooler::PrinterInfo info;
        info.name = "disc1";
        info.makeAndModel = "Disc Printer";
        info.deviceUri = "qovas:/dev/usb/lp0";
        ASSERT_TRUE(settings_.InstallDefaults(info));
    }
    settings::Key Key() { return settings::Key(settings::Hive::Machine, *settings_.SettingsKeyName()); }

    // Members are built in this order, so the temporary root exists before the settings object and
    // outlives it.
    test::TempRoot root_;
    PrinterSettings settings_{"disc1"};
};

TEST_F(LoadAlignmentBytesTest, StoredCmykValuesMakeTheModelsRecord) {
    ASSERT_TRUE(settings_.WriteAlignValues(std::vector<std::uint32_t>{21, 22, 23, 24}));
    JobAlignment alignment;
    ASSERT_TRUE(LoadAlignmentBytes(settings_, false, alignment));
    // The same layout as class 2 above with four values at hand: 23 and 24 land in bytes 4 and 5,
    // while bytes 2 and 3, which take the sixth and fifth value, are 0.
    EXPECT_THAT(alignment.record, ElementsAre(21, 22, 0, 0, 23, 24, 0));
    EXPECT_EQ(alignment.cartLeft, 7u);
    EXPECT_EQ(alignment.cartRight, 6u);
}

TEST_F(LoadAlignmentBytesTest, RemotePrinterTakesTheModelsDefaults) {
    ASSERT_TRUE(settings_.WriteAlignValues(std::vector<std::uint32_t>{21, 22, 23, 24}));
    // The installed cartridges already load as 7 and 6 in the local case, so different ones are
    // stored here to show that a remote printer's load does not use them.
    ASSERT_TRUE(settings_.WriteCartridges(0, 1));
    JobAlignment alignment;
    ASSERT_TRUE(LoadAlignmentBytes(settings_, true, alignment));
    EXPECT_THAT(alignment.record, ElementsAre(5, 5, 0, 0, 10, 10, 0));
    EXPECT_EQ(alignment.cartLeft, 7u);
    EXPECT_EQ(alignment.cartRight, 6u);
}

TEST_F(LoadAlignmentBytesTest, SixInkClassKeepsTheModelsSingleValue) {
    ASSERT_TRUE(settings_.WriteCartridges(3, 2));
    auto key = Key();
    // Four values are stored under class 3's names, 31 to 34, so that the record shows how many of
    // them are taken.
    for (std::uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(key.SetBinary(AlignValueName(3, i), Bin4(31 + i)));
    JobAlignment alignment;
    ASSERT_TRUE(LoadAlignmentBytes(settings_, false, alignment));
    // The class keeps the model's count of values (one); the others read as 0.
    EXPECT_THAT(alignment.record, ElementsAre(31, 0, 0, 0, 0, 0, 0));
}

TEST_F(LoadAlignmentBytesTest, FailsWhenACartridgeCannotBeRead) {
    ASSERT_TRUE(Key().DeleteValue("CartRight"));
    JobAlignment alignment;
    alignment.record.fill(0x77);
    EXPECT_FALSE(LoadAlignmentBytes(settings_, false, alignment));
}

}  // namespace
}  // namespace brisquel::driver
