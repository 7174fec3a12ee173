#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The driver's private print settings: how the quality item and the print-quality item of the
// printing preferences were left, and the quality mode that decides the resolution. On this
// system they travel as PPD options: the user's defaults for a queue are destination options,
// and a job carries them to the filter in the raster header (RasterSettings.h). Every value
// that comes from outside goes through MergeDevmode before use.
namespace brisquel::driver {

// "TRVN" as a 32-bit value (the bytes "NVRT" in memory).
inline constexpr std::uint32_t kDevmodeSignature = 0x5452564E;
inline constexpr std::uint32_t kDevmodeSize = 36;
inline constexpr std::uint32_t kDevmodeVersion = 2;

struct PrivateDevmode {
    std::uint32_t dwSize = kDevmodeSize;
    std::uint32_t dwSignature = kDevmodeSignature;
    std::uint32_t dwVersion = kDevmodeVersion;
    std::uint32_t dwOption = 0;            // set to 1 when settings are merged
    std::uint32_t dwQualityShown = 1;      // 1 when the quality item's check box is cleared
    std::uint32_t dwQualitySelection = 1;  // the quality item's selection, 0 to 2
    std::uint32_t dwQualityMode = 2;       // 0 to 3
    std::uint32_t dwQualityItem = 0;       // working copy of the quality item's selection
    std::uint32_t dwPrintQualityItem = 2;  // working copy of the print-quality item's selection

    bool operator==(const PrivateDevmode&) const = default;
};

PrivateDevmode DefaultDevmode();

// Settings made valid: dwOption 1, a quality selection outside 0..2 becomes 1, a quality mode
// outside 0..3 becomes 2, the print-quality working copy follows the quality mode.
PrivateDevmode MergeDevmode(const PrivateDevmode& in);

// Public resolution in dots per inch for the public print quality `printQuality` (a resolution
// when >= 0, else one of the negative quality levels below) and the quality mode; `max600` on
// a model that prints at most 600 dpi.
inline constexpr int kResolutionDraft = -1;
inline constexpr int kResolutionLow = -2;
inline constexpr int kResolutionMedium = -3;
inline constexpr int kResolutionHigh = -4;
int PublicResolution(int printQuality, std::uint32_t qualityMode, bool max600);
// The same for this model.
int PublicResolution(int printQuality, std::uint32_t qualityMode);

// The PPD options that carry the settings, and their values.
inline constexpr std::string_view kOptionQualityLevel = "QovasQualityLevel";  // dwQualitySelection
inline constexpr std::string_view kOptionAutoQuality = "QovasAutoQuality";    // dwQualityShown
inline constexpr std::string_view kOptionPrintQuality = "QovasPrintQuality";  // dwQualityMode

using OptionValues = std::map<std::string, std::string, std::less<>>;
// Settings from option values; a missing or unreadable option keeps its default, and the
// result is merged.
PrivateDevmode DevmodeFromOptions(const OptionValues& options);
std::vector<std::pair<std::string, std::string>> DevmodeToOptions(const PrivateDevmode& devmode);

}  // namespace brisquel::driver
