#pragma once

#include "platform/devices/DeviceTree.h"

#include <memory>

namespace brisquel::devices {

// The environment variable that names a description file to use instead of udev (the
// virtual unit's, or a test's).
inline constexpr const char* kDeviceTreeVariable = "BRISQUEL_DEVICE_TREE";

// A snapshot of the devices: the description file that BRISQUEL_DEVICE_TREE names when it
// is set and not empty, else udev's view of the machine. Never nullptr; a source that
// cannot be read gives an empty tree with the reason in Error().
std::unique_ptr<DeviceTree> OpenDeviceTree();

}  // namespace brisquel::devices
