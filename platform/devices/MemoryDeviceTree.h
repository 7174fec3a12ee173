#pragma once

#include "platform/devices/DeviceTree.h"

#include <string>
#include <vector>

namespace brisquel::devices {

// A tree made in code, for tests of the layers above. Reset of a known node succeeds, does
// nothing to any device and is recorded in Resets().
class MemoryDeviceTree final : public DeviceTree {
public:
    // Invalid nodes (see CheckTree) give an empty tree with the reason in Error().
    explicit MemoryDeviceTree(std::vector<DeviceNode> nodes);

    bool Reset(std::string_view id, std::string* error = nullptr) override;

    // The ids Reset was called for, in call order.
    const std::vector<std::string>& Resets() const { return resets_; }

private:
    std::vector<std::string> resets_;
};

}  // namespace brisquel::devices
