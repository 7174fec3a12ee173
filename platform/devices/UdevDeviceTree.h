#pragma once

#include "platform/devices/DeviceTree.h"

#include <memory>

namespace brisquel::devices {

// The machine's devices as udev sees them: every device of the subsystems "usb",
// "usbmisc" and "tty" (terminals without a device behind them, such as virtual consoles and
// pseudo-terminals, left out), every "block" device with ID_CDROM=1, and every device above
// one of them, so each has its chain of parents up to its root. Ids are sysfs paths.
//
// Properties come from udev's database; for USB devices a missing vendor, product or serial
// number is read from sysfs (idVendor, idProduct, serial), as the database is absent where
// no udev daemon runs; busnum and devnum always come from sysfs.
class UdevDeviceTree final : public DeviceTree {
public:
    // Enumerates now. When udev cannot be asked the tree is empty and Error() says why;
    // devices beyond the bounds are left out with a warning.
    static std::unique_ptr<UdevDeviceTree> Enumerate();

    // USBDEVFS_RESET of the USB device `id`, which must be a USB device (devtype
    // usb_device) with bus and device numbers; any other node is refused rather than
    // replaced by a device near it. Needs write access to the device's usbfs node.
    bool Reset(std::string_view id, std::string* error = nullptr) override;

private:
    UdevDeviceTree() = default;
};

}  // namespace brisquel::devices
