#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brisquel::jobmanager {

inline constexpr std::string_view kFirmwareUpdateWarning =
    "Updating Firmware...\r\n\r\nWARNING:  Do Not Turn off power to the unit as this may permanently damage "
    "it.";
inline constexpr std::string_view kAlignCartridgesQuestion =
    "Ink cartridges have been changed.  Align cartridges?\r\n(Note: If cartridges are not "
    "aligned\r\nprinting will "
    "not function properly.)";

// The start-up window's text for a found printer (2), port (3) or burner (4): the devices
// found so far, one line each, with the unit model in each.
std::string FoundDeviceText(std::uint32_t startupCode, std::string_view unitModel);
std::string FirmwareUpdateQuestion(std::string_view unitModel);
std::string CalibrateQuestion(std::string_view unitModel);
// The start-up window while the unit does not answer, and the question after a while: OK
// waits on, Cancel stops the search.
std::string UnitSilentText(std::string_view unitModel, std::uint32_t seconds);
std::string UnitSilentQuestion(std::string_view unitModel, std::uint32_t seconds);

}  // namespace brisquel::jobmanager
