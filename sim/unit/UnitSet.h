#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "sim/unit/VirtualUnit.h"

namespace brisquel::sim {

// Several virtual units in one process, as a PC with several units attached: each in its own
// folder (<folder>/unit-1, ...) with its own robot port, printer socket, burners and printer
// serial (SIMQOVA0001, ...), all of them in one description file, <folder>/devices.ini.
class UnitSet {
public:
    struct Options {
        std::filesystem::path folder;
        std::vector<int> burners;  // of each unit: 1 to 4; 1 to kMaxUnits units
        std::uint32_t actionMs = 200;
        RobotController::BusyManner busy = RobotController::BusyManner::Answer;
        std::filesystem::path resetProgram{};
    };

    UnitSet(Options options, Clock& clock);
    ~UnitSet();
    UnitSet(const UnitSet&) = delete;
    UnitSet& operator=(const UnitSet&) = delete;

    // Starts every unit (ports served) and writes the description. False with the reason.
    bool Start(std::string* error = nullptr);
    void Stop();

    std::filesystem::path DescriptionPath() const { return options_.folder / "devices.ini"; }
    std::size_t Size() const { return units_.size(); }
    VirtualUnit& Unit(std::size_t index) { return *units_.at(index); }
    static std::string UnitFolderName(std::size_t index) { return "unit-" + std::to_string(index + 1); }

private:
    bool WriteDescription(std::string* error);

    Options options_;
    std::vector<std::unique_ptr<VirtualUnit>> units_;
    std::mutex mutex_;
    std::size_t started_ = 0;  // the units that are in the description, in order
};

}  // namespace brisquel::sim
