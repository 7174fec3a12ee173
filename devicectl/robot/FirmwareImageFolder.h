#pragma once

#include <filesystem>

#include "devicectl/robot/RobotUnitServices.h"

namespace rondelinectrl {

// The robot firmware images as data files installed beside the library: image <id> is the
// file "robot<id>.img" in the folder (by default share/brisquel/robot of the installation).
// Images larger than 16 MB are refused as not an image of this controller.
class FirmwareImageFolder final : public FirmwareImages {
public:
    static constexpr std::uintmax_t kMaxImageBytes = 16u << 20;

    explicit FirmwareImageFolder(std::filesystem::path folder);
    // The installation's folder.
    static std::filesystem::path DefaultFolder();
    static std::string FileName(std::uint32_t id);

    std::optional<std::vector<std::uint8_t>> Load(std::uint32_t id) override;

private:
    std::filesystem::path folder_;
};

}  // namespace rondelinectrl
