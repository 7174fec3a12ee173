#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "jobmanager/run/SourceDriveClaim.h"

namespace brisquel::jobmanager {

inline constexpr int kMaxUnits = 5;
// Cancel flags have one more entry: index 5 is the external drive.
inline constexpr int kCancelSlots = 6;
inline constexpr int kExternalDrive = 5;

// Values of a unit's run state.
enum RunStateValue : std::int32_t {
    kRunIdle = 0,   // no worker wanted
    kRunWatch = 1,  // watch thread running or asked to run
    kRunGo = 2,     // go thread running
};

// The per-unit words shared by the GUI thread, the unit's worker and the device callbacks.
// Only UnitSupervisor (GUI thread) starts and stops workers; the rest read:
//  - runState: written by the supervisor; the worker loops while it is not 0.
//  - cancel: set by a stop and by the STOP prompt's Cancel, cleared by a worker as it
//    starts; the device callbacks answer "cancel" to the library while it is set.
//  - busy: set by GO, cleared when the go thread has ended; Properties, About and Exit
//    are disabled while the active unit is busy.
//  - resetting: set by the go thread while it resets the unit (before a run and after a
//    cancelled job); the device callbacks give a wait of the reset only its own deadline.
//  - sourceDrive: shared by all units: the unit whose running disc-to-disc job reads a source
//    disc; claimed and given back by the go threads, read by GO.
struct RunFlags {
    std::array<std::atomic<std::int32_t>, kMaxUnits> runState{};
    std::array<std::atomic<std::int32_t>, kCancelSlots> cancel{};
    std::array<std::atomic<std::int32_t>, kMaxUnits> busy{};
    std::array<std::atomic<std::int32_t>, kMaxUnits> resetting{};
    SourceDriveClaim sourceDrive;
};

}  // namespace brisquel::jobmanager
