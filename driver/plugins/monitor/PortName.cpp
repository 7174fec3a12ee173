#include "driver/plugins/monitor/PortName.h"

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

}  // namespace

std::optional<PortAddress> ParsePortName(std::string_view portName) {
    if (!portName.starts_with(kScheme)) return std::nullopt;
    const std::string_view rest = portName.substr(kScheme.size());
    if (rest.starts_with(kUsbPrefix)) {
        auto serial = Unescape(rest.substr(kUsbPrefix.size()));
        if (!serial || serial->empty() || serial->find_first_of("/\0", 0, 2) != std::string::npos)
            return std::nullopt;
        return PortAddress{PortAddress::Kind::UsbSerial, std::move(*serial)};
    }
    if (!rest.starts_with('/') || rest.starts_with("//")) return std::nullopt;
    return PortAddress{PortAddress::Kind::Path, std::string(rest)};
}

std::optional<std::string> ResolvePortPath(const PortAddress& address, const devices::DeviceTree& tree,
                                           std::string* error) {
    if (address.kind == PortAddress::Kind::Path) return address.value;
    for (const devices::DeviceNode* node : tree.BySubsystem("usbmisc")) {
        if (node->devnode.empty()) continue;
        const devices::DeviceNode* usb = tree.UsbDeviceAbove(node->id);
        if (usb != nullptr && usb->Property(devices::property::kSerialShort) == address.value)
            return node->devnode;
    }
    if (error != nullptr) *error = "no USB printer with the serial number \"" + address.value + "\"";
    return std::nullopt;
}

}  // namespace brisquel::monitor
