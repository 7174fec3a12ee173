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

bool QueueAccess::MayPrint(const std::string& queue, uid_t uid) {
    std::optional<spooler::PrinterInfo> info;
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        auto it = known_.find(queue);
        if (it == known_.end() || now - it->second.asked >= kFresh) {
            Known fresh{now, spooler_.GetPrinter(queue)};
            it = known_.insert_or_assign(queue, std::move(fresh)).first;
        }
        info = it->second.info;
    }
    return info && UserMayPrint(*info, uid);
}

}  // namespace brisquel::monitor
