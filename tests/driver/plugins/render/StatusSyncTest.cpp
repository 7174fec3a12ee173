/*
 * Runs the status sync between a queue's stored settings and a simulated printer behind a pipe,
 * then looks at both ends. State goes out as recorded set transactions when either the
 * UseDefaultValues setting or the printer's own request calls for it. What the printer reports
 * comes back into the settings, so the tests compare stored values before and after a sync.
 * Several tests sync more than once, because what one sync clears or keeps decides what the next
 * one sends.
 */
#include "driver/plugins/render/StatusSync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/StatusPackets.h"
#include "platform/settings/Key.h"
#include "tests/driver/plugins/render/PrinterPipe.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::kPort;
using ::testing::ElementsAre;

// Googletest builds a new fixture for each test, so pipe_.sets() starts empty and then grows over
// every sync the test makes. Counts taken after a second sync are therefore totals.
class StatusSyncTest : public ::testing::Test {
protected:
    // The defaults go in first and are then overwritten with recognisable values. A fatal failure
    // here keeps the test body from running on half-prepared settings.
    void SetUp() override {
        spooler::PrinterInfo info;
        info.name = "disc1";
        info.makeAndModel = "Disc Printer";
        info.deviceUri = kPort;
        ASSERT_TRUE(settings_.InstallDefaults(info));
        // Stored state that differs from everything the printer holds.
        ASSERT_TRUE(settings_.WriteAlignValues(std::vector<std::uint32_t>{1, 2, 3, 4}));
        // The four bytes of counter 2 all differ, so a packet with the wrong byte order shows up:
        // 0x01020304 must travel as 01 02 03 04. The colour counters differ from one another to
        // expose a swapped index.
        InkCounters counters{};
        counters[2] = 0x01020304;  // LevelK0
        counters[5] = 0x51;        // LevelC0
        counters[8] = 0x52;        // LevelM0
        counters[11] = 0x53;       // LevelY0
        ASSERT_TRUE(settings_.WriteInkCounters(counters));
        // With the flag off, a sync sends stored state only if the test turns it on or the printer
        // asks.
        ASSERT_TRUE(settings_.WriteDword("UseDefaultValues", 0));
    }
    // Reads the key directly so that a test can compare all stored values at once. The key name is
    // dereferenced unchecked, so it must exist.
    settings::Key Key() { return settings::Key(settings::Hive::Machine, *settings_.SettingsKeyName()); }
    // The starting 99 is neither of the values the tests expect, so a read that leaves it
    // untouched cannot pass for 0 or 1.
    std::uint32_t AlignNeed() {
        std::uint32_t value = 99;
        EXPECT_TRUE(settings_.ReadAlignNeed(&value));
        return value;
    }
    // A missing value reads as 0xDEAD, which keeps it apart from a stored 0.
    std::uint32_t Dword(std::string_view name) { return settings_.ReadDword(name).value_or(0xDEAD); }
    InkCounters Counters() {
        InkCounters counters{};
        EXPECT_TRUE(settings_.ReadInkCounters(counters));
        return counters;
    }

    // Members are built in this order and destroyed in reverse: the temporary root outlives the
    // settings, and the pipe outlives the channel that names its port.
    brisquel::test::TempRoot root_;
    PrinterSettings settings_{"disc1"};
    test::PrinterPipe pipe_;
    PrinterChannel channel_{"disc1", kPort};
};

// In each expected packet the two bytes after 0xA5 give the length of the rest: 0x0B is 11 bytes,
// 0x0E is 14. The item number is at offsets 10 and 11, then the value's size, then the value, high
// byte first. So 03 05 01 04 at the end sets item 0x0305 to the one-byte value 4.
TEST_F(StatusSyncTest, UseDefaultValuesSendsTheStoredStateOnceInOrderAndIsCleared) {
    ASSERT_TRUE(settings_.WriteDword("UseDefaultValues", 1));
    const SyncResult result = SyncBidiStatus(channel_, settings_);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.pipeResult, kPipeReplyData);

    // One set transaction per item: CMYK alignment, the installed black-0 and colour-0
    // counters, the cartridge codes; the printer did not ask, so 0x0014 is left alone.
    EXPECT_THAT(
        pipe_.sets(),
        ElementsAre(
            Bytes{0xA5, 0x00, 0x0B, 0x50, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x01, 0x03, 0x00, 0x01, 0x01},
            Bytes{0xA5, 0x00, 0x0B, 0x50, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x01, 0x03, 0x01, 0x01, 0x02},
            Bytes{0xA5, 0x00, 0x0B, 0x50, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x01, 0x03, 0x04, 0x01, 0x03},
            Bytes{0xA5, 0x00, 0x0B, 0x50, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x01, 0x03, 0x05, 0x01, 0x04},
            Bytes{0xA5, 0x00, 0x0E, 0x50, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x01, 0x04, 0x00, 0x04, 0x01, 0x02,
                  0x03, 0x04},
            Bytes{0xA5, 0x00, 0x0E, 0x50, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x01, 0x04, 0x01, 0x04, 0x00, 0x00,
                  0x00, 0x51},
            Bytes{0xA5, 0x00, 0x0E, 0x50, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x01, 0x04, 0x02, 0x04, 0x00, 0x00,
                  0x00, 0x52},
            Bytes{0xA5, 0x00, 0x0E, 0x50, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x01, 0x04, 0x03, 0x04, 0x00, 0x00,
                  0x00, 0x53},
            Bytes{0xA5, 0x00, 0x0B, 0x50, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x55},
            Bytes{0xA5, 0x00, 0x0B, 0x50, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x01, 0x02, 0x00, 0x01, 0x35}));
    EXPECT_EQ(Dword("UseDefaultValues"), 0u);
    EXPECT_EQ(pipe_.printer().ItemValue(0x0305), 4u);
    // Read back from the printer: the same values.
    std::vector<std::uint32_t> align;
    ASSERT_TRUE(settings_.ReadAlignValues(align));
    EXPECT_THAT(align, ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(Counters()[2], 0x01020304u);
    EXPECT_EQ(AlignNeed(), 0u) << "the printer asked for nothing and reported no new cartridge";
    EXPECT_EQ(Dword("MediaSensed"), 0xFFFFu) << "not reported";

    // Once: the next sync sends nothing.
    EXPECT_TRUE(SyncBidiStatus(channel_, settings_).ok);
    // Still the ten of the first sync, since the list is never emptied.
    EXPECT_EQ(pipe_.sets().size(), 10u);
}

// Each case names a cartridge pair and the item numbers expected for it, in sending order. The
// alignment item and counters vary with the pair, while 0x0100 and 0x0200 close every list; the
// 8/1 pair sends nothing else.
TEST_F(StatusSyncTest, TheStoredStateSentFollowsTheCartridgeClass) {
    struct Case {
        std::uint32_t left, right;
        std::vector<std::uint16_t> keys;
    };
    const Case cases[] = {
        {0, 1, {0x0304, 0x0400, 0x0100, 0x0200}},                                          // K
        {3, 0, {0x0305, 0x0401, 0x0402, 0x0403, 0x0100, 0x0200}},                          // CMY
        {3, 2, {0x0320, 0x0401, 0x0402, 0x0403, 0x0404, 0x0405, 0x0406, 0x0100, 0x0200}},  // CMYKcm
        {8, 1, {0x0100, 0x0200}},                                                          // AltCMYK
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(settings_.WriteCartridges(c.left, c.right));
        // One value is enough, as no pair in this table sends more than one alignment item.
        ASSERT_TRUE(settings_.WriteAlignValues(std::vector<std::uint32_t>{7}));
        // Set again for each case because a successful sync clears it.
        ASSERT_TRUE(settings_.WriteDword("UseDefaultValues", 1));
        // Marks where this case's packets begin, as those of earlier cases stay in the list.
        const std::size_t before = pipe_.sets().size();
        SyncBidiStatus(channel_, settings_);
        std::vector<std::uint16_t> keys;
        const auto sets = pipe_.sets();
        for (std::size_t i = before; i < sets.size(); ++i)
            keys.push_back(static_cast<std::uint16_t>(sets[i][10] << 8 | sets[i][11]));
        EXPECT_EQ(keys, c.keys) << c.left << "/" << c.right;
    }
}

// The flag may be cleared only once the printer has taken the state; otherwise the stored values
// would never reach it. One refusal per try means a try stops at once instead of going on to the
// other nine items.
TEST_F(StatusSyncTest, APrinterThatRefusesEverySetKeepsUseDefaultValues) {
    ASSERT_TRUE(settings_.WriteDword("UseDefaultValues", 1));
    pipe_.RefuseSets(true);
    SyncBidiStatus(channel_, settings_);
    EXPECT_TRUE(pipe_.sets().empty());
    EXPECT_EQ(pipe_.refusedSets(), kStoredStateTries) << "each try ends at its first refused set";
    EXPECT_EQ(Dword("UseDefaultValues"), 1u);
    // The next sync, with a printer that takes them, still sends them.
    pipe_.RefuseSets(false);
    EXPECT_TRUE(SyncBidiStatus(channel_, settings_).ok);
    EXPECT_EQ(pipe_.sets().size(), 10u);
    EXPECT_EQ(Dword("UseDefaultValues"), 0u);
}

// UseDefaultValues stays 0 here, so the printer's request alone triggers the sending. The ten
// state packets come first and the eleventh sets item 0x0014 back to 0. Unlike a sync started by
// UseDefaultValues, this one also raises the alignment need.
TEST_F(StatusSyncTest, ThePrintersSyncRequestSendsTheStateClearsTheRequestAndNeedsAlignment) {
    ASSERT_TRUE(settings_.WriteAlignNeed(0));
    pipe_.printer().SetItem(BidiItem::Number(items::kSyncRequest, 1, 1));
    EXPECT_TRUE(SyncBidiStatus(channel_, settings_).ok);
    const auto sets = pipe_.sets();
    ASSERT_EQ(sets.size(), 11u);
    EXPECT_EQ(sets.back(),
              (Bytes{0xA5, 0x00, 0x0B, 0x50, 0xE0, 0x81, 0x00, 0x01, 0x00, 0x01, 0x00, 0x14, 0x01, 0x00}));
    EXPECT_EQ(pipe_.printer().ItemValue(items::kSyncRequest), 0u);
    EXPECT_EQ(AlignNeed(), 1u);
}

TEST_F(StatusSyncTest, ANewCartridgeInEitherSlotNeedsAlignment) {
    for (std::uint16_t slot : {items::kNewLeft, items::kNewRight}) {
        // The previous pass leaves the need at 1 and its slot marked new, so both are reset. The
        // sync with neither slot new shows that the later 1 comes from the slot under test.
        ASSERT_TRUE(settings_.WriteAlignNeed(0));
        pipe_.printer().SetItem(BidiItem::Number(items::kNewLeft, 1, 0));
        pipe_.printer().SetItem(BidiItem::Number(items::kNewRight, 1, 0));
        EXPECT_TRUE(SyncBidiStatus(channel_, settings_).ok);
        EXPECT_EQ(AlignNeed(), 0u);
        pipe_.printer().SetItem(BidiItem::Number(slot, 1, 1));
        EXPECT_TRUE(SyncBidiStatus(channel_, settings_).ok);
        EXPECT_EQ(AlignNeed(), 1u) << "item " << slot;
    }
}

TEST_F(StatusSyncTest, AnotherModelFailsAndNothingMoreIsWritten) {
    // Asks for a send, so that the empty set list proves the sync stopped at the identifier.
    ASSERT_TRUE(settings_.WriteDword("UseDefaultValues", 1));
    pipe_.printer().SetItem(BidiItem::Number(items::kDeviceIdentifier, 4, 0x12345678));
    pipe_.printer().SetItem(BidiItem::Number(items::kPrinterState, 1, 4));
    // Taken after the flag is written, so the final comparison also shows that UseDefaultValues is
    // still 1.
    settings::Values before = Key().GetAll();

    EXPECT_FALSE(SyncBidiStatus(channel_, settings_).ok);
    EXPECT_TRUE(pipe_.sets().empty());
    settings::Values after = Key().GetAll();
    EXPECT_EQ(after["ProductIdentifier"], settings::Value(std::uint32_t{0x12345678}));
    EXPECT_EQ(after["PrinterStatus"], settings::Value(std::uint32_t{4}));
    // The identifier and the printer state are recorded even for a wrong model. Dropping them from
    // both copies leaves the values that must not change.
    after.erase("ProductIdentifier");
    after.erase("PrinterStatus");
    before.erase("ProductIdentifier");
    before.erase("PrinterStatus");
    EXPECT_EQ(after, before);
}

// Reported items are merged into the stored ones position by position. With only the second
// alignment value reported, 1, 2, 3, 4 becomes 1, 9, 3, 4; an unreported item must not turn into
// 0.
TEST_F(StatusSyncTest, ItemsThePrinterDoesNotReportKeepTheStoredValues) {
    pipe_.printer().SetItem(BidiItem::Number(0x0402, 4, 777));  // LevelM0 reported
    pipe_.printer().SetItem(BidiItem::Number(0x0301, 1, 9));    // AlignCMYK_1 reported
    pipe_.Omit(
        {0x0400, 0x0401, 0x0403, 0x0404, 0x0405, 0x0406, 0x0407, 0x0408, 0x0409, 0x0300, 0x0304, 0x0305});
    EXPECT_TRUE(SyncBidiStatus(channel_, settings_).ok);
    const InkCounters counters = Counters();
    EXPECT_EQ(counters[2], 0x01020304u);
    EXPECT_EQ(counters[5], 0x51u);
    EXPECT_EQ(counters[8], 777u);
    EXPECT_EQ(counters[11], 0x53u);
    std::vector<std::uint32_t> align;
    ASSERT_TRUE(settings_.ReadAlignValues(align));
    EXPECT_THAT(align, ElementsAre(1, 9, 3, 4));
}

// The caller gets the pipe's own result along with the failure, so it can tell silence from a
// reply it could not accept.
TEST_F(StatusSyncTest, ASilentPrinterFailsWithThePipesResult) {
    pipe_.printer().SetSilent(true);
    const SyncResult result = SyncBidiStatus(channel_, settings_);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.pipeResult, kPipeNoReply);
}

}  // namespace
}  // namespace brisquel::driver
