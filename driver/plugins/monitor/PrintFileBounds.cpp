/*
 * Works out how large a file print may be and how long it may hold the port. For measures the
 * command files in the folder, takes a multiple of the largest as the size bound and chooses a
 * data rate by the kind of port. TimeFor then turns a byte count into a time with those values.
 */
#include "driver/plugins/monitor/PrintFileBounds.h"

#include <algorithm>
#include <system_error>

#include "driver/plugins/common/MaintenanceFiles.h"
#include "driver/plugins/monitor/PortRules.h"

namespace brisquel::monitor {
namespace {

// Beyond every cartridge class the files are named for.
constexpr std::uint32_t kCartridgeClasses = 8;

}  // namespace

std::chrono::milliseconds PrintFileBounds::TimeFor(std::uint64_t bytes) const {
    const std::uint64_t counted = std::min(bytes, maxBytes);
    // A rate of 0 counts as 1, which keeps the division defined. At 5000 bytes a second, 1048576
    // bytes need 209716 ms, or 329716 ms with the default document time.
    const std::uint64_t rate = std::max<std::uint64_t>(bytesPerSecond, 1);
    // Rounded up, so that a print of any size has its whole time.
    return documentTime + std::chrono::milliseconds((counted * 1000 + rate - 1) / rate);
}

std::uint64_t PrintFileBounds::LargestCommandFile(const std::filesystem::path& folder) {
    std::uint64_t largest = 0;
    for (const auto action : {driver::MaintenanceAction::NozzleCheck, driver::MaintenanceAction::Alignment,
                              driver::MaintenanceAction::MediaCalibration}) {
        for (std::uint32_t cartridgeClass = 0; cartridgeClass < kCartridgeClasses; ++cartridgeClass) {
            const std::string name = driver::MaintenanceFileName(action, cartridgeClass);
            if (name.empty()) continue;
            std::error_code ec;
            const auto path = folder / name;
            // A file that is missing or cannot be examined is passed over, as is one whose size
            // cannot be read; the search goes on with the next.
            if (!std::filesystem::is_regular_file(path, ec)) continue;
            const auto size = std::filesystem::file_size(path, ec);
            if (!ec) largest = std::max<std::uint64_t>(largest, size);
        }
    }
    return largest;
}

PrintFileBounds PrintFileBounds::For(std::string_view portName, const std::filesystem::path& folder) {
    PrintFileBounds bounds;
    // With a margin of 2, a largest file of up to 512 KiB leaves the bound at 1 MiB, and one of
    // 600 KiB raises it to 1200 KiB.
    bounds.maxBytes = std::max(kLeastBytes, LargestCommandFile(folder) * kMargin);
    bounds.bytesPerSecond = IsParallelPort(portName) ? kParallelBytesPerSecond : kPortBytesPerSecond;
    return bounds;
}

}  // namespace brisquel::monitor
