#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "jobmanager/run/RunEnvironment.h"
#include "jobmanager/run/RunFlags.h"

namespace brisquel::jobmanager {

class RunUi;
class UnitQueue;

// The drive type that marks the unit of a PC started in OFFLINE mode.
inline constexpr std::uint32_t kOfflineUnit = 0x80000000u;

// Owns the units' worker threads and performs every run-state transition. Lives on the GUI
// thread and is called there only; workers talk back through the EventSink.
//
// Each unit has at most one worker: a watch thread while idle (RunWatchThread) or a go
// thread while its queue runs (RunGoThread). A worker that ends posts an "ended" event; the
// supervisor joins it there, empties the slot and goes on with whatever waited for it. The
// GUI thread never sleeps waiting for a worker: a stop sets the run state to 0 and the
// cancel flag to 1, and its continuation runs in the "ended" event (at once when the unit
// has no worker). After the go thread has ended the GO button is handed back (when its unit
// is still the active one), the busy flag cleared and the watch thread started again.
//
// Close stops every unit, 0 to 4, forbids any later start, and calls its continuation when
// no worker is left; after that no library call is made, so the binding may go.
// Destroy the supervisor only after Close has finished (or before any start): a worker that
// still runs then is stopped and joined, which blocks.
class UnitSupervisor {
public:
    UnitSupervisor(CRondelineDLL& dll, Clock& clock, EventSink& sink, RunSettings& settings, RunUi& ui,
                   TraceWriter* trace = nullptr);
    ~UnitSupervisor();
    UnitSupervisor(const UnitSupervisor&) = delete;
    UnitSupervisor& operator=(const UnitSupervisor&) = delete;

    // Set before the first worker starts.
    void SetOptions(const RunOptions& options) { env_.options = options; }
    void SetCallbacks(const RunCallbacks& callbacks) { env_.callbacks = callbacks; }
    // The drive type a unit reported at start-up, or kOfflineUnit.
    void SetUnitType(int unit, std::uint32_t driveType);
    std::uint32_t UnitType(int unit) const;
    // The unit's queue (null: none); it must outlive the unit's workers.
    void SetQueue(int unit, UnitQueue* queue);

    // The shared per-unit words (the device callbacks read the cancel flags).
    RunFlags& Flags() { return flags_; }
    const RunFlags& Flags() const { return flags_; }

    // True while the unit's worker slot holds a thread (until its "ended" event).
    bool HasWorker(int unit) const;
    // True from a confirmed Stop until the unit's go thread has ended.
    bool IsStopping(int unit) const;
    bool IsClosing() const { return closing_; }

    // Starts the unit's watch thread with run state 1. Ignored (false) while the unit's slot
    // is taken, after Close, for an OFFLINE unit and for an index outside 0..4.
    bool StartWatchThread(int unit);

    // The stop hand-over: run state 0, cancel 1, and then once the worker has ended. With
    // no worker, then runs at once. Continuations of stops that wait on the same worker run
    // in the order they were asked for.
    void StopWorker(int unit, std::function<void()> then);

    // The GO button: GO (validate, hand the active unit from its watch thread to a go
    // thread) or STOP (ask, let the current job end, offer to cancel the discs).
    void OnOK();

    // Stops units 0 to 4 and calls then when all have ended.
    void Close(std::function<void()> then);

private:
    enum class WorkerKind { kNone, kWatch, kGo };
    struct Slot {
        std::jthread thread;
        WorkerKind kind = WorkerKind::kNone;
        std::function<void()> afterStop;
        bool stopPrompt = false;
        bool stopPromptCancelled = false;
    };

    bool ValidUnit(int unit) const { return unit >= 0 && unit < kMaxUnits; }
    bool Launch(int unit, WorkerKind kind, std::int32_t runState);
    void OnWorkerEnded(int unit);
    void Go(int unit);
    void ContinueGo(int unit);
    void Stop(int unit);
    void OnStopPromptCancel(int unit);
    void CloseFrom(int unit, std::function<void()> then);

    RunEnvironment env_;
    RunUi& ui_;
    RunFlags flags_;
    std::array<std::uint32_t, kMaxUnits> unitTypes_{};
    std::array<UnitQueue*, kMaxUnits> queues_{};
    bool closing_ = false;
    // Tells a queued "ended" event whether the supervisor is still there.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Last member: destroyed (joined) first.
    std::array<Slot, kMaxUnits> slots_;
};

}  // namespace brisquel::jobmanager
