#include "devicectl/hardware/CHardware.h"

#include "devicectl/exports/LibraryApp.h"
#include "devicectl/hardware/CSetupDIMgr.h"

namespace rondelinectrl {

namespace {

using brisquel::devices::DeviceNode;
using brisquel::devices::DeviceTree;
using brisquel::devices::UsbHardwareId;
namespace property = brisquel::devices::property;

// The last part of a node id: "lp0" of ".../usbmisc/lp0".
std::string_view BaseName(std::string_view id) {
    const auto slash = id.rfind('/');
    return slash == std::string_view::npos ? id : id.substr(slash + 1);
}

bool IsBridgeTty(const DeviceTree& tree, const DeviceNode& node) {
    if (node.subsystem != "tty" || node.devnode.empty()) return false;
    const DeviceNode* usb = tree.UsbDeviceAbove(node.id);
    return usb && UsbHardwareId(*usb) == kBridgeHardwareId;
}

const DeviceNode* PrinterUsb(const DeviceTree& tree, std::string_view interfaceId) {
    const DeviceNode* lp = tree.Find(interfaceId);
    return lp ? tree.UsbDeviceAbove(lp->id) : nullptr;
}

std::string PrinterDeviceId(const DeviceTree& tree, const DeviceNode& lp) {
    const DeviceNode* usb = tree.UsbDeviceAbove(lp.id);
    const std::string_view serial = usb ? usb->Property(property::kSerialShort) : std::string_view();
    return serial.empty() ? lp.devnode : std::string(serial);
}

std::string DriveHardwareId(const DeviceTree& tree, const DeviceNode& drive) {
    const DeviceNode* usb = tree.UsbDeviceAbove(drive.id);
    std::string id = usb ? UsbHardwareId(*usb) : std::string();
    return id.empty() ? std::string(drive.Property(property::kModel)) : id;
}

}  // namespace

CHardware::CHardware(TreeSource source, Tracer trace) : source_(std::move(source)), trace_(std::move(trace)) {
    Refresh();
}

void CHardware::Trace(std::string_view text) const {
    if (trace_)
        trace_(text);
    else
        LibraryApp().DebugTrace(text);
}

void CHardware::Refresh() {
    std::shared_ptr<DeviceTree> tree = source_();
    if (!tree->Error().empty()) Trace("CHardware: device tree: " + tree->Error());
    std::lock_guard guard(lock_);
    tree_ = std::move(tree);
}

std::shared_ptr<DeviceTree> CHardware::Snapshot() const {
    std::lock_guard guard(lock_);
    return tree_;
}

std::vector<std::string> CHardware::PrinterInterfaces() const {
    const auto tree = Snapshot();
    std::vector<std::string> ids;
    for (const auto* node : tree->BySubsystem("usbmisc"))
        if (IsPrinterDevice(*node)) ids.push_back(node->id);
    return ids;
}

std::string CHardware::PrinterHardwareId(std::string_view interfaceId) const {
    const auto tree = Snapshot();
    const DeviceNode* usb = PrinterUsb(*tree, interfaceId);
    return usb ? UsbHardwareId(*usb) : std::string();
}

bool CHardware::GetDeviceIDs(std::string_view interfaceId, std::string_view hardwareId) const {
    Trace("CHardware::GetDeviceIDs");
    const std::string id = PrinterHardwareId(interfaceId);
    return !id.empty() && id == hardwareId;
}

int CHardware::GetDeviceIDs(std::string_view interfaceId, std::string_view driveModel,
                            UnitDeviceIds* ids) const {
    Trace("CHardware::GetDeviceIDs");
    *ids = {};
    const auto tree = Snapshot();
    const DeviceNode* lp = tree->Find(interfaceId);
    const DeviceNode* usb = lp ? tree->UsbDeviceAbove(lp->id) : nullptr;
    if (!usb) return -1;
    ids->printerHardwareId = UsbHardwareId(*usb);
    ids->printerDeviceId = PrinterDeviceId(*tree, *lp);
    for (const auto* tty : tree->BySubsystem("tty")) {
        if (!IsBridgeTty(*tree, *tty)) continue;
        ids->bridgeDeviceId = tree->UsbDeviceAbove(tty->id)->id;
        ids->restartDeviceId = ids->bridgeDeviceId;
    }
    int count = 0;
    if (driveModel.empty()) return 0;
    for (const auto* drive : tree->BySubsystem("block")) {
        if (!IsStorageDevice(*drive) || !drive->Property(property::kModel).starts_with(driveModel)) continue;
        ++count;
        if (ids->driveDeviceIds.size() == kMaxUnitDrives) {
            Trace("CHardware::GetDeviceIDs: more than 4 drives, " + drive->id + " left out");
            continue;
        }
        ids->driveDeviceIds.push_back(drive->id);
        ids->driveHardwareIds.push_back(DriveHardwareId(*tree, *drive));
    }
    return count;
}

int CHardware::GetUSBDeviceIDs(std::string_view interfaceId, UnitDeviceIds* ids) const {
    Trace("CHardware::GetUSBDeviceIDs");
    *ids = {};
    const auto tree = Snapshot();
    const DeviceNode* printer = PrinterUsb(*tree, interfaceId);
    const DeviceNode* hub = printer ? tree->Parent(printer->id) : nullptr;
    if (!hub) return -1;
    auto leaves = tree->Leaves(hub->id, brisquel::devices::kMaxLeaves + 1);
    if (leaves.size() > brisquel::devices::kMaxLeaves) {
        Trace("CHardware::GetUSBDeviceIDs: more than 128 devices below " + hub->id + ", the rest left out");
        leaves.resize(brisquel::devices::kMaxLeaves);
    }
    int count = 0;
    for (const DeviceNode* leaf : leaves) {
        if (IsStorageDevice(*leaf)) {
            ++count;
            if (ids->driveDeviceIds.size() == kMaxUnitDrives) {
                Trace("CHardware::GetUSBDeviceIDs: more than 4 drives, " + leaf->id + " left out");
                continue;
            }
            ids->driveDeviceIds.push_back(leaf->id);
            ids->driveHardwareIds.push_back(DriveHardwareId(*tree, *leaf));
        } else if (IsPrinterDevice(*leaf)) {
            const DeviceNode* usb = tree->UsbDeviceAbove(leaf->id);
            ids->printerHardwareId = usb ? UsbHardwareId(*usb) : std::string();
            ids->printerDeviceId = PrinterDeviceId(*tree, *leaf);
        } else if (const DeviceNode* usb = tree->UsbDeviceAbove(leaf->id);
                   usb && UsbHardwareId(*usb) == kBridgeHardwareId) {
            // The bridge's USB device counts whether or not its port shows yet: a port that
            // is missing is what the restart brings back.
            ids->bridgeDeviceId = usb->id;
            ids->restartDeviceId = usb->id;
        }
    }
    if (ids->printerHardwareId.empty()) return -1;
    return count;
}

std::size_t CHardware::BridgeCount() const {
    const auto tree = Snapshot();
    std::size_t count = 0;
    for (const auto& node : tree->Nodes())
        if (node.IsUsbDevice() && UsbHardwareId(node) == kBridgeHardwareId) ++count;
    return count;
}

std::vector<DeviceNode> CHardware::OpticalDrives() const {
    const auto tree = Snapshot();
    std::vector<DeviceNode> drives;
    for (const auto* node : tree->BySubsystem("block"))
        if (IsStorageDevice(*node)) drives.push_back(*node);
    return drives;
}

bool CHardware::IsStorageDevice(const DeviceNode& node) {
    return node.subsystem == "block" && node.Property(property::kCdrom) == "1" && !node.devnode.empty();
}

bool CHardware::IsPrinterDevice(const DeviceNode& node) {
    return node.subsystem == "usbmisc" && BaseName(node.id).starts_with("lp");
}

std::string CHardware::GetVolumePath(const DeviceNode& node) {
    return node.devnode;
}

std::string CHardware::FindDevicePath(const std::string& bridgeDeviceId) {
    Trace("CHardware::FindDevicePath");
    Refresh();
    const auto tree = Snapshot();
    std::string path;
    if (bridgeDeviceId.empty()) return path;
    for (const auto* tty : tree->BySubsystem("tty")) {
        const DeviceNode* usb = tree->UsbDeviceAbove(tty->id);
        if (usb && usb->id == bridgeDeviceId && !tty->devnode.empty()) path = tty->devnode;
    }
    return path;
}

void CHardware::RestartDevice(const std::string& restartDeviceId) {
    Restart(restartDeviceId);
}

bool CHardware::Restart(std::string_view deviceId) {
    Trace("CHardware::RestartDevice");
    const auto tree = Snapshot();
    CSetupDIMgr devices(*tree, "usb");
    std::string error;
    if (!devices.FindDeviceID(deviceId) || !devices.RestartDevice(&error)) {
        Trace("CHardware::RestartDevice: " + std::string(deviceId) + " not restarted" +
              (error.empty() ? std::string() : ": " + error));
        return false;
    }
    return true;
}

}  // namespace rondelinectrl
