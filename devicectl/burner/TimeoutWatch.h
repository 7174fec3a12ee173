#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace rondelinectrl {

class CDVDBurnerGrabber;

// The time-out watch of a slow tray or readiness step: a thread that reports kind 28 (code 1
// and 2 on its first 100 ms tick, 3 on every later tick, 4 at its end), cancels the running
// kit call when the limit passes or the caller answers 0 to a tick, and ends when the step
// says it is done. Destruction marks the step done and waits for the thread.
//
// The step and the watch go in step: the step polls the drive once per tick (WaitTick after
// each poll), and the watch waits up to pollWait of real time for that poll (Polled) before
// its next tick. So a poll is never outrun by ticks, whatever clock drives the ticks, while a
// kit call that hangs still sees the watch tick on and cancel it.
class TimeoutWatch {
public:
    TimeoutWatch(CDVDBurnerGrabber& burner, std::uint64_t limitMs, int subject,
                 std::chrono::milliseconds pollWait);
    ~TimeoutWatch();
    TimeoutWatch(const TimeoutWatch&) = delete;
    TimeoutWatch& operator=(const TimeoutWatch&) = delete;

    // True once the watch has ended on its own (limit reached or the caller's answer).
    bool Ended() const { return ended_; }
    bool EndedByCaller() const { return byCaller_; }
    // The step has polled the drive.
    void Polled();
    // Waits until the watch has ticked since the last poll, or ended.
    void WaitTick();
    // Marks the step done and waits for the thread.
    void Finish();

private:
    void Run();
    void Tick();

    CDVDBurnerGrabber& burner_;
    std::uint64_t limitMs_;
    int subject_;
    std::chrono::milliseconds pollWait_;
    std::atomic<bool> done_{false};
    std::atomic<bool> ended_{false};
    std::atomic<bool> byCaller_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t polls_ = 0;
    std::uint64_t ticks_ = 0;
    std::uint64_t ticksAtPoll_ = 0;  // the tick a poll answered; WaitTick waits for the next
    std::thread thread_;
};

}  // namespace rondelinectrl
