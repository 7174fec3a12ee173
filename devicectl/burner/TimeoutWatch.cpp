/*
 * Runs a thread beside a slow drive step, reporting its ticks to the burner and cancelling the
 * burner's current handle on the time limit or the caller's refusal. The step calls Polled and
 * then WaitTick in turn, while Run waits for that poll, sleeps 100 ms, reports and calls Tick. The
 * counters and flags meet under one mutex and one condition variable. The burner's watchRunning_
 * makes a later watch wait for an earlier one, and the burner must outlive the watch.
 */
#include "devicectl/burner/TimeoutWatch.h"

#include "devicectl/burner/CDVDBurnerGrabber.h"

namespace rondelinectrl {

using namespace std::chrono_literals;

TimeoutWatch::TimeoutWatch(CDVDBurnerGrabber& burner, std::uint64_t limitMs, int subject,
                           std::chrono::milliseconds pollWait)
    : burner_(burner), limitMs_(limitMs), subject_(subject), pollWait_(pollWait) {
    burner_.watchSubject_ = subject;
    // Started in the body, once every member Run uses has been constructed.
    thread_ = std::thread([this] { Run(); });
}

TimeoutWatch::~TimeoutWatch() {
    Finish();
}

void TimeoutWatch::Finish() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
    // joinable() is false after the first join, so the destructor may call Finish again after the
    // step did.
    if (thread_.joinable()) thread_.join();
}

void TimeoutWatch::Polled() {
    {
        std::lock_guard lock(mutex_);
        ++polls_;
        // Remembers the tick this poll belongs to: after a poll at tick 5, WaitTick returns once
        // ticks_ is 6, at once if that tick has already come.
        ticksAtPoll_ = ticks_;
    }
    changed_.notify_all();
}

void TimeoutWatch::WaitTick() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, pollWait_ + 100ms, [&] { return ticks_ != ticksAtPoll_ || ended_ || done_; });
}

void TimeoutWatch::Tick() {
    {
        std::lock_guard lock(mutex_);
        ++ticks_;
    }
    changed_.notify_all();
}

void TimeoutWatch::Run() {
    auto& clock = *burner_.env_.clock;
    // Taken before the wait for another watch, so time spent waiting there counts towards the
    // limit.
    const std::uint64_t start = clock.NowMs();
    // A step done before this watch could start (another watch still ran) only ends it; a
    // watch that starts at once always reports its first tick, however quick the step.
    bool waited = false;
    while (burner_.watchRunning_) {
        waited = true;
        clock.SleepFor(100ms);
    }
    if (!(waited && done_)) {
        bool first = true;
        std::uint64_t polled = 0;
        while (true) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait_for(lock, pollWait_, [&] { return polls_ != polled || done_; });
                polled = polls_;
            }
            clock.SleepFor(100ms);
            const std::uint64_t elapsed = clock.NowMs() - start;
            if (first) {
                first = false;
                burner_.SendSlowStep(1, 0);
                burner_.SendSlowStep(2, static_cast<std::uint32_t>(subject_));
                burner_.watchRunning_ = true;
            } else if (burner_.SendSlowStep(3, static_cast<std::uint32_t>(elapsed)) == 0) {
                burner_.SendSlowStep(4, 0);
                done_ = true;
                byCaller_ = true;
                if (burner_.handle_) burner_.handle_->Cancel();
                break;
            }
            // Also checked on the first tick, so a limit of 0 ends the watch right after its first
            // reports.
            if (clock.NowMs() - start >= limitMs_) {
                burner_.SendSlowStep(4, 0);
                if (burner_.handle_) burner_.handle_->Cancel();
                break;
            }
            if (done_) {
                burner_.SendSlowStep(4, 0);
                break;
            }
            Tick();
        }
    } else {
        burner_.SendSlowStep(4, 0);
    }
    // Cleared after the closing report, so a watch held in the loop above goes on only once this
    // one has reported its end.
    burner_.watchRunning_ = false;
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

}  // namespace rondelinectrl
