#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/devices/DeviceTree.h"

// What a monitor port's name (the queue's device URI) points at.
//   qovas:<absolute path>   a printer node (/dev/usb/lp0, /dev/lp0) or a socket (the virtual printer)
//   qovas://usb/<serial>    the USB printer node whose device has that serial number
namespace brisquel::monitor {

struct PortAddress {
    enum class Kind { Path, UsbSerial };
    Kind kind = Kind::Path;
    std::string value;  // the path, or the serial number (percent escapes decoded)

    bool operator==(const PortAddress&) const = default;
};

// nullopt when the name has another scheme, an empty or relative path, or an empty serial.
std::optional<PortAddress> ParsePortName(std::string_view portName);

// The node or socket to open: the path itself, or the printer node (subsystem "usbmisc") below
// the USB device whose serial number is the address's. nullopt, with the reason, when no
// device has that serial.
std::optional<std::string> ResolvePortPath(const PortAddress& address, const devices::DeviceTree& tree,
                                           std::string* error = nullptr);

// The root daemon opens what a queue's URI names, read-write: only a printer may be that.
// Allowed are character devices of the printer classes (USB printer, parallel port, USB
// serial) reached within /dev, and, only while $BRISQUEL_ROOT is set, a socket below that
// folder (the virtual unit's printer). A regular file, a folder, a link leading out of /dev or
// anything else is refused. `path` must exist; the reason goes to `why`.
enum class PortTarget { Device, Socket };
std::optional<PortTarget> CheckPortPath(const std::string& path, std::string* why = nullptr);
// Whether an opened descriptor's status is a printer-class character device.
bool IsPrinterDevice(const struct stat& info);

}  // namespace brisquel::monitor
