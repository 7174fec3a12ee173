#include "devicectl/hardware/CSetupDIMgr.h"

#include <algorithm>
#include <cctype>

#include "devicectl/exports/LibraryApp.h"

namespace rondelinectrl {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return out;
}

}  // namespace

CSetupDIMgr::CSetupDIMgr(brisquel::devices::DeviceTree& tree, std::string_view subsystem) : tree_(tree) {
    LibraryApp().DebugTrace("CSetupDIMgr::CSetupDIMgr");
    for (const auto* node : tree.BySubsystem(subsystem))
        if (subsystem != "usb" || node->IsUsbDevice()) devices_.push_back(node);
}

bool CSetupDIMgr::Enum() {
    LibraryApp().DebugTrace("CSetupDIMgr::Enum");
    if (next_ >= devices_.size()) {
        next_ = devices_.size() + 1;
        return false;
    }
    ++next_;
    return true;
}

const brisquel::devices::DeviceNode* CSetupDIMgr::Selected() const {
    return next_ == 0 || next_ > devices_.size() ? nullptr : devices_[next_ - 1];
}

bool CSetupDIMgr::HardwareID(std::string* text) const {
    LibraryApp().DebugTrace("CSetupDIMgr::HardwareID");
    const auto* node = Selected();
    if (!node) return false;
    std::string id = brisquel::devices::UsbHardwareId(*node);
    if (id.empty()) return false;
    if (text) *text = std::move(id);
    return true;
}

bool CSetupDIMgr::FindHardwareID(std::string_view text, std::size_t start) {
    LibraryApp().DebugTrace("CSetupDIMgr::FindHardwareID");
    const std::string wanted = Lower(text);
    for (std::size_t i = start; i < devices_.size(); ++i) {
        if (Lower(brisquel::devices::UsbHardwareId(*devices_[i])).find(wanted) != std::string::npos) {
            next_ = i + 1;
            return true;
        }
    }
    return false;
}

bool CSetupDIMgr::FindDeviceID(std::string_view id) {
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i]->id == id) {
            next_ = i + 1;
            return true;
        }
    }
    return false;
}

bool CSetupDIMgr::RestartDevice(std::string* error) {
    LibraryApp().DebugTrace("CSetupDIMgr::RestartDevice");
    const auto* node = Selected();
    if (!node) {
        if (error) *error = "no device selected";
        return false;
    }
    return tree_.Reset(node->id, error);
}

}  // namespace rondelinectrl
