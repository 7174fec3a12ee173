#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace brisquel::jobmanager {

// Which unit's running job reads a source disc. The device library has one external drive
// for all units (its events carry device 5, whatever drive-list entry a job names), so one
// disc-to-disc job at a time can use it: the job holds the claim from its call to its end,
// and every other unit's disc-to-disc job is refused at GO or waits, with the holder named.
// Thread-safe.
class SourceDriveClaim {
public:
    struct Holder {
        int unit = -1;
        std::int32_t drive = 0;  // the drive-list entry its job reads
    };

    // Claims the drive for `unit`'s job on drive-list entry `drive`: nothing when it is now
    // the unit's (also when it was already), else the unit that holds it.
    std::optional<Holder> TryClaim(int unit, std::int32_t drive);
    // Gives the drive back when `unit` holds it.
    void Release(int unit);
    std::optional<Holder> Current() const;

private:
    mutable std::mutex mutex_;
    std::optional<Holder> holder_;
};

}  // namespace brisquel::jobmanager
