/*
 * Runs at most one worker thread per unit, either a watch or a go. Launch starts it; when its
 * function returns, the worker posts OnWorkerEnded, which joins the thread, resets the unit's
 * state and runs what StopWorker left to do, or resumes watching after a go. StopWorker only sets
 * flags and returns without waiting, so work that needs the worker gone belongs in its callback.
 * Close chains such stops from unit to unit.
 */
#include "jobmanager/run/UnitSupervisor.h"

#include <utility>

#include "jobmanager/run/EventSink.h"
#include "jobmanager/run/GoThread.h"
#include "jobmanager/run/RunUi.h"
#include "jobmanager/run/WatchThread.h"

namespace brisquel::jobmanager {

UnitSupervisor::UnitSupervisor(CRondelineDLL& dll, Clock& clock, EventSink& sink, RunSettings& settings,
                               RunUi& ui, TraceWriter* trace)
    : env_{dll, clock, sink, settings, trace, {}, {}}, ui_(ui) {}

UnitSupervisor::~UnitSupervisor() {
    // Posts still queued hold a weak reference to this; once it is gone they do nothing instead of
    // reaching a destroyed supervisor.
    alive_.reset();
    closing_ = true;
    for (int unit = 0; unit < kMaxUnits; ++unit) {
        if (slots_[unit].thread.joinable()) {
            flags_.runState[unit] = kRunIdle;
            flags_.cancel[unit] = 1;
        }
    }
    // The slots' threads join as the slots are destroyed.
}

void UnitSupervisor::SetUnitType(int unit, std::uint32_t driveType) {
    if (ValidUnit(unit)) unitTypes_[unit] = driveType;
}

std::uint32_t UnitSupervisor::UnitType(int unit) const {
    return ValidUnit(unit) ? unitTypes_[unit] : 0;
}

void UnitSupervisor::SetQueue(int unit, UnitQueue* queue) {
    if (ValidUnit(unit)) queues_[unit] = queue;
}

bool UnitSupervisor::IsStopping(int unit) const {
    return ValidUnit(unit) && slots_[unit].stopPrompt && slots_[unit].thread.joinable();
}

bool UnitSupervisor::HasWorker(int unit) const {
    return ValidUnit(unit) && slots_[unit].thread.joinable();
}

bool UnitSupervisor::StartWatchThread(int unit) {
    if (!ValidUnit(unit) || unitTypes_[unit] == kOfflineUnit) return false;
    return Launch(unit, WorkerKind::kWatch, kRunWatch);
}

bool UnitSupervisor::Launch(int unit, WorkerKind kind, std::int32_t runState) {
    Slot& slot = slots_[unit];
    // A worker that has returned stays joinable until OnWorkerEnded joins it, so the slot counts
    // as taken until that cleanup has run.
    if (closing_ || slot.thread.joinable()) return false;
    // Set before the thread starts, because a worker that finds 0 here leaves its loop.
    flags_.runState[unit] = runState;
    slot.kind = kind;
    UnitQueue* queue = queues_[unit];
    std::weak_ptr<int> alive = alive_;
    slot.thread = std::jthread([this, unit, kind, queue, alive] {
        if (kind == WorkerKind::kWatch) {
            RunWatchThread(env_, flags_, unit);
        } else {
            RunGoThread(env_, flags_, unit, queue, ui_);
        }
        // The thread cannot join itself, so its last act is to hand the cleanup to the sink.
        env_.sink.Post([this, unit, alive] {
            if (alive.lock()) OnWorkerEnded(unit);
        });
    });
    return true;
}

void UnitSupervisor::OnWorkerEnded(int unit) {
    Slot& slot = slots_[unit];
    if (!slot.thread.joinable()) return;
    slot.thread.join();
    slot.thread = std::jthread();
    // The slot is emptied before any callback runs, so that the callback can launch a new worker
    // in it.
    const WorkerKind kind = std::exchange(slot.kind, WorkerKind::kNone);
    flags_.runState[unit] = kRunIdle;
    if (kind == WorkerKind::kGo) {
        if (unit == ui_.ActiveUnit()) {
            ui_.SetGoButtonText("GO");
            ui_.SetGoButtonPicture(GoPicture::kGo);
        }
        if (slot.stopPrompt) {
            slot.stopPrompt = false;
            if (unit == ui_.ActiveUnit()) ui_.EnableGoButton(true);
            ui_.CloseStopPrompt(unit);
        }
        flags_.busy[unit] = 0;
    }
    // Taken out of the slot before the call, so a StopWorker made inside the callback does not
    // chain onto the one being run. A watch that ends without a callback leaves the unit idle.
    if (auto after = std::exchange(slot.afterStop, nullptr)) {
        after();
    } else if (kind == WorkerKind::kGo) {
        StartWatchThread(unit);
    }
}

void UnitSupervisor::StopWorker(int unit, std::function<void()> then) {
    if (!ValidUnit(unit)) return;
    Slot& slot = slots_[unit];
    if (!slot.thread.joinable()) {
        // With no worker to wait for, the callback runs before StopWorker returns.
        if (then) then();
        return;
    }
    flags_.runState[unit] = kRunIdle;
    flags_.cancel[unit] = 1;
    if (!then) return;
    if (slot.afterStop) {
        // A second stop before the worker has ended keeps the first callback; both run, in the
        // order they were asked for.
        slot.afterStop = [first = std::move(slot.afterStop), second = std::move(then)] {
            first();
            second();
        };
    } else {
        slot.afterStop = std::move(then);
    }
}

void UnitSupervisor::Close(std::function<void()> then) {
    // Set first, so that Launch refuses to bring back a watch on a unit the chain has already
    // passed.
    closing_ = true;
    CloseFrom(0, std::move(then));
}

void UnitSupervisor::CloseFrom(int unit, std::function<void()> then) {
    if (unit >= kMaxUnits) {
        if (then) then();
        return;
    }
    // Units without a worker are passed at once; for the others the chain resumes from
    // OnWorkerEnded. After the last unit the final callback runs.
    StopWorker(unit,
               [this, unit, then = std::move(then)]() mutable { CloseFrom(unit + 1, std::move(then)); });
}

}  // namespace brisquel::jobmanager
