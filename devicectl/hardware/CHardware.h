#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "devicectl/robot/RobotUnitServices.h"
#include "platform/devices/DeviceTree.h"

namespace rondelinectrl {

// The USB-to-serial bridge that carries every unit's robot link.
inline constexpr std::string_view kBridgeHardwareId = "USB\\VID_10C4&PID_EA60";
// Drives a discovery hands out for one unit.
inline constexpr std::size_t kMaxUnitDrives = 4;

// What a discovery learns of the unit behind one printer interface. Device ids are ids of
// the device tree; the printer's is its USB serial number (its lp node when it has none),
// which is also what its spooler queue names it by.
struct UnitDeviceIds {
    std::string printerHardwareId;  // "USB\VID_xxxx&PID_yyyy" of the printer's USB device
    std::string printerDeviceId;
    std::string bridgeDeviceId;               // the bridge's USB device
    std::string restartDeviceId;              // what is restarted when its port does not show
    std::vector<std::string> driveDeviceIds;  // optical block nodes, at most kMaxUnitDrives
    std::vector<std::string> driveHardwareIds;
};

// The devices of the PC as the start-up and the robot links see them: a snapshot of the
// device tree, taken again after every restart and whenever a port is looked up, since a
// restarted device may come back under another port.
//
// The start-up runs on one thread; the DeviceRestarter calls may come from any unit's robot
// link afterwards. Every call works on the snapshot current when it began, so a snapshot taken
// meanwhile by another thread never pulls the nodes from under it.
class CHardware final : public DeviceRestarter {
public:
    using TreeSource = std::function<std::unique_ptr<brisquel::devices::DeviceTree>()>;
    using Tracer = std::function<void(std::string_view)>;

    // Empty trace: the library's debug trace.
    CHardware(TreeSource source, Tracer trace = {});

    // Takes a new snapshot.
    void Refresh();

    // The printer interfaces (the lp nodes of usbmisc), in tree order.
    std::vector<std::string> PrinterInterfaces() const;
    // The hardware identifier of the USB printer an interface belongs to; empty when unknown.
    std::string PrinterHardwareId(std::string_view interfaceId) const;
    // Whether that printer has the hardware identifier.
    bool GetDeviceIDs(std::string_view interfaceId, std::string_view hardwareId) const;
    // The system-wide discovery: the printer of the interface, the one bridge of the PC and
    // the optical drives whose model begins with `driveModel` (none when it is empty). The
    // number of such drives; -1 when the interface has no printer.
    int GetDeviceIDs(std::string_view interfaceId, std::string_view driveModel, UnitDeviceIds* ids) const;
    // The device-tree discovery: the leaves below the hub the printer hangs on. The number of
    // drives found there; -1 when the printer or its identifier cannot be read.
    int GetUSBDeviceIDs(std::string_view interfaceId, UnitDeviceIds* ids) const;
    // The bridges present on the PC.
    std::size_t BridgeCount() const;
    // The optical drives (block nodes with ID_CDROM=1), in tree order.
    std::vector<brisquel::devices::DeviceNode> OpticalDrives() const;

    static bool IsStorageDevice(const brisquel::devices::DeviceNode& node);
    static bool IsPrinterDevice(const brisquel::devices::DeviceNode& node);
    // What the drive is opened by and named by: its device path (a kit name such as
    // "stdio:<file>" for a virtual drive).
    static std::string GetVolumePath(const brisquel::devices::DeviceNode& node);

    // DeviceRestarter: the tty node below the bridge's USB device (the last one when it has
    // several) on a new snapshot; empty when there is none.
    std::string FindDevicePath(const std::string& bridgeDeviceId) override;
    void RestartDevice(const std::string& restartDeviceId) override;
    // Restarts exactly that USB device; true when it was there and restarted.
    bool Restart(std::string_view deviceId);

private:
    void Trace(std::string_view text) const;
    std::shared_ptr<brisquel::devices::DeviceTree> Snapshot() const;

    TreeSource source_;
    Tracer trace_;
    mutable std::mutex lock_;
    std::shared_ptr<brisquel::devices::DeviceTree> tree_;
};

}  // namespace rondelinectrl
