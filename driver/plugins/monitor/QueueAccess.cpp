/*
 * Decides whether a user may print to a queue, by rules that a separate thread fetches from the
 * scheduler. Judge finds the queue's entry, puts a question in line when the rules are no longer
 * fresh, and waits only when they are too old to use. AskThread takes the question, asks with the
 * mutex released, stores the answer and wakes the waiters. The two meet in Shared, whose mutex
 * guards its data and which stays alive as long as the thread needs it. UserMayPrint judges a copy
 * of the rules after the lock is gone.
 */
#include "driver/plugins/monitor/QueueAccess.h"

#include <grp.h>
#include <pwd.h>
#include <strings.h>

#include <algorithm>
#include <vector>

namespace brisquel::monitor {
namespace {

struct UserEntry {
    std::string name;
    gid_t gid = 0;
};

std::optional<UserEntry> UserOf(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return UserEntry{found->pw_name, found->pw_gid};
}

bool InGroup(const UserEntry& user, const std::string& groupName) {
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(65536);
    if (::getgrnam_r(groupName.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return false;
    // The primary group is compared by id, since a group's member list need not name the users who
    // have it as their own.
    if (found->gr_gid == user.gid) return true;
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (::strcasecmp(*member, user.name.c_str()) == 0) return true;
    }
    return false;
}

bool Listed(const std::vector<std::string>& list, const UserEntry& user) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
        if (entry.starts_with('@')) return InGroup(user, entry.substr(1));
        return ::strcasecmp(entry.c_str(), user.name.c_str()) == 0;
    });
}

}  // namespace

bool UserMayPrint(const spooler::PrinterInfo& queue, uid_t uid) {
    if (queue.allowedUsers.empty() && queue.deniedUsers.empty()) return true;
    const auto user = UserOf(uid);
    if (!user) return false;
    // A filled allowed list decides alone: the denied list is not looked at then.
    if (!queue.allowedUsers.empty()) return Listed(queue.allowedUsers, *user);
    return !Listed(queue.deniedUsers, *user);
}

// asker_ is declared last, so clock_ and shared_ are ready before its thread starts. The thread
// does not capture `this`, which lets it run on after the object has gone.
QueueAccess::QueueAccess(std::shared_ptr<spooler::Spooler> spooler, std::chrono::milliseconds deadline,
                         Clock* clock)
    : deadline_(deadline),
      clock_(clock != nullptr ? *clock : SystemClock()),
      shared_(std::make_shared<Shared>()),
      // The thread's own copy of the spooler: a question the scheduler sits on may outlive
      // this object and the spooler's other owners.
      asker_([shared = shared_, spooler = std::move(spooler), &clock = clock_] {
          AskThread(shared, *spooler, clock);
      }) {}

QueueAccess::~QueueAccess() {
    bool waitsForScheduler = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        // Read in the same locked step that sets stop. If it is false, the thread sees stop before
        // it can take another question, so the join below does not wait on the scheduler.
        waitsForScheduler = shared_->inQuestion;
    }
    shared_->toAsk.notify_all();
    // A scheduler that sits on its question holds the thread, not the daemon's stop: the thread
    // ends when the answer comes, touching only what it shares.
    if (waitsForScheduler) {
        asker_.detach();
    } else {
        asker_.join();
    }
}

std::uint64_t QueueAccess::Questions() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->questionsAsked;
}

std::optional<spooler::PrinterInfo> QueueAccess::Usable(const Known& known, std::uint64_t nowMs) const {
    if (!known.info || nowMs - known.answeredMs >= static_cast<std::uint64_t>(kMaxAge.count()))
        return std::nullopt;
    return known.info;
}

QueueAnswer QueueAccess::Judge(const std::string& queue, uid_t uid) {
    std::optional<spooler::PrinterInfo> info;
    {
        Shared& shared = *shared_;
        std::unique_lock lock(shared.mutex);
        const std::uint64_t now = clock_.NowMs();
        Known& known = shared.known[queue];
        // With the two limits at 1000 and 60000 ms, rules 5000 ms old are asked for again yet
        // still judged by at once, while rules 60000 ms old must be waited for.
        const bool fresh = known.info && now - known.answeredMs < static_cast<std::uint64_t>(kFresh.count());
        if (!fresh && !known.asking) {
            known.asking = true;
            known.asked = std::chrono::steady_clock::now();
            shared.questions.push_back(queue);
            shared.toAsk.notify_one();
        }
        info = Usable(known, now);
        if (!info) {
            // Nothing young enough to judge by: the question's answer is waited for.
            const std::uint64_t answers = known.answers;
            // The deadline runs from the asking, not from this call: at 250 ms, a caller who comes
            // 200 ms after the question waits at most 50 more. The count of answers also rises on
            // a failure, so a failed question ends the wait early.
            shared.answered.wait_until(lock, known.asked + deadline_,
                                       [&] { return known.answers != answers || shared.stop; });
            // Checked again, because the wait may also have ended by the deadline, a failed
            // question or stop.
            info = Usable(known, clock_.NowMs());
        }
    }
    if (!info) return QueueAnswer::NoAnswer;
    return UserMayPrint(*info, uid) ? QueueAnswer::Allowed : QueueAnswer::Refused;
}

void QueueAccess::AskThread(const std::shared_ptr<Shared>& shared, spooler::Spooler& spooler, Clock& clock) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->toAsk.wait(lock, [&] { return shared->stop || !shared->questions.empty(); });
        // Stop goes before the questions still in line, which are dropped.
        if (shared->stop) return;
        // Moved out before the pop, as the name is needed after the lock is released and the queue
        // may change.
        const std::string queue = std::move(shared->questions.front());
        shared->questions.pop_front();
        shared->inQuestion = true;
        ++shared->questionsAsked;
        lock.unlock();
        auto info = spooler.GetPrinter(queue);
        lock.lock();
        shared->inQuestion = false;
        // The owner has gone (and maybe the clock with it): nobody waits for the answer.
        if (shared->stop) return;
        Known& known = shared->known[queue];
        if (info) {
            known.info = std::move(info);
            known.answeredMs = clock.NowMs();
        }
        // Cleared after a failure too: Judge asks only while this is false, so otherwise the queue
        // would not be asked about again.
        known.asking = false;
        ++known.answers;
        // One condition serves the waiters of all queues, so each wakes and checks the count of
        // its own queue.
        shared->answered.notify_all();
    }
}

}  // namespace brisquel::monitor
