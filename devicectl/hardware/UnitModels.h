#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace rondelinectrl {

// One unit model the start-up knows: the hardware identifier of its printer's USB device
// ("USB\VID_xxxx&PID_yyyy"), its number of burners and whether its devices are searched on
// the whole PC rather than below the unit's own hub.
struct UnitModel {
    std::string name;
    std::string printerHardwareId;
    int burners = 0;
    bool systemWide = false;
    bool operator==(const UnitModel&) const = default;
};

// The units file (share/brisquel/devicectl/units.ini): one section per model with the keys
// printer, burners (0 to 4) and discovery (tree or system), and the section [drives] whose key
// model gives the text that the model of a drive begins with when the system-wide search
// takes it for a unit's burner.
struct UnitModelTable {
    static constexpr std::size_t kMaxModels = 32;

    std::vector<UnitModel> models;
    std::string systemDriveModel;

    // The model whose printer has this hardware identifier (compared without case); nullptr
    // when none has.
    const UnitModel* Find(std::string_view printerHardwareId) const;
};

// The table the text gives. A section with a missing or malformed value is left out, an
// unknown key is left aside, models past kMaxModels are left out; each with a line in
// `warnings`.
UnitModelTable ParseUnitModels(std::string_view text, std::vector<std::string>* warnings = nullptr);

// The table of a file; an unreadable file gives an empty table and a warning.
UnitModelTable LoadUnitModels(const std::filesystem::path& file,
                              std::vector<std::string>* warnings = nullptr);

// The installed units file.
std::filesystem::path DefaultUnitModelsFile();

}  // namespace rondelinectrl
