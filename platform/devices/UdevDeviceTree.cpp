/*
 * Builds a device tree from what udev lists for four subsystems, and resets USB devices found in
 * it. Enumerate takes the listed devices one by one, adds those parents that are still missing,
 * and hands the whole list to Assign at the end. A device enters together with its missing parents
 * or not at all, which keeps parents before children and leaves no node without its parent. Reset
 * works from the bus and device numbers stored when the snapshot was taken.
 */
#include "platform/devices/UdevDeviceTree.h"

#include "platform/devices/UsbReset.h"

#include <libudev.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace brisquel::devices {
namespace {

struct UdevUnref {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
using UdevPtr = std::unique_ptr<udev, UdevUnref>;
using EnumeratePtr = std::unique_ptr<udev_enumerate, UdevUnref>;
using DevicePtr = std::unique_ptr<udev_device, UdevUnref>;

std::string Text(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}

// Filters single property values by the bounds CheckNode applies, so that one odd string costs the
// node that property and not its place in the tree.
bool Usable(std::string_view value) {
    if (value.empty() || value.size() > kMaxValueBytes) return false;
    for (char c : value) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) return false;
    }
    return true;
}

DeviceNode MakeNode(udev_device* device) {
    DeviceNode node;
    node.id = Text(udev_device_get_syspath(device));
    if (udev_device* parent = udev_device_get_parent(device))
        node.parentId = Text(udev_device_get_syspath(parent));
    node.subsystem = Text(udev_device_get_subsystem(device));
    node.devtype = Text(udev_device_get_devtype(device));
    node.devnode = Text(udev_device_get_devnode(device));
    // The first usable value wins: udev's properties are set before the sysfs attributes, which
    // therefore only fill gaps such as a missing ID_SERIAL_SHORT.
    auto set = [&](std::string_view name, const char* value) {
        if (value != nullptr && Usable(value) && !node.properties.contains(name))
            node.properties.emplace(name, value);
    };
    for (std::string_view name : {property::kVendorId, property::kModelId, property::kSerialShort,
                                  property::kModel, property::kCdrom})
        set(name, udev_device_get_property_value(device, std::string(name).c_str()));
    if (node.IsUsbDevice()) {
        set(property::kVendorId, udev_device_get_sysattr_value(device, "idVendor"));
        set(property::kModelId, udev_device_get_sysattr_value(device, "idProduct"));
        set(property::kSerialShort, udev_device_get_sysattr_value(device, "serial"));
        set(property::kBusNumber, udev_device_get_sysattr_value(device, "busnum"));
        set(property::kDeviceNumber, udev_device_get_sysattr_value(device, "devnum"));
    }
    return node;
}

// Whether an enumerated device belongs in the tree.
bool Wanted(std::string_view subsystem, udev_device* device) {
    // Terminals without a parent device, such as the virtual consoles, are not attached to
    // hardware. This filter covers listed devices only; parents come in whatever their subsystem.
    if (subsystem == "tty") return udev_device_get_parent(device) != nullptr;
    if (subsystem == "block") return Text(udev_device_get_property_value(device, "ID_CDROM")) == "1";
    return true;
}

}  // namespace

std::unique_ptr<UdevDeviceTree> UdevDeviceTree::Enumerate() {
    std::unique_ptr<UdevDeviceTree> tree(new UdevDeviceTree);
    UdevPtr context(udev_new());
    if (!context) {
        tree->SetError(std::string("cannot use udev: ") + std::strerror(errno));
        return tree;
    }
    std::vector<DeviceNode> nodes;
    std::set<std::string, std::less<>> added;
    bool full = false;
    for (const char* subsystem : {"usb", "usbmisc", "tty", "block"}) {
        EnumeratePtr enumerate(udev_enumerate_new(context.get()));
        if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), subsystem) < 0 ||
            udev_enumerate_scan_devices(enumerate.get()) < 0) {
            // The nodes gathered so far are dropped with the local list, so a failure in one
            // subsystem gives an empty tree and not a partial one.
            tree->SetError(std::string("cannot enumerate the ") + subsystem +
                           " devices: " + std::strerror(errno));
            return tree;
        }
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
            DevicePtr device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
            if (!device || !Wanted(subsystem, device.get())) continue;
            // The device and every parent not yet in the tree, root first; a parent's
            // udev_device belongs to its child, so only `device` is released.
            std::vector<udev_device*> chain;
            for (udev_device* d = device.get(); d != nullptr; d = udev_device_get_parent(d)) {
                // Stopping at the first known node is enough: it was added along with its own
                // parents. For a device that came in earlier as a parent, the chain stays empty
                // and nothing is added twice.
                if (added.contains(Text(udev_device_get_syspath(d)))) break;
                chain.push_back(d);
            }
            // The chain counts as a whole: with 1022 nodes, a chain of 3 would make 1025 and is
            // skipped, while a later chain of 2 still fits. Hence `continue`, with `full` only
            // keeping the warning to one.
            if (nodes.size() + chain.size() > kMaxNodes) {
                if (!full)
                    tree->AddWarning("more than " + std::to_string(kMaxNodes) +
                                     " devices; the rest left out");
                full = true;
                continue;
            }
            std::vector<DeviceNode> made;
            std::string reason;
            for (auto it = chain.rbegin(); it != chain.rend() && reason.empty(); ++it) {
                made.push_back(MakeNode(*it));
                if (!CheckNode(made.back(), &reason)) tree->AddWarning("left out: " + reason);
            }
            // One refused node drops the whole chain, since the nodes below it would name a parent
            // that is not in the tree.
            if (!reason.empty()) continue;
            for (auto& node : made) {
                added.insert(node.id);
                nodes.push_back(std::move(node));
            }
        }
    }
    tree->Assign(std::move(nodes));
    return tree;
}

bool UdevDeviceTree::Reset(std::string_view id, std::string* error) {
    auto fail = [&](std::string reason) {
        if (error != nullptr) *error = std::move(reason);
        return false;
    };
    const DeviceNode* node = Find(id);
    if (node == nullptr) return fail("no device \"" + std::string(id) + "\"");
    if (!node->IsUsbDevice()) return fail(node->id + " is not a USB device");
    // The numbers are kept as text and may be absent, in which case Property gives ""; no reset is
    // tried unless a path can be made from them.
    auto path = UsbDevicePath(node->Property(property::kBusNumber), node->Property(property::kDeviceNumber));
    if (!path) return fail(node->id + " has no usable bus and device numbers");
    return ResetUsbDevice(*path, node->id, error);
}

}  // namespace brisquel::devices
