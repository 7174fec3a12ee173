#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/devices/DeviceNode.h"

namespace brisquel::sim {

// The USB identity of the virtual unit. The vendor is one of our own choosing, not one that
// a maker holds; the printer's product id says how many burners the unit has (0x5101 for
// one to 0x5104 for four), as the units file's entries for the virtual model do.
inline constexpr const char* kVirtualVendor = "fffe";
inline constexpr const char* kVirtualHubProduct = "5100";
inline constexpr const char* kVirtualDriveProduct = "5110";
inline constexpr const char* kVirtualPrinterSerial = "SIMQOVA0001";
// The most units one process serves: as many as the device library drives at once.
inline constexpr int kMaxUnits = 5;
inline constexpr const char* kBridgeVendor = "10c4";
inline constexpr const char* kBridgeProduct = "ea60";
inline constexpr int kMaxBurners = 4;

std::string VirtualPrinterProduct(int burners);
// The printer serial of the n-th unit (1-based) of a process: SIMQOVA0001, SIMQOVA0002, ...
std::string VirtualPrinterSerial(int unit);

struct UnitPorts {
    std::filesystem::path printerSocket{};
    std::string robotPort{};                           // the pseudo-terminal
    std::vector<std::filesystem::path> burnerMedia{};  // the medium file of each burner
    std::vector<std::string> bridgeReset{};            // program and arguments; empty: none
    std::string serial = kVirtualPrinterSerial;        // the printer's USB serial
    std::string idPrefix{};  // put before every node id, so that several units share one file
};

// The unit as the device library's start-up finds a real one: a hub; below it the printer's
// USB device with an lp node (the printer socket) below its interface, the serial bridge with
// its tty (the pseudo-terminal), and one USB drive per burner with its optical block node
// ("stdio:<medium>").
std::vector<devices::DeviceNode> DescribeUnit(const UnitPorts& ports);
// Several units in one description, as a PC with several units attached shows them.
std::vector<devices::DeviceNode> DescribeUnits(const std::vector<UnitPorts>& units);

}  // namespace brisquel::sim
