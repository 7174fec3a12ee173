/*
 * Fills a fixed array of drive entries from the device tree's optical drives and serves lookups
 * and a one-at-a-time listing over it. UpdateDriveIDs writes the entries; count_ bounds what the
 * other methods see, and next_ is the cursor that First rewinds and Next advances.
 */
#include "devicectl/hardware/DriveTable.h"

#include <mutex>

#include "devicectl/exports/DiscWorkerFrame.h"
#include "devicectl/hardware/CHardware.h"

namespace rondelinectrl {

void DriveTable::UpdateDriveIDs(const CHardware& hardware, const BurnerEnvironment& environment,
                                const std::function<void(std::string_view)>& trace) {
    if (trace) trace("UpdateDriveIDs");
    std::recursive_mutex lock;
    DiscWorkerFrame frame(lock, -1, -1);
    CDVDBurnerGrabber burner(environment, frame);
    // Entries of a longer earlier list stay in the array; only count_ hides them.
    count_ = 0;
    next_ = 0;
    for (const auto& node : hardware.OpticalDrives()) {
        const auto* drive = &node;
        // Goes on instead of stopping, so each drive past the limit gets its own trace line.
        if (static_cast<std::size_t>(count_) == kMaxDrives) {
            if (trace) trace("UpdateDriveIDs: more than 256 optical drives, " + drive->id + " left out");
            continue;
        }
        DriveEntry& entry = entries_[static_cast<std::size_t>(count_)];
        entry.deviceId = drive->id;
        entry.record = DriveRecord{};
        // Must come before QueryDevice, whose results go into the record set here.
        burner.SetDriveRecord(count_, &entry.record);
        // The kit opens the drive by its device node, and the drive is named by it as well.
        const std::string path = CHardware::GetVolumePath(*drive);
        burner.QueryDevice(count_, drive->devnode, path);
        ++count_;
    }
    burner.SetDriveRecord(-1, nullptr);
}

std::int32_t DriveTable::Find(std::string_view deviceId) const {
    for (std::int32_t i = 0; i < count_; ++i)
        if (entries_[static_cast<std::size_t>(i)].deviceId == deviceId) return i;
    // Entry turns this -1 into nullptr, so the two calls can be chained unchecked.
    return -1;
}

DriveEntry* DriveTable::Entry(std::int32_t index) {
    if (index < 0 || index >= count_) return nullptr;
    return &entries_[static_cast<std::size_t>(index)];
}

std::int32_t DriveTable::First() {
    next_ = 0;
    return count_;
}

bool DriveTable::Next(std::string* name) {
    if (next_ >= count_) return false;
    if (name) *name = entries_[static_cast<std::size_t>(next_)].record.path;
    ++next_;
    return true;
}

}  // namespace rondelinectrl
