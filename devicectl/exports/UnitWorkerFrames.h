#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "devicectl/exports/DiscWorkerFrame.h"
#include "devicectl/exports/RobotWorkerFrame.h"

namespace rondelinectrl {

// The worker state of one unit, for the unit's record to hold: the unit's lock, the frame of
// its robot link, the frames of its four burners and the busy flags through which a job
// follows its workers (set by the job's forwarders on a worker's start event, cleared on its
// end report). Last results and the last error live in the frames.
//
// Thread safety: the flags are atomic; the frames are thread-safe (see their headers).
class UnitWorkerFrames {
public:
    explicit UnitWorkerFrames(std::int32_t device);
    UnitWorkerFrames(const UnitWorkerFrames&) = delete;
    UnitWorkerFrames& operator=(const UnitWorkerFrames&) = delete;

    std::int32_t Device() const { return robot_.Device(); }
    std::recursive_mutex& Lock() { return lock_; }

    RobotWorkerFrame& Robot() { return robot_; }
    // burner 0 to 3; throws std::out_of_range for any other index.
    DiscWorkerFrame& Burner(std::int32_t burner);

    std::atomic<bool>& RobotBusy() { return robotBusy_; }
    // burner 0 to 3; throws std::out_of_range for any other index.
    std::atomic<bool>& BurnerBusy(std::int32_t burner);

private:
    std::recursive_mutex lock_;
    std::atomic<bool> robotBusy_{false};
    std::array<std::atomic<bool>, 4> burnerBusy_{};
    // The frames come after the lock and flags their workers use, so they are destroyed
    // (and their workers joined) first.
    RobotWorkerFrame robot_;
    std::array<std::unique_ptr<DiscWorkerFrame>, 4> burners_;
};

}  // namespace rondelinectrl
