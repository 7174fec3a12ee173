#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace rondelinectrl {

// The one worker thread of a library object (a unit's robot link or a burner). Starting and
// ending are steered by the frame that owns the slot, under the unit's lock:
//   - the starter checks IsRunning() and calls Launch() while it holds the lock;
//   - the worker calls Clear() and reports its end while it holds the lock.
// So a start either sees the old worker still running (and starts nothing) or comes after
// its end report, never in between.
//
// Destruction waits for a worker that still runs, at most kDestroyJoinLimit: a worker given
// up as stuck (its wait aborted) must not hold the process's end for ever; one still running
// then is left to the process. Declare the slot after everything the worker uses, so it is
// destroyed first.
class WorkerSlot {
public:
    WorkerSlot() = default;
    ~WorkerSlot();
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;

    bool IsRunning() const { return running_.load(std::memory_order_acquire); }

    // Starts body on a new thread and marks the slot running. The caller holds the unit's
    // lock and has seen IsRunning() false. Throws std::system_error when no thread can be
    // made (the slot then stays free).
    void Launch(std::function<void()> body);
    // Launches an operation with a result: `failed` stands for the result of an operation
    // that throws; at the end the slot is freed and `finish` gets the result, both under
    // `unitLock`, as one step.
    void LaunchOperation(std::recursive_mutex& unitLock, std::function<std::uint32_t()> operation,
                         std::uint32_t failed, std::function<void(std::uint32_t)> finish);

    // Marks the slot free; called by the worker under the unit's lock.
    void Clear() { running_.store(false, std::memory_order_release); }

    // Waits until the thread of the last launch has ended. Does nothing when called from
    // that thread itself (a callback of the worker), and must not be called while holding
    // the unit's lock (the worker needs it to end).
    void Join();
    // The same with a bound: waits at most `limit` for the thread of the last launch to end.
    // True when no thread of the slot runs any more; false when it still does (it stays to be
    // joined later), as after a worker given up as stuck.
    bool JoinFor(std::chrono::milliseconds limit);

    static constexpr std::chrono::milliseconds kDestroyJoinLimit{10'000};

private:
    // Set by a worker's thread as its body has returned: a bounded join waits for it.
    struct Ended {
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
        void Set() {
            {
                std::lock_guard guard(mutex);
                ended = true;
            }
            changed.notify_all();
        }
        bool WaitFor(std::chrono::milliseconds limit) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, limit, [this] { return ended; });
        }
    };

    std::atomic<bool> running_{false};
    std::mutex threadsMutex_;
    std::thread thread_;
    std::shared_ptr<Ended> ended_;  // of thread_
    // A worker's thread that launched the next worker from its own end report: it cannot
    // join itself, so it waits here until the next launch or Join.
    std::thread retired_;
};

}  // namespace rondelinectrl
