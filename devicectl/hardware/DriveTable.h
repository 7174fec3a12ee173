#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "devicectl/burner/CDVDBurnerGrabber.h"
#include "devicectl/burner/DriveRecord.h"

namespace rondelinectrl {

class CHardware;

// One optical drive of the PC: its device-tree id and its drive record.
struct DriveEntry {
    std::string deviceId;
    DriveRecord record;
};

// The start-up drive list: every optical drive of the PC, at most kMaxDrives, and the
// listing cursor of dllGetFirstDrive / dllGetNextDrive. Entries keep their addresses for the
// life of the table (unit records and the external drive point at their records).
class DriveTable {
public:
    static constexpr std::size_t kMaxDrives = 256;

    // Rebuilds the list from the hardware's optical drives, each record filled by the device
    // query of a temporary burner object on `environment`. Drives past kMaxDrives are left
    // out with a trace line.
    void UpdateDriveIDs(const CHardware& hardware, const BurnerEnvironment& environment,
                        const std::function<void(std::string_view)>& trace);

    std::int32_t Count() const { return count_; }
    // The index of the drive with exactly this id; -1 when it is not listed.
    std::int32_t Find(std::string_view deviceId) const;
    // nullptr for an index outside the list.
    DriveEntry* Entry(std::int32_t index);

    // Restarts the listing; gives the count.
    std::int32_t First();
    // The next drive's name (its path); false after the last one.
    bool Next(std::string* name);

private:
    std::array<DriveEntry, kMaxDrives> entries_{};
    std::int32_t count_ = 0;
    std::int32_t next_ = 0;
};

}  // namespace rondelinectrl
