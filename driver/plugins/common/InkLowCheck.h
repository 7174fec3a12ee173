#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "driver/plugins/common/PrinterSettings.h"

// The ink-low check the rendering plug-in runs at every page start: it finds the first
// cartridge whose ink has dropped into a band not yet warned about, remembers the band in
// InkLowWarningMask and, unless an alignment is pending, stores the warning for the ink-low
// dialog and asks for it.
namespace brisquel::driver {

// Band bits: up to 5 % left, up to 15 %, up to 25 %.
inline constexpr std::uint32_t kInkLowBand5 = 1;
inline constexpr std::uint32_t kInkLowBand15 = 2;
inline constexpr std::uint32_t kInkLowBand25 = 4;

// InkLowWarningCart values.
inline constexpr std::uint32_t kInkLowCartBlack = 1;
inline constexpr std::uint32_t kInkLowCartColor = 2;
inline constexpr std::uint32_t kInkLowCartPhoto = 3;

inline constexpr std::string_view kInkLowWarningMask = "InkLowWarningMask";
inline constexpr std::string_view kInkLowWarningPercent = "InkLowWarningPercent";
inline constexpr std::string_view kInkLowWarningCart = "InkLowWarningCart";

// Percent of the ink left, truncated, as a signed number: negative when the counter has gone
// beyond the capacity. nullopt for a capacity of 0. Computed in 64 bits, since the model's
// capacities times 100 do not fit 32.
std::optional<std::int64_t> InkPercentLeft(std::uint32_t capacity, std::uint32_t used);
// The band of a percent compared as an unsigned 32-bit number (so a negative percent is no
// band): 1, 2, 4 or 0.
std::uint32_t InkLowBand(std::int64_t percent);
// The mask bit of a band for a CartridgeType (0 for a type that never warns).
std::uint32_t InkLowMaskBit(std::uint32_t cartridgeType, std::uint32_t band);
// The InkLowWarningCart value of a type (0 for a type that never warns).
std::uint32_t InkLowCartOf(std::uint32_t cartridgeType);
// 5, 15 or 25 for band 1, 2 or 4.
std::uint32_t InkLowBandPercent(std::uint32_t band);

struct InkLowWarning {
    std::uint32_t cartridge = 0;  // InkLowWarningCart
    std::uint32_t percent = 0;    // InkLowWarningPercent
};

struct InkLowCheckResult {
    bool readable = false;                 // false when cartridges or counters cannot be read
    std::optional<InkLowWarning> warning;  // set when the dialog is to be shown
};

// Runs the check against the printer's settings. The new mask bit and the warning are
// written in one locked update of the key, so two jobs printing at once never take the same
// band twice.
InkLowCheckResult CheckInkLow(const PrinterSettings& settings);

// The check, then `showDialog` (the request for the ink-low dialog) when a warning is due.
// 1, or 0 when the settings cannot be read.
int InkLowWarningDialog(std::string_view printerName,
                        const std::function<void(const InkLowWarning&)>& showDialog);
// The same for the printer's settings as given (the filter's, with its lock budget).
int InkLowWarningDialog(const PrinterSettings& settings,
                        const std::function<void(const InkLowWarning&)>& showDialog);

// A showDialog for processes without a display (the filter): asks the language monitor of
// `portName` to show the ink-low dialog (260) to the user of job `jobId`. The question waits
// as long as the person takes, so it is asked on a thread of its own and the page goes on.
std::function<void(const InkLowWarning&)> AskInkLowDialogThroughMonitor(std::string portName,
                                                                        std::string printerName,
                                                                        std::uint32_t jobId);

}  // namespace brisquel::driver
