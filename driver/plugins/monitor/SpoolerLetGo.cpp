#include "driver/plugins/monitor/SpoolerLetGo.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/Paths.h"
#include "driver/plugins/monitor/JobMessage.h"
#include "driver/plugins/monitor/SentBackRecord.h"

namespace brisquel::monitor {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The job the spooler knows by `info` is the one sent back.
bool SameJob(const SentBackJob& sent, const spooler::JobInfo& info) {
    return info.queue == sent.queue && info.owner == sent.owner &&
           (!sent.created || (info.created && info.created->time_since_epoch().count() == *sent.created));
}

// Held because the daemon sent it back: held until released, with the status the backend
// gives a job sent back (a hold on purpose leaves the status empty or another one).
bool HeldForTheRun(const spooler::JobInfo& info) {
    return info.state == spooler::JobState::Held && info.holdUntil == "indefinite" &&
           info.printerMessage == kSentBackStatus;
}

}  // namespace

struct SpoolerLetGo::Shared {
    struct Job {
        SteadyClock::time_point added;
        bool toldNoAnswer = false;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::map<std::uint32_t, SteadyClock::time_point> holding;  // to be held at the spooler, by id
    std::map<std::uint32_t, Job> releasing;                    // by id
    std::map<std::uint32_t, SentBackJob> recorded;
    std::vector<std::uint32_t> idOnly;  // lines of an older record
    std::atomic<bool> stop{false};
    const std::filesystem::path record;

    explicit Shared(std::filesystem::path path) : record(std::move(path)) {}

    // Replaces the record with `recorded` through the project's safe save (a temporary file
    // flushed and renamed over it), so a kill leaves the old list or the new one.
    void WriteLocked() const {
        std::string error;
        if (!WriteSentBackFile(record, FormatSentBack(recorded), &error))
            std::fprintf(stderr, "qovaslm: cannot write %s: %s\n", record.c_str(), error.c_str());
    }
};

std::filesystem::path SpoolerLetGo::RecordPath() {
    return paths::StateFolder() / "qovaslm" / "sent-back";
}

SpoolerLetGo::SpoolerLetGo(std::shared_ptr<spooler::Spooler> spooler, std::filesystem::path record,
                           std::chrono::milliseconds giveUp)
    : shared_(std::make_shared<Shared>(std::move(record))) {
    std::string why;
    if (const auto text = ReadSentBackFile(shared_->record, &why)) {
        SentBackList list = ParseSentBack(*text);
        shared_->recorded = std::move(list.jobs);
        shared_->idOnly = std::move(list.idOnly);
    } else {
        std::fprintf(stderr, "qovaslm: the record of prints sent back is not read: %s\n", why.c_str());
    }
    // The thread's own copy of the spooler: a question the scheduler sits on may outlive us.
    thread_ = std::thread(
        [shared = shared_, spooler = std::move(spooler), giveUp] { Run(shared, *spooler, giveUp); });
}

SpoolerLetGo::~SpoolerLetGo() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
    // A scheduler that sits on a question holds the thread, not the daemon's stop: what it
    // has not released stays in the record for the next start.
    thread_.detach();
}

void SpoolerLetGo::ReleaseRecorded() {
    {
        std::lock_guard lock(shared_->mutex);
        for (const std::uint32_t id : shared_->idOnly)
            std::fprintf(stderr,
                         "qovaslm: job %u is named by an older record that does not tell it apart from "
                         "other jobs; it is left as it is\n",
                         id);
        shared_->idOnly.clear();
        // A line whose creation time was never learned (the scheduler did not answer before
        // the daemon stopped) tells its job apart no better than an id alone: the scheduler's
        // numbers restart when its spool is cleared, so another job of the same owner and
        // queue may carry the id now. Such a job stays held for its owner or an administrator.
        bool unknown = false;
        for (auto it = shared_->recorded.begin(); it != shared_->recorded.end();) {
            if (it->second.created) {
                ++it;
                continue;
            }
            std::fprintf(stderr,
                         "qovaslm: job %u is named by a record line with no creation time, which does not "
                         "tell it apart from other jobs; it is left as it is\n",
                         it->first);
            it = shared_->recorded.erase(it);
            unknown = true;
        }
        if (unknown) shared_->WriteLocked();
        const auto now = SteadyClock::now();
        std::size_t count = 0;
        for (const auto& [id, job] : shared_->recorded)
            count += shared_->releasing.emplace(id, Shared::Job{now}).second;
        if (count > 0)
            std::fprintf(stderr, "qovaslm: %zu print(s) sent back before the daemon started again go on\n",
                         count);
    }
    shared_->wake.notify_all();
}

void SpoolerLetGo::Keep(std::uint32_t jobId, const std::string& queue, const std::string& owner) {
    std::lock_guard lock(shared_->mutex);
    shared_->recorded[jobId] = SentBackJob{queue, owner, std::nullopt};
    shared_->WriteLocked();
}

void SpoolerLetGo::Hold(std::uint32_t jobId) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->holding.emplace(jobId, SteadyClock::now());
    }
    shared_->wake.notify_all();
}

void SpoolerLetGo::Add(std::uint32_t jobId) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->releasing.emplace(jobId, Shared::Job{SteadyClock::now()});
    }
    shared_->wake.notify_all();
}

std::size_t SpoolerLetGo::Pending() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->releasing.size();
}

void SpoolerLetGo::Run(const std::shared_ptr<Shared>& shared, spooler::Spooler& spooler,
                       std::chrono::milliseconds giveUp) {
    std::unique_lock lock(shared->mutex);
    while (!shared->stop) {
        if (shared->releasing.empty() && shared->holding.empty()) {
            shared->wake.wait(
                lock, [&] { return shared->stop || !shared->releasing.empty() || !shared->holding.empty(); });
            continue;
        }
        const auto jobs = shared->releasing;
        const auto recorded = shared->recorded;
        std::map<std::uint32_t, SteadyClock::time_point> toHold;
        for (const auto& [id, since] : shared->holding)
            if (!jobs.contains(id)) toHold.emplace(id, since);
        lock.unlock();
        std::vector<std::uint32_t> held;                // needs no hold any more
        std::map<std::uint32_t, std::int64_t> learned;  // creation times
        std::vector<std::uint32_t> done;                // needs nothing more
        std::vector<std::uint32_t> unanswered;          // the scheduler said nothing past the give-up time

        // A job sent back is held at once: the scheduler stops its filters, so its document
        // costs nothing more, and keeps it until it is released.
        for (const auto& [id, since] : toHold) {
            const auto sent = recorded.find(id);
            spooler::JobInfo info;
            const spooler::JobLookup found = spooler.GetJob(static_cast<int>(id), &info);
            if (found == spooler::JobLookup::Unreachable) {
                if (SteadyClock::now() - since >= giveUp) held.push_back(id);
                continue;
            }
            held.push_back(id);
            if (found == spooler::JobLookup::Unknown || info.state >= spooler::JobState::Canceled ||
                sent == recorded.end())
                continue;
            if (!SameJob(sent->second, info)) {
                std::fprintf(stderr,
                             "qovaslm: job %u of queue %s is not the print sent back from queue %s; "
                             "it is left as it is\n",
                             id, info.queue.c_str(), sent->second.queue.c_str());
                done.push_back(id);
                continue;
            }
            if (info.created) learned[id] = info.created->time_since_epoch().count();
            if (info.state != spooler::JobState::Held) {
                std::string error;
                if (!spooler.HoldJob(static_cast<int>(id), &error))
                    std::fprintf(stderr, "qovaslm: job %u, sent back, was not held at once: %s\n", id,
                                 error.c_str());
            }
            if (shared->stop) break;
        }

        for (const auto& [id, job] : jobs) {
            const bool late = SteadyClock::now() - job.added >= giveUp;
            const auto sent = recorded.find(id);
            spooler::JobInfo info;
            const spooler::JobLookup found = spooler.GetJob(static_cast<int>(id), &info);
            if (found == spooler::JobLookup::Unreachable) {
                if (late && !job.toldNoAnswer) unanswered.push_back(id);
            } else if (found == spooler::JobLookup::Unknown || info.state >= spooler::JobState::Canceled ||
                       info.state == spooler::JobState::Pending) {
                // Ended, or pending again (released by someone else): nothing to do.
                done.push_back(id);
            } else if (sent == recorded.end() || !SameJob(sent->second, info)) {
                std::fprintf(stderr,
                             "qovaslm: job %u is not the print that was sent back (queue %s, owner %s); "
                             "it is left as it is\n",
                             id, info.queue.c_str(), info.owner.c_str());
                done.push_back(id);
            } else if (info.state == spooler::JobState::Held) {
                std::string error;
                if (!HeldForTheRun(info)) {
                    std::fprintf(stderr,
                                 "qovaslm: job %u is held for another reason than the run; it is left as "
                                 "it is\n",
                                 id);
                    done.push_back(id);
                } else if (spooler.ReleaseJob(static_cast<int>(id), &error)) {
                    std::fprintf(stderr, "qovaslm: job %u, kept waiting during a run, goes to the printer\n",
                                 id);
                    done.push_back(id);
                } else if (late) {
                    std::fprintf(stderr, "qovaslm: job %u stays held: %s\n", id, error.c_str());
                    done.push_back(id);
                }
            } else if (late) {
                std::fprintf(stderr, "qovaslm: job %u was not held at the spooler; it is left as it is\n",
                             id);
                done.push_back(id);
            }
            if (shared->stop) break;
        }
        lock.lock();
        for (const std::uint32_t id : unanswered) {
            std::fprintf(stderr,
                         "qovaslm: the scheduler does not answer about job %u; it is released once it does\n",
                         id);
            if (const auto it = shared->releasing.find(id); it != shared->releasing.end())
                it->second.toldNoAnswer = true;
        }
        for (const std::uint32_t id : held) shared->holding.erase(id);
        bool changed = false;
        for (const auto& [id, created] : learned) {
            const auto it = shared->recorded.find(id);
            if (it != shared->recorded.end() && it->second.created != created) {
                it->second.created = created;
                changed = true;
            }
        }
        for (const std::uint32_t id : done) {
            shared->releasing.erase(id);
            shared->holding.erase(id);
            changed |= shared->recorded.erase(id) > 0;
        }
        if (changed) shared->WriteLocked();
        if (!shared->releasing.empty() || !shared->holding.empty())
            shared->wake.wait_for(lock, kStep, [&] { return shared->stop.load(); });
    }
}

}  // namespace brisquel::monitor
