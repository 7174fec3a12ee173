#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::devices {

// Names of the properties the suite reads from a device. They are udev's names; a
// description file gives the same ones through its own keys (DeviceDescription.h).
namespace property {
inline constexpr std::string_view kVendorId = "ID_VENDOR_ID";        // four hex digits: "10c4"
inline constexpr std::string_view kModelId = "ID_MODEL_ID";          // four hex digits: "ea60"
inline constexpr std::string_view kSerialShort = "ID_SERIAL_SHORT";  // the USB serial number
inline constexpr std::string_view kModel = "ID_MODEL";               // the product's name
inline constexpr std::string_view kCdrom = "ID_CDROM";               // "1" on optical drives
inline constexpr std::string_view kBusNumber = "busnum";             // USB devices only
inline constexpr std::string_view kDeviceNumber = "devnum";          // USB devices only
}  // namespace property

// One device of a device tree.
struct DeviceNode {
    // The sysfs path (udev), or the description file's id; unique in its tree.
    std::string id{};
    // The id of the device above it; empty for a root.
    std::string parentId{};
    // "usb", "usbmisc", "tty", "block", ... as udev names it.
    std::string subsystem{};
    // "usb_device", "usb_interface", "disk", ... or empty.
    std::string devtype{};
    // What a program opens to talk to the device: "/dev/usb/lp0", "/dev/ttyUSB0", "/dev/sr0";
    // for the virtual unit a socket path, a pseudo-terminal or a kit drive name ("stdio:<file>").
    // Empty when the device has none.
    std::string devnode{};
    // The properties of property:: that the device has.
    std::map<std::string, std::string, std::less<>> properties{};
    // Described trees only: the program and arguments that restart the device; empty: none.
    std::vector<std::string> resetCommand{};

    // The property's value, or "" when the device does not have it.
    std::string_view Property(std::string_view name) const;

    bool IsUsbDevice() const { return subsystem == "usb" && devtype == "usb_device"; }

    bool operator==(const DeviceNode&) const = default;
};

// The vendor and product of a USB device as the unit model table writes them:
// "USB\VID_10C4&PID_EA60" (upper-case hex). Empty when the node lacks either identifier or
// one is not four hex digits.
std::string UsbHardwareId(const DeviceNode& node);

}  // namespace brisquel::devices
