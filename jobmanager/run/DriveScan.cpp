/*
 * Fills the drive list through the DLL while a wait message is shown: the first call gives the
 * number of drives, then one call per drive fetches its name.
 */
#include "jobmanager/run/DriveScan.h"

#include <array>
#include <string_view>

#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/run/RunUi.h"

namespace brisquel::jobmanager {

bool DriveScan::ScanIfNone() {
    // False here means no scan was made, not that there are no drives.
    if (count_ > 0) return false;
    ui_.OpenWaitMessage("Please wait while we scan for available drives.");
    count_ = dll_.dllGetFirstDrive();
    const bool found = count_ > 0;
    if (found) {
        drives_.clear();
        for (int i = 0; i < count_; ++i) {
            std::array<char, 1024> name{};
            dll_.dllGetNextDrive(name.data(), static_cast<std::uint32_t>(name.size()));
            // Forces an end within the buffer, since the view below runs to the first zero byte.
            name.back() = '\0';
            std::string_view text(name.data());
            constexpr std::string_view kDevicePrefix = "\\\\.\\";
            // A name such as "\\.\E:" is kept as "E:"; names without the prefix stay as they are.
            if (text.starts_with(kDevicePrefix)) text.remove_prefix(kDevicePrefix.size());
            drives_.emplace_back(text);
        }
    } else {
        // Turns a negative result into zero as well.
        count_ = 0;
    }
    ui_.CloseWaitMessage();
    return found;
}

}  // namespace brisquel::jobmanager
