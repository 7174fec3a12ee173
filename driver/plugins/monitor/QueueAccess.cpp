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
    if (!queue.allowedUsers.empty()) return Listed(queue.allowedUsers, *user);
    return !Listed(queue.deniedUsers, *user);
}

QueueAccess::QueueAccess(spooler::Spooler& spooler, std::chrono::milliseconds deadline)
    : spooler_(spooler), deadline_(deadline), asker_([this] { AskThread(); }) {}

QueueAccess::~QueueAccess() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    toAsk_.notify_all();
    asker_.join();
}

bool QueueAccess::MayPrint(const std::string& queue, uid_t uid) {
    std::optional<spooler::PrinterInfo> info;
    {
        std::unique_lock lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        Known& known = known_[queue];
        if (!known.everAnswered || now - known.answered >= kFresh) {
            if (!known.asking) {
                known.asking = true;
                known.asked = now;
                questions_.push_back(queue);
                toAsk_.notify_one();
            }
            const std::uint64_t answers = known.answers;
            if (!answered_.wait_until(lock, known.asked + deadline_,
                                      [&] { return known.answers != answers; }))
                return false;
        }
        info = known.info;
    }
    return info && UserMayPrint(*info, uid);
}

void QueueAccess::AskThread() {
    std::unique_lock lock(mutex_);
    for (;;) {
        toAsk_.wait(lock, [this] { return stop_ || !questions_.empty(); });
        if (stop_) return;
        const std::string queue = std::move(questions_.front());
        questions_.pop_front();
        lock.unlock();
        auto info = spooler_.GetPrinter(queue);
        lock.lock();
        Known& known = known_[queue];
        known.info = std::move(info);
        known.answered = std::chrono::steady_clock::now();
        known.everAnswered = true;
        known.asking = false;
        ++known.answers;
        answered_.notify_all();
    }
}

}  // namespace brisquel::monitor
