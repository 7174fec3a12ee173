#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "devicectl/robot/RobotUnitServices.h"

namespace brisquel::tools {

// Firmware images held in memory, by id: what tests and benchmarks hand the robot handler in
// place of the installed image folder.
class MemoryFirmwareImages final : public rondelinectrl::FirmwareImages {
public:
    std::optional<std::vector<std::uint8_t>> Load(std::uint32_t id) override {
        const auto it = images.find(id);
        if (it == images.end()) return std::nullopt;
        return it->second;
    }
    std::map<std::uint32_t, std::vector<std::uint8_t>> images;
};

}  // namespace brisquel::tools
