/*
 * Picks the source of the device snapshot at run time; an empty variable counts as unset, and the
 * environment is read anew on every call.
 */
#include "platform/devices/OpenDeviceTree.h"

#include "platform/devices/DescribedDeviceTree.h"
#include "platform/devices/UdevDeviceTree.h"

#include <cstdlib>

namespace brisquel::devices {

std::unique_ptr<DeviceTree> OpenDeviceTree() {
    const char* file = std::getenv(kDeviceTreeVariable);
    if (file != nullptr && *file != '\0') return DescribedDeviceTree::Load(file);
    return UdevDeviceTree::Enumerate();
}

}  // namespace brisquel::devices
