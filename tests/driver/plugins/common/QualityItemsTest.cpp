// The printing preferences' item rules, one case per rule.
#include <gtest/gtest.h>

#include <functional>

#include "driver/plugins/common/QualityItems.h"

namespace brisquel::driver {
namespace {

// Sets just the three fields the items start from. The working copies dwQualityItem and
// dwPrintQualityItem are left alone, so a test sees whether QualityItems fills them.
PrivateDevmode Settings(std::uint32_t shown, std::uint32_t selection, std::uint32_t mode) {
    PrivateDevmode d;
    d.dwQualityShown = shown;
    d.dwQualitySelection = selection;
    d.dwQualityMode = mode;
    return d;
}

TEST(QualityItemsTest, ItemsStartFromTheSettingsAndTheCartridges) {
    // Class 2 is the one that offers the colour choice, so the monochrome request is kept here.
    const QualityItems items(Settings(0, 2, 3), 2, kColourMonochrome);
    EXPECT_EQ(items.quality().selection, 2u);
    EXPECT_EQ(items.devmode().dwQualityItem, 2u);
    EXPECT_EQ(items.printQuality().selection, 3u);
    EXPECT_EQ(items.devmode().dwPrintQualityItem, 3u);
    // The flag runs the other way round from the box: dwQualityShown 0 means checked, and 1 means
    // cleared. Only a checked box enables the print-quality item.
    EXPECT_TRUE(items.checkBoxChecked());
    EXPECT_TRUE(items.printQuality().enabled);
    EXPECT_TRUE(items.colour().enabled);
    EXPECT_EQ(items.colour().selection, kColourMonochrome);
    // Only CMYK offers the colour choice; the other classes print in colour, item disabled.
    for (std::uint32_t cartridgeClass : {0u, 1u, 3u}) {
        // Asks for monochrome on purpose: the item must replace the request with colour, not
        // merely be disabled while still showing it.
        const QualityItems fixed(Settings(1, 1, 2), cartridgeClass, kColourMonochrome);
        EXPECT_EQ(fixed.colour().selection, kColourColour) << cartridgeClass;
        EXPECT_FALSE(fixed.colour().enabled);
        EXPECT_FALSE(fixed.checkBoxChecked());
        EXPECT_FALSE(fixed.printQuality().enabled);
    }
}

TEST(QualityItemsTest, EachRuleOfTheItems) {
    struct Case {
        const char* name;
        PrivateDevmode start;
        std::function<QualityAnswer(QualityItems&)> event;
        QualityAnswer answer;
        // Kept apart from the shown item because the two can differ. When the page becomes active
        // with the box cleared, selection 2 and mode 1, the copy stays 1 while the item shows 3.
        std::uint32_t qualityItem, printQualityItem;  // working copies after
        std::uint32_t printQualityShown;              // the print-quality item after
        bool printQualityEnabled;
    };
    // With the box cleared, print quality follows quality: 1 gives 2 and 2 gives 3, but 0 gives 0.
    // With it checked, print quality keeps its own value. Clearing the box therefore turns quality
    // 2 with print quality 1 into 3, while checking it at quality 1 leaves the 2 already there.
    const Case cases[] = {
        {"print quality changed", Settings(0, 1, 2), [](QualityItems& i) { return i.PrintQualityChanged(1); },
         QualityAnswer::None, 1, 1, 1, true},
        {"quality 2", Settings(1, 1, 2), [](QualityItems& i) { return i.QualityChanged(2); },
         QualityAnswer::OptionsChanged, 2, 3, 3, false},
        {"quality 0", Settings(1, 1, 2), [](QualityItems& i) { return i.QualityChanged(0); },
         QualityAnswer::OptionsChanged, 0, 0, 0, false},
        {"colour, box cleared", Settings(1, 2, 3), [](QualityItems& i) { return i.ColourChanged(0); },
         QualityAnswer::OptionsChanged, 2, 3, 3, false},
        {"box checked", Settings(1, 1, 2), [](QualityItems& i) { return i.CheckBoxChanged(true); },
         QualityAnswer::OptionsChanged, 1, 2, 2, true},
        {"box cleared", Settings(0, 2, 1), [](QualityItems& i) { return i.CheckBoxChanged(false); },
         QualityAnswer::OptionsChanged, 2, 3, 3, false},
        {"box cleared at quality 0", Settings(0, 0, 3),
         [](QualityItems& i) { return i.CheckBoxChanged(false); }, QualityAnswer::OptionsChanged, 0, 0, 0,
         false},
        {"page active, box checked", Settings(0, 1, 3), [](QualityItems& i) { return i.PageSetActive(); },
         QualityAnswer::ItemsApplied, 1, 3, 3, true},
        {"page active, box cleared", Settings(1, 2, 1), [](QualityItems& i) { return i.PageSetActive(); },
         QualityAnswer::ItemsApplied, 2, 1, 3, false},
        {"reverted, box cleared", Settings(1, 1, 2), [](QualityItems& i) { return i.ItemsReverted(2, 0); },
         QualityAnswer::OptionsChanged, 2, 3, 3, false},
        {"reverted to the applied quality, box checked", Settings(0, 1, 3),
         [](QualityItems& i) {
             // Moves the working copy from 3 to 0 so that the revert has something to undo. The 3
             // expected afterwards comes from the settings' mode, not from the 0 passed to
             // ItemsReverted. The last case makes the same kind of call with nothing changed and
             // gets None.
             i.PrintQualityChanged(0);
             return i.ItemsReverted(1, 0);
         },
         QualityAnswer::OptionsChanged, 1, 3, 3, true},
        {"reverted to nothing new", Settings(0, 1, 3), [](QualityItems& i) { return i.ItemsReverted(1, 3); },
         QualityAnswer::None, 1, 3, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no event sees the effects of another. Class 2 keeps the
        // colour item enabled, which the colour case needs.
        QualityItems items(c.start, 2, kColourColour);
        // This line runs the event, so it has to come before the checks of the state it leaves.
        EXPECT_EQ(c.event(items), c.answer);
        EXPECT_EQ(items.devmode().dwQualityItem, c.qualityItem);
        EXPECT_EQ(items.devmode().dwPrintQualityItem, c.printQualityItem);
        EXPECT_EQ(items.printQuality().selection, c.printQualityShown);
        EXPECT_EQ(items.printQuality().enabled, c.printQualityEnabled);
    }
}

TEST(QualityItemsTest, ApplyNowWithTheBoxCheckedAndCleared) {
    QualityItems checked(Settings(0, 1, 2), 2, kColourColour);
    checked.QualityChanged(2);
    // Comes after the quality change, so the 1 is the last choice made. With the box checked,
    // ApplyNow must store that 1 and not the 3 that quality 2 would give.
    checked.PrintQualityChanged(1);
    EXPECT_EQ(checked.ApplyNow(), QualityAnswer::ItemsApplied);
    EXPECT_EQ(checked.devmode().dwQualitySelection, 2u);
    EXPECT_EQ(checked.devmode().dwQualityMode, 1u);  // the print quality as chosen
    EXPECT_EQ(checked.devmode().dwPrintQualityItem, 1u);
    EXPECT_EQ(checked.devmode().dwQualityShown, 0u);

    QualityItems cleared(Settings(0, 1, 1), 2, kColourColour);
    // The settings start with the box checked and mode 1. After clearing it, the mode comes from
    // the quality, so the old 1 must not survive ApplyNow, and the flag is stored as 1.
    cleared.CheckBoxChanged(false);
    cleared.QualityChanged(2);
    EXPECT_EQ(cleared.ApplyNow(), QualityAnswer::ItemsApplied);
    EXPECT_EQ(cleared.devmode().dwQualitySelection, 2u);
    EXPECT_EQ(cleared.devmode().dwQualityMode, 3u);  // quality + 1
    EXPECT_EQ(cleared.devmode().dwQualityShown, 1u);

    QualityItems best(Settings(1, 1, 2), 2, kColourColour);
    // Quality 0 is the exception to the plus-one rule: the stored mode is 0, not 1.
    best.QualityChanged(0);
    best.ApplyNow();
    EXPECT_EQ(best.devmode().dwQualityMode, 0u);
}

TEST(QualityItemsTest, ColourChangeDoesNotBecomeAQualityChange) {
    QualityItems items(Settings(1, 2, 3), 2, kColourColour);
    // Quality and colour are separate items that report through the same kind of answer. The
    // colour's number must not land in the quality's working copy, which has to stay 2.
    items.ColourChanged(kColourMonochrome);
    EXPECT_EQ(items.devmode().dwQualityItem, 2u);
    EXPECT_EQ(items.quality().selection, 2u);
    EXPECT_EQ(items.colour().selection, kColourMonochrome);
    // A disabled colour item takes no change.
    QualityItems fixed(Settings(1, 2, 3), 1, kColourColour);
    // Class 1 has its colour item disabled. None tells the caller that there is nothing to update,
    // and the selection stays on colour.
    EXPECT_EQ(fixed.ColourChanged(kColourMonochrome), QualityAnswer::None);
    EXPECT_EQ(fixed.colour().selection, kColourColour);
}

}  // namespace
}  // namespace brisquel::driver
