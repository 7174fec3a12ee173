#include "sim/unit/UnitDescription.h"

namespace brisquel::sim {

std::string VirtualPrinterProduct(int burners) {
    return "510" + std::to_string(burners);
}

std::vector<devices::DeviceNode> DescribeUnit(const UnitPorts& ports) {
    namespace property = devices::property;
    using devices::DeviceNode;
    std::vector<DeviceNode> nodes;
    auto usb = [&](std::string id, std::string parent, std::string vendor, std::string product) {
        DeviceNode node{
            .id = std::move(id), .parentId = std::move(parent), .subsystem = "usb", .devtype = "usb_device"};
        node.properties[std::string(property::kVendorId)] = std::move(vendor);
        node.properties[std::string(property::kModelId)] = std::move(product);
        nodes.push_back(std::move(node));
        return &nodes.back();
    };
    usb("hub", "", kVirtualVendor, kVirtualHubProduct);
    {
        DeviceNode& printer = *usb("printer", "hub", kVirtualVendor,
                                   VirtualPrinterProduct(static_cast<int>(ports.burnerMedia.size())));
        printer.properties[std::string(property::kSerialShort)] = kVirtualPrinterSerial;
        printer.properties[std::string(property::kModel)] = "Virtual disc publisher";
    }
    nodes.push_back(
        {.id = "printer-if", .parentId = "printer", .subsystem = "usb", .devtype = "usb_interface"});
    nodes.push_back({.id = "lp",
                     .parentId = "printer-if",
                     .subsystem = "usbmisc",
                     .devnode = ports.printerSocket.string()});
    usb("bridge", "hub", kBridgeVendor, kBridgeProduct)->resetCommand = ports.bridgeReset;
    nodes.push_back({.id = "tty", .parentId = "bridge", .subsystem = "tty", .devnode = ports.robotPort});
    for (std::size_t i = 0; i < ports.burnerMedia.size(); ++i) {
        const std::string drive = "drive" + std::to_string(i);
        DeviceNode& node = *usb(drive, "hub", kVirtualVendor, kVirtualDriveProduct);
        node.properties[std::string(property::kModel)] = "Virtual burner " + std::to_string(i);
        DeviceNode block{.id = "sr" + std::to_string(i),
                         .parentId = drive,
                         .subsystem = "block",
                         .devtype = "disk",
                         .devnode = "stdio:" + ports.burnerMedia[i].string()};
        block.properties[std::string(property::kCdrom)] = "1";
        nodes.push_back(std::move(block));
    }
    return nodes;
}

}  // namespace brisquel::sim
