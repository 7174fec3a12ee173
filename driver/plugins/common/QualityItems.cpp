/*
 * Keeps the preference items and the working copies in the settings record in step as the user
 * changes them. Events write the working copies dwQualityItem and dwPrintQualityItem, and ApplyNow
 * copies these into dwQualitySelection and dwQualityMode. The check box decides whether the print
 * quality is the user's own choice or follows the quality through ModeOfQuality, which maps 0, 1,
 * 2 to 0, 2, 3.
 */
#include "driver/plugins/common/QualityItems.h"

#include <tuple>

namespace brisquel::driver {

QualityItems::QualityItems(const PrivateDevmode& devmode, std::uint32_t cartridgeClass,
                           std::uint32_t colourSelection)
    : devmode_(MergeDevmode(devmode)) {
    if (cartridgeClass == 2) {
        // Anything but monochrome starts as colour, so an unknown selection cannot reach the item.
        colour_ = {colourSelection == kColourMonochrome ? kColourMonochrome : kColourColour, true};
    } else {
        colour_ = {kColourColour, false};
    }
    quality_.selection = devmode_.dwQualitySelection;
    devmode_.dwQualityItem = quality_.selection;
    printQuality_.selection = devmode_.dwQualityMode;
    devmode_.dwPrintQualityItem = printQuality_.selection;
    // The stored field has the opposite sense of the check box: 0 means checked. ApplyNow inverts
    // it again when storing.
    checkBoxChecked_ = devmode_.dwQualityShown == 0;
    printQuality_.enabled = checkBoxChecked_;
}

// The print quality follows even while the box is checked, so a choice made there is replaced:
// going to quality 2 sets it to 3.
QualityAnswer QualityItems::QualityChanged(std::uint32_t selection) {
    quality_.selection = selection;
    devmode_.dwQualityItem = selection;
    devmode_.dwPrintQualityItem = ModeOfQuality(selection);
    // The print-quality item shows what would be applied, so the page never applies a value
    // it does not show.
    printQuality_.selection = devmode_.dwPrintQualityItem;
    return QualityAnswer::OptionsChanged;
}

QualityAnswer QualityItems::PrintQualityChanged(std::uint32_t selection) {
    printQuality_.selection = selection;
    devmode_.dwPrintQualityItem = selection;
    return QualityAnswer::None;
}

// The colour selection is kept in the item alone, not in the settings record. A change also sets
// the print quality back to the one the quality stands for.
QualityAnswer QualityItems::ColourChanged(std::uint32_t selection) {
    if (!colour_.enabled) return QualityAnswer::None;
    colour_.selection = selection;
    if (!checkBoxChecked_) devmode_.dwPrintQualityItem = 2;
    // Then the quality item's rule, for the quality item's own selection (never the colour
    // item's: a colour change must not become a quality change).
    return QualityChanged(quality_.selection);
}

QualityAnswer QualityItems::CheckBoxChanged(bool checked) {
    checkBoxChecked_ = checked;
    if (checked) {
        printQuality_.enabled = true;
    } else {
        printQuality_.enabled = false;
        // Clearing the box drops the separate choice: with quality 2 and print quality 1, the item
        // goes to 3. Checking it keeps the current selection as the starting point.
        printQuality_.selection = ModeOfQuality(devmode_.dwQualityItem);
        devmode_.dwPrintQualityItem = printQuality_.selection;
    }
    return QualityAnswer::OptionsChanged;
}

QualityAnswer QualityItems::ApplyNow() {
    devmode_.dwQualitySelection = devmode_.dwQualityItem;
    // With quality 1 and print quality 3, a checked box stores mode 3 and a cleared one stores 2.
    devmode_.dwQualityMode =
        checkBoxChecked_ ? devmode_.dwPrintQualityItem : ModeOfQuality(devmode_.dwQualityItem);
    devmode_.dwPrintQualityItem = devmode_.dwQualityMode;
    devmode_.dwQualityShown = checkBoxChecked_ ? 0 : 1;
    return QualityAnswer::ItemsApplied;
}

QualityAnswer QualityItems::ItemsReverted(std::uint32_t qualitySelection,
                                          std::uint32_t printQualitySelection) {
    // Taken before any write, so that a revert which ends where it began answers None and causes
    // no redraw.
    const auto before = std::make_tuple(quality_.selection, printQuality_.selection, printQuality_.enabled,
                                        devmode_.dwQualityItem, devmode_.dwPrintQualityItem);
    quality_.selection = qualitySelection;
    printQuality_.selection = printQualitySelection;
    devmode_.dwQualityItem = qualitySelection;
    devmode_.dwPrintQualityItem = printQualitySelection;
    if (!checkBoxChecked_) {
        printQuality_.selection = ModeOfQuality(devmode_.dwQualityItem);
        printQuality_.enabled = false;
        // This overrides the print quality passed in. If quality 2 and mode 1 are applied,
        // reverting to 2 and 3 gives 1; at another quality the passed value stands.
        devmode_.dwPrintQualityItem = printQuality_.selection;
    } else if (qualitySelection == devmode_.dwQualitySelection) {
        // Back at the applied quality: the applied print quality comes back with it.
        printQuality_.selection = devmode_.dwQualityMode;
        devmode_.dwPrintQualityItem = devmode_.dwQualityMode;
    }
    const auto after = std::make_tuple(quality_.selection, printQuality_.selection, printQuality_.enabled,
                                       devmode_.dwQualityItem, devmode_.dwPrintQualityItem);
    return before == after ? QualityAnswer::None : QualityAnswer::OptionsChanged;
}

// Refreshes the print-quality item from the working copies, not the applied settings, so changes
// not yet applied survive leaving the page.
QualityAnswer QualityItems::PageSetActive() {
    if (checkBoxChecked_) {
        printQuality_.selection = devmode_.dwPrintQualityItem;
        printQuality_.enabled = true;
    } else {
        printQuality_.selection = ModeOfQuality(devmode_.dwQualityItem);
        printQuality_.enabled = false;
    }
    return QualityAnswer::ItemsApplied;
}

}  // namespace brisquel::driver
