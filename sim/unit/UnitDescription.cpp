/*
 * Builds the list of device nodes that describes one or more units as trees, each node naming its
 * parent by id. DescribeUnit starts with the hub and adds each parent before its children, taking
 * paths, serial and burner count from UnitPorts. DescribeUnits joins the lists of several units,
 * whose trees stay apart only if their idPrefix values differ.
 */
#include "sim/unit/UnitDescription.h"

#include <cstdio>
#include <iterator>

namespace brisquel::sim {

std::string VirtualPrinterProduct(int burners) {
    // Three burners give 5103. The count has to be a single digit to keep the id at four
    // characters.
    return "510" + std::to_string(burners);
}

std::string VirtualPrinterSerial(int unit) {
    char text[16];
    // Unit 2 gives SIMQOVA0002. The 16 bytes hold the seven letters, up to eight digits and the
    // terminating zero.
    std::snprintf(text, sizeof text, "SIMQOVA%04d", unit);
    return text;
}

std::vector<devices::DeviceNode> DescribeUnit(const UnitPorts& ports) {
    namespace property = devices::property;
    using devices::DeviceNode;
    std::vector<DeviceNode> nodes;
    const std::string& p = ports.idPrefix;
    auto usb = [&](std::string id, std::string parent, std::string vendor, std::string product) {
        // An empty parent stays empty instead of becoming the bare prefix, so the hub remains a
        // root even when idPrefix is set.
        DeviceNode node{.id = p + id,
                        .parentId = parent.empty() ? std::string() : p + parent,
                        .subsystem = "usb",
                        .devtype = "usb_device"};
        node.properties[std::string(property::kVendorId)] = std::move(vendor);
        node.properties[std::string(property::kModelId)] = std::move(product);
        nodes.push_back(std::move(node));
        // The pointer holds only until the next push_back, which may move the nodes, so a caller
        // has to finish with it before adding another.
        return &nodes.back();
    };
    usb("hub", "", kVirtualVendor, kVirtualHubProduct);
    {
        DeviceNode& printer = *usb("printer", "hub", kVirtualVendor,
                                   VirtualPrinterProduct(static_cast<int>(ports.burnerMedia.size())));
        printer.properties[std::string(property::kSerialShort)] = ports.serial;
        printer.properties[std::string(property::kModel)] = "Virtual disc publisher";
    }
    nodes.push_back(
        {.id = p + "printer-if", .parentId = p + "printer", .subsystem = "usb", .devtype = "usb_interface"});
    nodes.push_back({.id = p + "lp",
                     .parentId = p + "printer-if",
                     .subsystem = "usbmisc",
                     .devnode = ports.printerSocket.string()});
    usb("bridge", "hub", kBridgeVendor, kBridgeProduct)->resetCommand = ports.bridgeReset;
    nodes.push_back(
        {.id = p + "tty", .parentId = p + "bridge", .subsystem = "tty", .devnode = ports.robotPort});
    // Two burners give drive0 with sr0 below it and drive1 with sr1; with none the list ends at
    // the tty.
    for (std::size_t i = 0; i < ports.burnerMedia.size(); ++i) {
        const std::string drive = "drive" + std::to_string(i);
        DeviceNode& node = *usb(drive, "hub", kVirtualVendor, kVirtualDriveProduct);
        node.properties[std::string(property::kModel)] = "Virtual burner " + std::to_string(i);
        DeviceNode block{.id = p + "sr" + std::to_string(i),
                         .parentId = p + drive,
                         .subsystem = "block",
                         .devtype = "disk",
                         .devnode = "stdio:" + ports.burnerMedia[i].string()};
        block.properties[std::string(property::kCdrom)] = "1";
        nodes.push_back(std::move(block));
    }
    return nodes;
}

std::vector<devices::DeviceNode> DescribeUnits(const std::vector<UnitPorts>& units) {
    std::vector<devices::DeviceNode> nodes;
    for (const UnitPorts& unit : units) {
        auto more = DescribeUnit(unit);
        nodes.insert(nodes.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return nodes;
}

}  // namespace brisquel::sim
