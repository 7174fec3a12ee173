/*
 * Looks up a node's properties and turns its two USB identifiers into one hardware id, checking
 * both before they are joined.
 */
#include "platform/devices/DeviceNode.h"

namespace brisquel::devices {
namespace {

bool IsFourHexDigits(std::string_view text) {
    if (text.size() != 4) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::string UpperHex(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

std::string_view DeviceNode::Property(std::string_view name) const {
    auto it = properties.find(name);
    return it == properties.end() ? std::string_view() : std::string_view(it->second);
}

std::string UsbHardwareId(const DeviceNode& node) {
    std::string_view vendor = node.Property(property::kVendorId);
    std::string_view product = node.Property(property::kModelId);
    // An absent property reads as "", which fails the length test, so missing and malformed
    // identifiers both end here; "10c4" and "ea60" pass and give "USB\VID_10C4&PID_EA60".
    if (!IsFourHexDigits(vendor) || !IsFourHexDigits(product)) return {};
    return "USB\\VID_" + UpperHex(vendor) + "&PID_" + UpperHex(product);
}

}  // namespace brisquel::devices
