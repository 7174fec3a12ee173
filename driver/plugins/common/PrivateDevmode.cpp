/*
 * Keeps the private print settings in range and turns them into PPD option values, option text or
 * a resolution. Settings read from options start as the defaults, take over what parses and then
 * go through MergeDevmode; writing options merges first too, so an out-of-range field leaves as
 * its replacement. The functions share no state.
 */
#include "driver/plugins/common/PrivateDevmode.h"

#include <charconv>

#include "driver/plugins/common/ModelProfile.h"

namespace brisquel::driver {

PrivateDevmode DefaultDevmode() {
    return PrivateDevmode{};
}

// The check box state and the quality item's working copy pass through unchecked, so a caller that
// reads dwQualityShown from outside must reduce it to 0 or 1 itself.
PrivateDevmode MergeDevmode(const PrivateDevmode& in) {
    PrivateDevmode out = in;
    out.dwSize = kDevmodeSize;
    out.dwSignature = kDevmodeSignature;
    out.dwVersion = kDevmodeVersion;
    out.dwOption = 1;
    if (out.dwQualitySelection > 2) out.dwQualitySelection = 1;
    if (out.dwQualityMode > 3) out.dwQualityMode = 2;
    out.dwPrintQualityItem = out.dwQualityMode;
    return out;
}

// A non-negative print quality only selects the branch where the mode decides: 300 with mode 0
// gives 1200, or 600 under `max600`. A negative level ignores the mode.
int PublicResolution(int printQuality, std::uint32_t qualityMode, bool max600) {
    const int highest = max600 ? 600 : 1200;
    if (printQuality >= 0) {
        if (qualityMode == 1 || qualityMode == 2) return 600;
        if (qualityMode == 3) return 300;
        return highest;
    }
    if (printQuality == kResolutionHigh) return highest;
    if (printQuality == kResolutionDraft || printQuality == kResolutionLow) return 300;
    return 600;  // medium, or any level below high
}

int PublicResolution(int printQuality, std::uint32_t qualityMode) {
    return PublicResolution(
        printQuality, qualityMode,
        IsFeatureSupported(static_cast<std::uint32_t>(DriverFeature::FEATURE_MAX_600_DPI)) != 0);
}

namespace {

void ReadNumber(const OptionValues& options, std::string_view name, std::uint32_t& field) {
    const auto found = options.find(name);
    if (found == options.end()) return;
    std::uint32_t value = 0;
    const auto& text = found->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: "2x", "-1", an empty or an overflowing value leaves the
    // field as it was.
    if (error == std::errc() && end == text.data() + text.size()) field = value;
}

}  // namespace

PrivateDevmode DevmodeFromOptions(const OptionValues& options) {
    PrivateDevmode devmode = DefaultDevmode();
    ReadNumber(options, kOptionQualityLevel, devmode.dwQualitySelection);
    ReadNumber(options, kOptionAutoQuality, devmode.dwQualityShown);
    ReadNumber(options, kOptionPrintQuality, devmode.dwQualityMode);
    // A check box state other than 0 reads as cleared, as a stored record would.
    if (devmode.dwQualityShown != 0) devmode.dwQualityShown = 1;
    return MergeDevmode(devmode);
}

std::vector<std::pair<std::string, std::string>> DevmodeToOptions(const PrivateDevmode& devmode) {
    const PrivateDevmode valid = MergeDevmode(devmode);
    return {{std::string(kOptionQualityLevel), std::to_string(valid.dwQualitySelection)},
            {std::string(kOptionAutoQuality), std::to_string(valid.dwQualityShown ? 1 : 0)},
            {std::string(kOptionPrintQuality), std::to_string(valid.dwQualityMode)}};
}

}  // namespace brisquel::driver
