#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/devices/DeviceTree.h"

namespace hardwaretest {

using brisquel::devices::DeviceNode;

// A tree made in code whose restarts are written to a list the test keeps (a new tree is
// made after every restart, so the list outlives each of them).
class ScriptedTree final : public brisquel::devices::DeviceTree {
public:
    ScriptedTree(std::vector<DeviceNode> nodes, std::vector<std::string>* resets) : resets_(resets) {
        Assign(std::move(nodes));
    }
    bool Reset(std::string_view id, std::string* error) override {
        if (!Find(id)) {
            if (error) *error = "unknown device";
            return false;
        }
        resets_->emplace_back(id);
        return true;
    }

private:
    std::vector<std::string>* resets_;
};

// One unit as udev shows it: a hub; below it the printer's USB device with its lp node, the
// serial bridge (with its tty unless `tty` is false) and one USB drive per burner with its
// optical block node. Every id begins with the unit's name.
struct UnitLayout {
    std::string name = "u0";
    std::string product = "5101";  // the printer's product id (fffe:5101: one burner)
    int drives = 1;
    bool bridge = true;
    bool tty = true;
    std::string serial = "SER-u0";
};

inline DeviceNode Usb(std::string id, std::string parent, std::string vendor, std::string product) {
    DeviceNode node{
        .id = std::move(id), .parentId = std::move(parent), .subsystem = "usb", .devtype = "usb_device"};
    node.properties["ID_VENDOR_ID"] = std::move(vendor);
    node.properties["ID_MODEL_ID"] = std::move(product);
    return node;
}

inline std::string BridgeId(const UnitLayout& u) {
    return u.name + "/bridge";
}
inline std::string TtyPath(const UnitLayout& u) {
    return "/dev/tty-" + u.name;
}
inline std::string DriveId(const UnitLayout& u, int i) {
    return u.name + "/drive" + std::to_string(i) + "/block/sr" + std::to_string(i);
}
inline std::string DrivePath(const UnitLayout& u, int i) {
    return "stdio:/media/" + u.name + "-" + std::to_string(i) + ".iso";
}

inline void AddUnit(std::vector<DeviceNode>& nodes, const UnitLayout& u, std::string parent = "") {
    nodes.push_back(Usb(u.name, std::move(parent), "fffe", "5100"));
    DeviceNode printer = Usb(u.name + "/printer", u.name, "fffe", u.product);
    if (!u.serial.empty()) printer.properties["ID_SERIAL_SHORT"] = u.serial;
    nodes.push_back(printer);
    nodes.push_back({.id = u.name + "/printer/if",
                     .parentId = u.name + "/printer",
                     .subsystem = "usb",
                     .devtype = "usb_interface"});
    nodes.push_back({.id = u.name + "/printer/if/usbmisc/lp0",
                     .parentId = u.name + "/printer/if",
                     .subsystem = "usbmisc",
                     .devnode = "/dev/usb/lp-" + u.name});
    if (u.bridge) {
        nodes.push_back(Usb(BridgeId(u), u.name, "10c4", "ea60"));
        if (u.tty)
            nodes.push_back({.id = BridgeId(u) + "/tty",
                             .parentId = BridgeId(u),
                             .subsystem = "tty",
                             .devnode = TtyPath(u)});
    }
    for (int i = 0; i < u.drives; ++i) {
        const std::string drive = u.name + "/drive" + std::to_string(i);
        nodes.push_back(Usb(drive, u.name, "fffe", "5110"));
        DeviceNode block{.id = DriveId(u, i),
                         .parentId = drive,
                         .subsystem = "block",
                         .devtype = "disk",
                         .devnode = DrivePath(u, i)};
        block.properties["ID_CDROM"] = "1";
        block.properties["ID_MODEL"] = "Virtual burner";
        nodes.push_back(block);
    }
}

inline std::vector<DeviceNode> Nodes(std::initializer_list<UnitLayout> units) {
    std::vector<DeviceNode> nodes;
    for (const auto& u : units) AddUnit(nodes, u);
    return nodes;
}

}  // namespace hardwaretest
