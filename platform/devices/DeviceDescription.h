#pragma once

#include "platform/devices/DeviceNode.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::devices {

// The device-tree description file: the same view of a machine's devices as udev gives,
// written by hand for tests or by the virtual unit for itself. An INI text with one section
// per node, parents before their children:
//
//   [node hub]
//   subsystem=usb
//   devtype=usb_device
//   [node bridge]
//   parent=hub
//   subsystem=usb
//   devtype=usb_device
//   vendor=10c4
//   product=ea60
//   reset=/usr/bin/sim-control "reset bridge"
//   [node bridge-tty]
//   parent=bridge
//   subsystem=tty
//   devnode=/dev/pts/7
//
// Keys: parent, subsystem, devtype, devnode, vendor (ID_VENDOR_ID, four hex
// digits), product (ID_MODEL_ID, four hex digits), serial (ID_SERIAL_SHORT), model (ID_MODEL),
// cdrom (ID_CDROM, 0 or 1) and reset: the program (an absolute path) and arguments that
// restart the node, separated by blanks; an argument with blanks, quotes or backslashes is
// written in double quotes with '\' before '"' and '\'. A key with an empty value counts as
// not given. Unknown keys and sections other than "node <id>" are left aside with a warning.
// The bounds of DeviceTree.h hold. Anything else malformed refuses the whole file.

inline constexpr std::size_t kMaxDescriptionBytes = std::size_t{4} << 20;

// The nodes the text describes, or nullopt with the reason in `error` (never a part of them).
// Unknown keys and sections are reported in `warnings`.
std::optional<std::vector<DeviceNode>> ParseDeviceDescription(std::string_view text,
                                                              std::string* error = nullptr,
                                                              std::vector<std::string>* warnings = nullptr);

// The description text of the nodes, which reads back as the same nodes (empty properties
// are left out and read back as absent). Nullopt with the reason in `error` when the nodes
// do not form a tree (CheckTree) or hold what the file cannot say: a property other than the
// five above, an identifier that is not four hex digits, a reset program that is not an
// absolute path.
std::optional<std::string> WriteDeviceDescription(std::span<const DeviceNode> nodes,
                                                  std::string* error = nullptr);

// Writes the description to `path` (temporary file and rename).
bool SaveDeviceDescription(const std::filesystem::path& path, std::span<const DeviceNode> nodes,
                           std::string* error = nullptr);

// The arguments of a reset value as the file writes them, and back.
std::optional<std::vector<std::string>> SplitCommand(std::string_view text, std::string* error = nullptr);
std::string JoinCommand(std::span<const std::string> arguments);

}  // namespace brisquel::devices
