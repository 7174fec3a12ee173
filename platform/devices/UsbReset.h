#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brisquel::devices {

// The usbfs node of the USB device with these bus and device numbers (the busnum and devnum
// properties): "3" and "7" give /dev/bus/usb/003/007. Nullopt unless both are decimal
// numbers from 1 to 999, so no property text can lead the path elsewhere.
std::optional<std::filesystem::path> UsbDevicePath(std::string_view busNumber, std::string_view deviceNumber);

// Resets the USB device at `usbfsPath` (USBDEVFS_RESET), so its drivers let go and bind it
// again. When `sysfsPath` is given, the node opened must still be that device (its "dev"
// numbers), so a device plugged in since the snapshot is never the one reset. False with
// the reason in `error`.
bool ResetUsbDevice(const std::filesystem::path& usbfsPath, const std::filesystem::path& sysfsPath,
                    std::string* error = nullptr);

}  // namespace brisquel::devices
