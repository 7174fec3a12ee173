#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brisquel::jobmanager {

// What the main dialog does with the result of the library's unit search.
enum class StartupOutcome {
    kUnits,     // at least one unit: go on with them
    kNoUnit,    // none found: offer OFFLINE
    kDeclined,  // the user declined a firmware update: close without a message
    kFailed,    // a start-up error: show it, retry or close
};

// The result that says the user declined the robot's firmware update.
inline constexpr std::uint32_t kFirmwareUpdateDeclined = 0xFFF90000u;
// More units than this are ignored.
inline constexpr int kMaxDiscoveredUnits = 5;

inline constexpr std::string_view kStartupAdvice =
    "\r\n\r\nMake sure the unit is turned on and the USB cable is plugged in.\r\nIt may take a minute to "
    "detect all hardware.\r\n\r\nPress OK to retry.";
inline constexpr std::string_view kLibraryMissing = "Unable to load Rondelinectrl.dll!";

StartupOutcome ClassifyStartupResult(std::int32_t result);

// The message of a failed start-up: the text for the result's upper 16 bits (none for an
// unknown one) followed by the advice.
std::string StartupErrorMessage(std::int32_t result, std::string_view unitModel);

// The OFFLINE question for a search that found no unit.
std::string NoUnitQuestion(std::string_view unitModel);

}  // namespace brisquel::jobmanager
