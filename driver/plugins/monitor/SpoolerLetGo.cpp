#include "driver/plugins/monitor/SpoolerLetGo.h"

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/Paths.h"
#include "common/SafeSave.h"

namespace brisquel::monitor {
namespace {

std::set<std::uint32_t> ReadRecord(const std::filesystem::path& record) {
    std::set<std::uint32_t> jobs;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        std::uint32_t id = 0;
        const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), id);
        if (ec == std::errc() && end == line.data() + line.size() && id != 0) jobs.insert(id);
    }
    return jobs;
}

}  // namespace

struct SpoolerLetGo::Shared {
    struct Job {
        std::chrono::steady_clock::time_point added;
        bool toldNoAnswer = false;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::map<std::uint32_t, Job> releasing;  // by id
    std::set<std::uint32_t> recorded;
    std::atomic<bool> stop{false};
    const std::filesystem::path record;

    explicit Shared(std::filesystem::path path) : record(std::move(path)) {}

    // Replaces the record with `recorded` through the project's safe save (a temporary file
    // flushed and renamed over it), so a kill leaves the old list or the new one.
    void WriteLocked() const {
        std::error_code ec;
        std::filesystem::create_directories(record.parent_path(), ec);
        std::string list;
        for (const std::uint32_t id : recorded) list += std::to_string(id) + '\n';
        std::string error;
        if (!SaveFileAtomically(record, list, &error))
            std::fprintf(stderr, "qovaslm: cannot write %s: %s\n", record.c_str(), error.c_str());
    }
};

std::filesystem::path SpoolerLetGo::RecordPath() {
    return paths::StateFolder() / "qovaslm" / "sent-back";
}

SpoolerLetGo::SpoolerLetGo(std::shared_ptr<spooler::Spooler> spooler, std::filesystem::path record,
                           std::chrono::milliseconds giveUp)
    : shared_(std::make_shared<Shared>(std::move(record))) {
    shared_->recorded = ReadRecord(shared_->record);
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
        const auto now = std::chrono::steady_clock::now();
        std::size_t count = 0;
        for (const std::uint32_t id : shared_->recorded)
            count += shared_->releasing.emplace(id, Shared::Job{now}).second;
        if (count > 0)
            std::fprintf(stderr, "qovaslm: %zu print(s) sent back before the daemon started again go on\n",
                         count);
    }
    shared_->wake.notify_all();
}

void SpoolerLetGo::Keep(std::uint32_t jobId) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->recorded.insert(jobId).second) shared_->WriteLocked();
}

void SpoolerLetGo::Add(std::uint32_t jobId) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->releasing.emplace(jobId, Shared::Job{std::chrono::steady_clock::now()});
        if (shared_->recorded.insert(jobId).second) shared_->WriteLocked();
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
        if (shared->releasing.empty()) {
            shared->wake.wait(lock, [&] { return shared->stop || !shared->releasing.empty(); });
            continue;
        }
        const auto jobs = shared->releasing;
        lock.unlock();
        std::vector<std::uint32_t> done;        // needs nothing more
        std::vector<std::uint32_t> unanswered;  // the scheduler said nothing past the give-up time
        for (const auto& [id, job] : jobs) {
            const bool late = std::chrono::steady_clock::now() - job.added >= giveUp;
            spooler::JobInfo info;
            const spooler::JobLookup found = spooler.GetJob(static_cast<int>(id), &info);
            if (found == spooler::JobLookup::Unreachable) {
                if (late && !job.toldNoAnswer) unanswered.push_back(id);
            } else if (found == spooler::JobLookup::Unknown || info.state >= spooler::JobState::Canceled ||
                       info.state == spooler::JobState::Pending) {
                // Ended, or pending again (released by someone else): nothing to do.
                done.push_back(id);
            } else if (info.state == spooler::JobState::Held) {
                std::string error;
                if (spooler.ReleaseJob(static_cast<int>(id), &error)) {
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
        if (!done.empty()) {
            for (const std::uint32_t id : done) {
                shared->releasing.erase(id);
                shared->recorded.erase(id);
            }
            shared->WriteLocked();
        }
        if (!shared->releasing.empty())
            shared->wake.wait_for(lock, kStep, [&] { return shared->stop.load(); });
    }
}

}  // namespace brisquel::monitor
