#pragma once

#include "platform/devices/DeviceTree.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

namespace brisquel::devices {

// The tree a description file gives (DeviceDescription.h). Reset of a node runs the node's
// reset command (the virtual unit uses it to make a port vanish and come back) and waits for
// it; a node without one is reset at once with nothing done.
class DescribedDeviceTree final : public DeviceTree {
public:
    // How long a reset command may run before it is stopped and the reset fails.
    static constexpr std::chrono::seconds kResetTimeLimit{30};

    // Reads the file (at most kMaxDescriptionBytes). A file that cannot be read or is
    // malformed gives an empty tree with the reason in Error().
    static std::unique_ptr<DescribedDeviceTree> Load(const std::filesystem::path& file);
    static std::unique_ptr<DescribedDeviceTree> FromText(std::string_view text);

    bool Reset(std::string_view id, std::string* error = nullptr) override;

private:
    DescribedDeviceTree() = default;
};

}  // namespace brisquel::devices
