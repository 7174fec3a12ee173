/*
 * Tests the logic behind the cartridge wizard and the alignment pages without any window. In the
 * wizard, Select checks one slot against the printer's report, Validate checks the pair, and
 * Commit sends and stores the result and marks an alignment as needed. The alignment form turns
 * typed texts into limited values, and both its Accept and its Cancel clear that mark. Tests on
 * the fixture also look at the printer's stored settings, while the others work on the wizard
 * object alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/plugins/common/AlignmentModels.h"
#include "driver/plugins/common/CartridgeWizardModel.h"
#include "driver/plugins/common/ModelProfile.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

constexpr std::uint32_t kBlack = 1;
constexpr std::uint32_t kColour = 3;
constexpr std::uint32_t kBlack0 = 6;
constexpr std::uint32_t kColour0 = 7;
// The class that results from a colour cartridge on the left and a black one on the right.
constexpr std::uint32_t kCmykClass = 2;
using enum WizardSlot;

class MaintenanceModelsTest : public ::testing::Test {
protected:
    // The flags and counters start at non-zero values, so a test can see whether a call cleared
    // them or left them alone.
    void SetUp() override {
        ASSERT_TRUE(settings_.WriteCartridges(kColour, kBlack));
        ASSERT_TRUE(settings_.WriteAlignNeed(1));
        ASSERT_TRUE(settings_.WriteDword(kUseDefaultValues, 1));
        InkCounters counters{};
        counters.fill(1000);
        ASSERT_TRUE(settings_.WriteInkCounters(counters));
    }
    // Starts at 99, which no test expects, so a read that stores nothing fails the comparison.
    std::uint32_t AlignNeed() const {
        std::uint32_t value = 99;
        settings_.ReadAlignNeed(&value);
        return value;
    }

    test::TempRoot root_;
    PrinterSettings settings_{"disc1"};
};

// The leading 0 is the pipe result of a successful request. Failures are written out as {1008, 0,
// 0} and the like.
PrinterCartridgeReply Reports(std::uint32_t left, std::uint32_t right) {
    return {0, left, right};
}

TEST(CartridgeWizardLists, FixedOrderFilteredByMask) {
    // The positions in these lists are the indexes that Select takes further down: on the left 0
    // is type 3, 1 is type 7 and 2 is "No Cartridge"; on the right they are types 1, 6 and none.
    EXPECT_EQ(CartridgeWizardModel::SlotTypes(kLeftSlotCaps),
              (std::vector<std::uint32_t>{kColour, kColour0, 0}));
    EXPECT_EQ(CartridgeWizardModel::SlotTypes(kRightSlotCaps),
              (std::vector<std::uint32_t>{kBlack, kBlack0, 0}));
    // Nine bits are set and types 0 to 8 come out, in the list's own order and not by number.
    EXPECT_EQ(CartridgeWizardModel::SlotTypes(0x1FF),
              (std::vector<std::uint32_t>{3, 5, 7, 1, 4, 6, 2, 0, 8}));
    EXPECT_TRUE(CartridgeWizardModel::SlotTypes(0).empty());
}

TEST(CartridgeWizard, StartsUnselectedBothNewAndDisabled) {
    // The stored types are handed in, but they don't preselect anything: -1 means no choice yet.
    CartridgeWizardModel wizard(GetCartridgeCaps(), kColour, kBlack);
    for (WizardSlot slot : {Left, Right}) {
        EXPECT_EQ(wizard.Selection(slot), -1);
        EXPECT_TRUE(wizard.IsNew(slot));
        EXPECT_FALSE(wizard.RadiosEnabled(slot));
    }
    EXPECT_FALSE(wizard.ContinueEnabled());
}

TEST(CartridgeWizard, SelectionFollowsThePrinterReply) {
    struct Case {
        const char* what;
        PrinterCartridgeReply reply;
        int warning;
        int selection;
        bool radios;
        bool continueEnabled;
    };
    // An empty slot, an unknown code or a failed request takes the selection back to -1. A busy
    // printer leaves the choice standing on the stored type but keeps Continue disabled. In the
    // first row Continue is enabled with the right slot still unselected; Validate catches that
    // case later.
    const Case cases[] = {
        {"cartridge reported", Reports(kColour, kBlack), 0, 0, true, true},
        {"slot empty", Reports(0, kBlack), kStringInsertCartridge, -1, false, false},
        {"unknown code", Reports(kCartridgeUnknown, kBlack), kStringInsertCartridge, -1, false, false},
        {"not reachable", {1008, 0, 0}, kStringNoPrinterAnswer, -1, false, false},
        {"no answer", {1010, 0, 0}, kStringNoPrinterAnswer, -1, false, false},
        {"busy: stored type decides", {1009, 0, 0}, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        CartridgeWizardModel wizard(GetCartridgeCaps(), kColour, kBlack);
        int asked = 0;
        EXPECT_EQ(wizard.Select(Left, 0,
                                [&] {
                                    ++asked;
                                    return c.reply;
                                }),
                  c.warning)
            << c.what;
        EXPECT_EQ(asked, 1) << c.what;
        EXPECT_EQ(wizard.Selection(Left), c.selection) << c.what;
        EXPECT_EQ(wizard.RadiosEnabled(Left), c.radios) << c.what;
        EXPECT_EQ(wizard.ContinueEnabled(), c.continueEnabled) << c.what;
    }
}

TEST(CartridgeWizard, NoCartridgeEntryWaitsForDetectionAndAsksNothing) {
    CartridgeWizardModel wizard(GetCartridgeCaps(), kColour, kBlack);
    int asked = 0;
    auto ask = [&] {
        ++asked;
        return Reports(kColour, kBlack);
    };
    // Index 2 is "No Cartridge", which needs no request. It can't enable Continue by itself: a
    // cartridge must first have been reported for the other slot, as happens below.
    EXPECT_EQ(wizard.Select(Right, 2, ask), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(wizard.ContinueEnabled());
    EXPECT_EQ(wizard.Select(Left, 0, ask), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(wizard.Select(Right, 2, ask), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(wizard.RadiosEnabled(Right));
    EXPECT_TRUE(wizard.ContinueEnabled());
    EXPECT_EQ(wizard.Chosen(Right), 0u);
}

TEST(CartridgeWizard, ContinueValidation) {
    auto ok = [] { return Reports(kColour, kBlack); };
    {
        CartridgeWizardModel wizard(GetCartridgeCaps(), kColour, kBlack);
        wizard.Select(Left, 0, ok);
        // Continue would be enabled here after the left selection, so this check is what stops an
        // incomplete pair.
        EXPECT_EQ(wizard.Validate({}), kStringInvalidCombination) << "right unselected";
    }
    {
        // Both "No Cartridge": the invalid class.
        CartridgeWizardModel wizard(GetCartridgeCaps(), kColour, kBlack);
        wizard.Select(Left, 0, ok);
        // Replaces the left choice made a line above, so that both slots end on type 0.
        wizard.Select(Left, 2, ok);
        wizard.Select(Right, 2, ok);
        EXPECT_EQ(wizard.Validate({}), kStringInvalidCombination);
    }
    {
        CartridgeWizardModel wizard(GetCartridgeCaps(), kColour, kBlack);
        wizard.Select(Left, 0, ok);
        wizard.Select(Right, 0, ok);
        EXPECT_EQ(wizard.Validate({}), 0) << "without bidi nothing is asked";
        EXPECT_EQ(wizard.Validate(ok), 0);
        // Validate asks the printer again. A slot that is now reported empty loses its selection,
        // while the right one, still reported as chosen, keeps its own.
        EXPECT_EQ(wizard.Validate([] { return Reports(0, kBlack); }), kStringInvalidCombination);
        EXPECT_EQ(wizard.Selection(Left), -1);
        EXPECT_EQ(wizard.Selection(Right), 0);
    }
}

TEST_F(MaintenanceModelsTest, BothSlotsReportedEmptyStoresNothing) {
    CartridgeWizardModel wizard(GetCartridgeCaps(), kColour, kBlack);
    auto ok = [] { return Reports(kColour0, kBlack0); };
    // Index 1 picks types 7 and 6, which differ from the stored 3 and 1. If anything were stored,
    // the comparison at the end would show it.
    wizard.Select(Left, 1, ok);
    wizard.Select(Right, 1, ok);
    EXPECT_EQ(wizard.Validate([] { return Reports(0, 0); }), kStringInsertCartridge);
    EXPECT_EQ(wizard.Selection(Left), -1);
    EXPECT_EQ(wizard.Selection(Right), -1);
    EXPECT_FALSE(wizard.ContinueEnabled());
    std::uint32_t left = 0, right = 0;
    ASSERT_TRUE(settings_.ReadCartridges(&left, &right));
    EXPECT_EQ(left, kColour);
    EXPECT_EQ(right, kBlack);
}

TEST_F(MaintenanceModelsTest, LeftUsedRightNewKeepsLeftCountersAndZeroesRight) {
    // Cleared first, so that the 1 read at the end can only come from Commit.
    ASSERT_TRUE(settings_.WriteAlignNeed(0));
    CartridgeWizardModel wizard(GetCartridgeCaps(), kColour, kBlack);
    auto ok = [] { return Reports(kColour, kBlack); };
    wizard.Select(Left, 0, ok);
    wizard.Select(Right, 0, ok);
    // Both slots start as new, so only the used one has to be changed. Its counters must survive,
    // while those of the new cartridge on the right go back to zero.
    wizard.SetNew(Left, false);
    ASSERT_EQ(wizard.Validate(ok), 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sent;
    ASSERT_TRUE(wizard.Commit(settings_, [&](std::uint32_t l, std::uint32_t r) {
        sent.emplace_back(l, r);
        return true;
    }));
    // The types go out in a single call, left before right.
    EXPECT_EQ(sent, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{kColour, kBlack}}));
    InkCounters counters{};
    ASSERT_TRUE(settings_.ReadInkCounters(counters));
    EXPECT_EQ(counters[3], 1000u);  // C of the colour cartridge kept
    EXPECT_EQ(counters[6], 1000u);
    EXPECT_EQ(counters[0], 0u);  // K of the new black cartridge
    EXPECT_EQ(AlignNeed(), 1u);
}

TEST_F(MaintenanceModelsTest, PromptContinueNeedsACartridge) {
    EXPECT_TRUE(AlignmentPromptModel(settings_).ContinueEnabled());
    ASSERT_TRUE(settings_.WriteCartridges(0, 0));
    EXPECT_FALSE(AlignmentPromptModel(settings_).ContinueEnabled());
}

TEST_F(MaintenanceModelsTest, AlignmentFormSectionsAndChecks) {
    AlignmentFormModel form(settings_);
    EXPECT_EQ(form.cartridgeClass(), kCmykClass);
    EXPECT_EQ(form.SectionCount(), 4u);
    struct Case {
        std::size_t section;
        const char* text;
        std::uint32_t value;
    };
    // Section 0 is limited to 14 and sections 2 and 3 to 20, so "35" becomes 14 or 20. A text that
    // isn't made up of digits alone, such as "1x" or "-3", counts as 0, as does an empty one.
    // Section 4 lies past the four sections of this class and gives 0.
    const Case cases[] = {
        {0, "35", 14}, {0, "x", 0},   {0, "", 0},    {0, "7", 7}, {0, "-3", 0},
        {0, "1x", 0},  {2, "35", 20}, {3, "20", 20}, {4, "9", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(form.CheckedValue(c.section, c.text), c.value) << c.section << " " << c.text;
    }
    // A step changes the value by one and stays within the section's range: 14 stays 14 going up
    // and 0 stays 0 going down. "30" is brought down to the limit of 20, and "x" counts as 0.
    EXPECT_EQ(form.Scrolled(0, "3", true), 4u);
    EXPECT_EQ(form.Scrolled(0, "14", true), 14u);
    EXPECT_EQ(form.Scrolled(0, "0", false), 0u);
    EXPECT_EQ(form.Scrolled(2, "30", true), 20u);
    EXPECT_EQ(form.Scrolled(2, "x", false), 0u);

    ASSERT_TRUE(settings_.WriteCartridges(0, kBlack));
    EXPECT_EQ(AlignmentFormModel(settings_).SectionCount(), 1u);
}

TEST_F(MaintenanceModelsTest, AlignmentOkStoresSendsAndClears) {
    AlignmentFormModel form(settings_);
    // Six texts for four sections: the last two are ignored. "35" is limited to 14 and "x" becomes
    // 0, so 14, 0, 12 and 4 are sent.
    const std::vector<std::string> texts = {"35", "x", "12", "4", "", ""};
    std::vector<std::uint32_t> sent;
    int resumed = 0;
    ASSERT_TRUE(form.Accept(
        texts,
        [&](std::span<const std::uint32_t> v) {
            sent.assign(v.begin(), v.end());
            return true;
        },
        true,
        [&] {
            ++resumed;
            return true;
        }));
    EXPECT_EQ(sent, (std::vector<std::uint32_t>{14, 0, 12, 4}));
    std::vector<std::uint32_t> stored;
    ASSERT_TRUE(settings_.ReadAlignValues(stored));
    EXPECT_EQ(stored, sent);
    EXPECT_EQ(AlignNeed(), 0u);
    EXPECT_EQ(settings_.ReadDword(kUseDefaultValues), 0u);
    EXPECT_EQ(resumed, 1);
    // A newly built form shows the stored value, 14, and not the 35 that was typed.
    EXPECT_EQ(AlignmentFormModel(settings_).InitialText(0), "14");
}

// Cancelling keeps the old alignment values but still clears both flags, so the alignment isn't
// asked for again because of them.
TEST_F(MaintenanceModelsTest, AlignmentCancelStillClearsAlignNeed) {
    std::vector<std::uint32_t> before;
    ASSERT_TRUE(settings_.ReadAlignValues(before));
    int resumed = 0;
    // The first argument says that there is no bidi, so the resume callback must not run. With
    // true, as in the test above, it runs once.
    ASSERT_TRUE(AlignmentFormModel(settings_).Cancel(false, [&] {
        ++resumed;
        return true;
    }));
    EXPECT_EQ(AlignNeed(), 0u);
    EXPECT_EQ(settings_.ReadDword(kUseDefaultValues), 0u);
    EXPECT_EQ(resumed, 0) << "without bidi nothing was paused";
    std::vector<std::uint32_t> after;
    ASSERT_TRUE(settings_.ReadAlignValues(after));
    EXPECT_EQ(after, before);
}

// The picture depends on both the class and the section: section 2 gives 205 with a black
// cartridge on the right and 207 with type 2 there. A new form is built after each change of
// cartridges.
TEST_F(MaintenanceModelsTest, ExamplePictures) {
    AlignmentFormModel cmyk(settings_);
    EXPECT_EQ(cmyk.ExamplePictureId(0), 202);
    EXPECT_EQ(cmyk.ExamplePictureId(2), 205);
    EXPECT_EQ(cmyk.ExamplePictureId(5), 204);
    ASSERT_TRUE(settings_.WriteCartridges(kColour, 0));
    EXPECT_EQ(AlignmentFormModel(settings_).ExamplePictureId(0), 251);
    ASSERT_TRUE(settings_.WriteCartridges(kColour, 2));
    AlignmentFormModel photo(settings_);
    EXPECT_EQ(photo.ExamplePictureId(2), 207);
    EXPECT_EQ(photo.ExamplePictureId(3), 204);
    // This combination has no picture for section 4, and 0 stands for none.
    EXPECT_EQ(photo.ExamplePictureId(4), 0);
}

}  // namespace
}  // namespace brisquel::driver
