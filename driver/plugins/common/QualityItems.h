#pragma once

#include <cstdint>

#include "driver/plugins/common/PrivateDevmode.h"

// The printing preferences' quality, print-quality and colour items and how they follow one
// another, without any widgets: the preferences page shows `quality`, `printQuality`, `colour`
// and `checkBoxChecked` (the quality item's "choose the print quality" check box) and reports
// every user action here; the private settings change as the rules say, and only ApplyNow
// makes the working copies the settings.
namespace brisquel::driver {

// What the page must do after an event.
enum class QualityAnswer {
    None,            // nothing else to redraw
    OptionsChanged,  // items changed: redraw them
    ItemsApplied,    // the settings were taken over
};

struct QualityItem {
    std::uint32_t selection = 0;
    bool enabled = true;
};

// Selections of the colour item.
inline constexpr std::uint32_t kColourMonochrome = 0;
inline constexpr std::uint32_t kColourColour = 1;

class QualityItems {
public:
    // Items from the settings. With the installed cartridges of class 0 (K), 1 (CMY) or 3
    // (CMYKcm) the colour item is set to colour and disabled: only class 2 (CMYK) offers the
    // choice, which starts at `colourSelection`.
    QualityItems(const PrivateDevmode& devmode, std::uint32_t cartridgeClass, std::uint32_t colourSelection);

    QualityAnswer QualityChanged(std::uint32_t selection);
    QualityAnswer PrintQualityChanged(std::uint32_t selection);
    QualityAnswer ColourChanged(std::uint32_t selection);
    QualityAnswer CheckBoxChanged(bool checked);
    // Takes the working copies over into the settings.
    QualityAnswer ApplyNow();
    // The two items were set back to these selections.
    QualityAnswer ItemsReverted(std::uint32_t qualitySelection, std::uint32_t printQualitySelection);
    QualityAnswer PageSetActive();

    const PrivateDevmode& devmode() const { return devmode_; }
    const QualityItem& quality() const { return quality_; }
    const QualityItem& printQuality() const { return printQuality_; }
    const QualityItem& colour() const { return colour_; }
    bool checkBoxChecked() const { return checkBoxChecked_; }

private:
    // The print quality that a quality selection stands for: 0 stays 0, else one more.
    static std::uint32_t ModeOfQuality(std::uint32_t quality) { return quality ? quality + 1 : 0; }

    PrivateDevmode devmode_;
    QualityItem quality_;
    QualityItem printQuality_;
    QualityItem colour_;
    bool checkBoxChecked_ = false;
};

}  // namespace brisquel::driver
