/*
 * Serves a tree from nodes handed over in code and logs the resets asked of it; an unknown id
 * fails and is not logged.
 */
#include "platform/devices/MemoryDeviceTree.h"

#include <utility>

namespace brisquel::devices {

MemoryDeviceTree::MemoryDeviceTree(std::vector<DeviceNode> nodes) {
    Assign(std::move(nodes));
}

bool MemoryDeviceTree::Reset(std::string_view id, std::string* error) {
    if (Find(id) == nullptr) {
        if (error != nullptr) *error = "no device \"" + std::string(id) + "\"";
        return false;
    }
    resets_.emplace_back(id);
    return true;
}

}  // namespace brisquel::devices
