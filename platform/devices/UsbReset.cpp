/*
 * Turns bus and device numbers given as text into a usbfs path and resets the device behind it.
 * UsbDevicePath yields the path of the node that ResetUsbDevice opens; the open node is then
 * matched against sysfs before the reset is asked for. Failures come back as values, with the
 * reason in the caller's string when one is given.
 */
#include "platform/devices/UsbReset.h"

#include "platform/ipc/UniqueFd.h"

#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace brisquel::devices {
namespace {

// Three digits at most keep the sum far from overflow: "007" gives 7, while "", "000", "+7" and
// "1000" give nothing.
std::optional<unsigned> SmallNumber(std::string_view text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0) return std::nullopt;
    return value;
}

bool Fail(std::string* error, std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return false;
}

}  // namespace

std::optional<std::filesystem::path> UsbDevicePath(std::string_view busNumber,
                                                   std::string_view deviceNumber) {
    std::optional<unsigned> bus = SmallNumber(busNumber);
    std::optional<unsigned> device = SmallNumber(deviceNumber);
    if (!bus || !device) return std::nullopt;
    char name[32];
    std::snprintf(name, sizeof name, "%03u/%03u", *bus, *device);
    return std::filesystem::path("/dev/bus/usb") / name;
}

// The check looks at the open descriptor and not at the path, so the node compared is the one
// reset even if the path changes in between. An empty `sysfsPath` skips the check.
bool ResetUsbDevice(const std::filesystem::path& usbfsPath, const std::filesystem::path& sysfsPath,
                    std::string* error) {
    ipc::UniqueFd fd(::open(usbfsPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return Fail(error, "cannot open " + usbfsPath.string() + ": " + std::strerror(errno));
    if (!sysfsPath.empty()) {
        struct stat opened {};
        unsigned major = 0, minor = 0;
        std::ifstream dev(sysfsPath / "dev");
        char colon = 0;
        // A "dev" text such as 189:6 is split at its colon; a file that cannot be read or parsed
        // counts as a mismatch.
        if (::fstat(fd.get(), &opened) != 0 || !S_ISCHR(opened.st_mode) ||
            !(dev >> major >> colon >> minor) || colon != ':' || opened.st_rdev != makedev(major, minor))
            return Fail(error, usbfsPath.string() + " is no longer the device " + sysfsPath.string());
    }
    if (::ioctl(fd.get(), USBDEVFS_RESET, 0) != 0)
        return Fail(error, "cannot reset " + usbfsPath.string() + ": " + std::strerror(errno));
    return true;
}

}  // namespace brisquel::devices
