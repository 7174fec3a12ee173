/*
 * Turns a queue's port name into something that can be opened, and decides whether it may be.
 * ParsePortName splits the name into a path or a serial number without touching the system,
 * ResolvePortPath looks a serial up in the device tree, and CheckPortPath examines a path on the
 * file system. They share no state; a refusal is a nullopt, and the last two can also give the
 * reason.
 */
#include "driver/plugins/monitor/PortName.h"

#include <sys/sysmacros.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace brisquel::monitor {
namespace {

constexpr std::string_view kScheme = "qovas:";
constexpr std::string_view kUsbPrefix = "//usb/";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes percent escapes: %2F gives 2 * 16 + 15 = 47, a slash. An escape cut short or holding a
// non-hex digit fails the whole text.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Character device majors of the printer classes.
constexpr unsigned kParallelMajor = 6;     // /dev/lpN
constexpr unsigned kUsbMiscMajor = 180;    // /dev/usb/lpN (the USB printer class)
constexpr unsigned kUsbSerialMajor = 188;  // /dev/ttyUSBN
constexpr unsigned kUsbAcmMajor = 166;     // /dev/ttyACMN

void Why(std::string* why, std::string text) {
    if (why != nullptr) *why = std::move(text);
}

std::optional<std::string> RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    return std::string(resolved);
}

// Compares text only, so both paths must be resolved already. The added slash keeps /device/x from
// counting as below /dev.
bool Below(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return path.starts_with(prefix);
}

}  // namespace

// Judged by file type and major number, so the node's name plays no part.
bool IsPrinterDevice(const struct stat& info) {
    if (!S_ISCHR(info.st_mode)) return false;
    const unsigned major = ::major(info.st_rdev);
    return major == kParallelMajor || major == kUsbMiscMajor || major == kUsbSerialMajor ||
           major == kUsbAcmMajor;
}

// The checks use the resolved path, so a link is judged by where it ends, while the messages quote
// the path as given.
std::optional<PortTarget> CheckPortPath(const std::string& path, std::string* why) {
    const auto real = RealPath(path);
    if (!real) {
        Why(why, path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    struct stat info {};
    if (::stat(real->c_str(), &info) != 0) {
        Why(why, path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    if (S_ISSOCK(info.st_mode)) {
        const char* root = std::getenv("BRISQUEL_ROOT");
        // The root is resolved as well, since Below compares text; when it is unset, empty or
        // unresolvable, the socket is refused.
        const auto realRoot = root != nullptr && *root != '\0' ? RealPath(root) : std::nullopt;
        if (realRoot && Below(*real, *realRoot)) return PortTarget::Socket;
        Why(why, path + " is a socket outside the test folder, not a printer");
        return std::nullopt;
    }
    if (!Below(*real, "/dev")) {
        Why(why, path + " is not a device below /dev");
        return std::nullopt;
    }
    if (!IsPrinterDevice(info)) {
        Why(why, path + " is not a printer device (USB printer, parallel or USB serial)");
        return std::nullopt;
    }
    return PortTarget::Device;
}

std::optional<PortAddress> ParsePortName(std::string_view portName) {
    if (!portName.starts_with(kScheme)) return std::nullopt;
    const std::string_view rest = portName.substr(kScheme.size());
    if (rest.starts_with(kUsbPrefix)) {
        auto serial = Unescape(rest.substr(kUsbPrefix.size()));
        // The explicit length 2 makes the NUL part of the set. The test follows the decoding, so
        // %2F and %00 are refused too.
        if (!serial || serial->empty() || serial->find_first_of("/\0", 0, 2) != std::string::npos)
            return std::nullopt;
        return PortAddress{PortAddress::Kind::UsbSerial, std::move(*serial)};
    }
    // Two slashes not followed by usb/ are refused. A path is kept undecoded: qovas:/dev/usb/lp0
    // gives /dev/usb/lp0.
    if (!rest.starts_with('/') || rest.starts_with("//")) return std::nullopt;
    return PortAddress{PortAddress::Kind::Path, std::string(rest)};
}

std::optional<std::string> ResolvePortPath(const PortAddress& address, const devices::DeviceTree& tree,
                                           std::string* error) {
    if (address.kind == PortAddress::Kind::Path) return address.value;
    for (const devices::DeviceNode* node : tree.BySubsystem("usbmisc")) {
        if (node->devnode.empty()) continue;
        // The serial is a property of the USB device above the printer node, not of the node; the
        // first match wins.
        const devices::DeviceNode* usb = tree.UsbDeviceAbove(node->id);
        if (usb != nullptr && usb->Property(devices::property::kSerialShort) == address.value)
            return node->devnode;
    }
    if (error != nullptr) *error = "no USB printer with the serial number \"" + address.value + "\"";
    return std::nullopt;
}

}  // namespace brisquel::monitor
