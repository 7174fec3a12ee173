#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The canned printer command files of the maintenance prints, kept in the driver data folder
// and named by the OEM prefix and the cartridge class they are made for.
namespace brisquel::driver {

enum class MaintenanceAction {
    NozzleCheck,  // nozzle check and cleaning print
    Alignment,    // alignment print
    MediaCalibration,
};

// "qovacln4.out" and so on; empty for the invalid class (nothing fits it).
std::string MaintenanceFileName(MaintenanceAction action, std::uint32_t cartridgeClass);
// DriverDataFolder() / MaintenanceFileName(); empty for the invalid class.
std::filesystem::path MaintenanceFilePath(MaintenanceAction action, std::uint32_t cartridgeClass);

}  // namespace brisquel::driver
