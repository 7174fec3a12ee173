#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/DeviceTree.h"

namespace rondelinectrl {

// A list of the devices of one subsystem ("usb": USB devices only) of a device tree, walked
// one at a time. The list is taken when the object is made; the tree must outlive it.
class CSetupDIMgr {
public:
    CSetupDIMgr(brisquel::devices::DeviceTree& tree, std::string_view subsystem);

    // Selects the next device of the list; false at its end.
    bool Enum();
    // The selected device, or nullptr before the first Enum and after the end.
    const brisquel::devices::DeviceNode* Selected() const;
    // The selected device's hardware identifier ("USB\VID_xxxx&PID_yyyy"); false when there is
    // no selected device or it has none.
    bool HardwareID(std::string* text) const;
    // From `start` on, selects the first device whose hardware identifier contains `text`,
    // compared without case; false when none does.
    bool FindHardwareID(std::string_view text, std::size_t start = 0);
    // Selects the device with exactly this id; false when the list has none.
    bool FindDeviceID(std::string_view id);
    // Restarts the selected device, and only that one: two units of one model have devices
    // with the same hardware identifier, and a search must not disturb the other unit.
    bool RestartDevice(std::string* error = nullptr);

private:
    brisquel::devices::DeviceTree& tree_;
    std::vector<const brisquel::devices::DeviceNode*> devices_;
    std::size_t next_ = 0;  // one past the selected device; 0: none selected
};

}  // namespace rondelinectrl
