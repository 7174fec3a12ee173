#include "driver/plugins/monitor/SpoolerLetGo.h"

#include <cstdio>
#include <vector>

namespace brisquel::monitor {

SpoolerLetGo::SpoolerLetGo(spooler::Spooler& spooler, std::chrono::milliseconds giveUp)
    : spooler_(spooler), giveUp_(giveUp), thread_([this] { Run(); }) {}

SpoolerLetGo::~SpoolerLetGo() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SpoolerLetGo::Add(std::uint32_t jobId) {
    {
        std::lock_guard lock(mutex_);
        jobs_.emplace(jobId, std::chrono::steady_clock::now());
    }
    wake_.notify_all();
}

std::size_t SpoolerLetGo::Pending() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void SpoolerLetGo::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (jobs_.empty()) {
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            continue;
        }
        const auto jobs = jobs_;
        lock.unlock();
        std::vector<std::uint32_t> done;
        for (const auto& [id, added] : jobs) {
            spooler::JobInfo job;
            const spooler::JobLookup found = spooler_.GetJob(static_cast<int>(id), &job);
            if (found == spooler::JobLookup::Unknown ||
                (found == spooler::JobLookup::Found &&
                 (job.state >= spooler::JobState::Canceled || job.state == spooler::JobState::Pending))) {
                // Ended, or pending again (released by someone else): nothing to do.
                done.push_back(id);
            } else if (found == spooler::JobLookup::Found && job.state == spooler::JobState::Held) {
                std::string error;
                if (spooler_.ReleaseJob(static_cast<int>(id), &error)) {
                    std::fprintf(stderr, "qovaslm: job %u, kept waiting during a run, goes to the printer\n",
                                 id);
                    done.push_back(id);
                } else if (std::chrono::steady_clock::now() - added >= giveUp_) {
                    std::fprintf(stderr, "qovaslm: job %u stays held: %s\n", id, error.c_str());
                    done.push_back(id);
                }
            } else if (std::chrono::steady_clock::now() - added >= giveUp_) {
                std::fprintf(stderr, "qovaslm: job %u was not held at the spooler; it is left as it is\n",
                             id);
                done.push_back(id);
            }
        }
        lock.lock();
        for (const std::uint32_t id : done) jobs_.erase(id);
        if (!jobs_.empty()) wake_.wait_for(lock, kStep, [&] { return stop_; });
    }
}

}  // namespace brisquel::monitor
