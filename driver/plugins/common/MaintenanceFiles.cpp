/*
 * Maps a maintenance action and a cartridge class to the name and full path of a command file.
 * MaintenanceFilePath builds on MaintenanceFileName, and an empty result from either means that no
 * file fits.
 */
#include "driver/plugins/common/MaintenanceFiles.h"

#include <array>
#include <string_view>

#include "driver/plugins/common/DriverFiles.h"
#include "driver/plugins/common/ModelProfile.h"

namespace brisquel::driver {
namespace {

// By CartridgeClass 0 (K) to 4 (AltCMYK).
constexpr std::array<std::string_view, 5> kCleaning = {"cln1.out", "cln3.out", "cln4.out", "cln6.out",
                                                       "cln4.out"};
// Differs from kCleaning in more than the prefix: class 4 shares the file of class 3 here, but
// that of class 2 for cleaning.
constexpr std::array<std::string_view, 5> kAlignment = {"alg1.out", "alg3.out", "alg4.out", "alg6.out",
                                                        "alg6.out"};

}  // namespace

std::string MaintenanceFileName(MaintenanceAction action, std::uint32_t cartridgeClass) {
    std::string_view suffix;
    // Tested before the class, so calibration gets a name even for a class outside the tables.
    if (action == MaintenanceAction::MediaCalibration) {
        suffix = "mcal.out";
    } else if (cartridgeClass < kCleaning.size()) {
        suffix =
            action == MaintenanceAction::NozzleCheck ? kCleaning[cartridgeClass] : kAlignment[cartridgeClass];
    }
    if (suffix.empty()) return {};
    return std::string(GetOEMPrefix()) + std::string(suffix);
}

std::filesystem::path MaintenanceFilePath(MaintenanceAction action, std::uint32_t cartridgeClass) {
    const std::string name = MaintenanceFileName(action, cartridgeClass);
    // Joining an empty name would give the data folder itself, and callers test for an empty path.
    if (name.empty()) return {};
    return DriverDataFolder() / name;
}

}  // namespace brisquel::driver
