#include "driver/plugins/monitor/PrinterOperators.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace brisquel::monitor {
namespace {

constexpr std::size_t kFirstBuffer = 16384;
// No entry of the databases is taken to be larger than this: past it the lookup fails.
constexpr std::size_t kMaxBuffer = std::size_t{64} << 20;
constexpr int kFirstGroups = 64;
constexpr int kMaxGroups = 1 << 20;

// Runs a reentrant lookup (getgrnam_r, getpwuid_r) with a buffer that doubles while the
// entry does not fit (ERANGE). False when there is no such entry or the lookup fails.
template <typename Lookup>
bool WithEntry(Lookup lookup) {
    for (std::size_t size = kFirstBuffer; size <= kMaxBuffer; size *= 2) {
        std::vector<char> buffer(size);
        bool found = false;
        const int result = lookup(buffer, &found);
        if (result == ERANGE) continue;
        return result == 0 && found;
    }
    return false;
}

struct User {
    std::string name;
    gid_t group = 0;
};

std::optional<User> LookUpUser(uid_t uid) {
    User user;
    const bool ok = WithEntry([&](std::vector<char>& buffer, bool* found) {
        passwd entry{};
        passwd* result = nullptr;
        const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
        if (error == 0 && result != nullptr) {
            user = {result->pw_name, result->pw_gid};
            *found = true;
        }
        return error;
    });
    if (!ok) return std::nullopt;
    return user;
}

std::optional<gid_t> LookUpGroup(const std::string& name) {
    gid_t gid = 0;
    const bool ok = WithEntry([&](std::vector<char>& buffer, bool* found) {
        group entry{};
        group* result = nullptr;
        const int error = ::getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &result);
        if (error == 0 && result != nullptr) {
            gid = result->gr_gid;
            *found = true;
        }
        return error;
    });
    if (!ok) return std::nullopt;
    return gid;
}

// The groups that name the user as a member (the ones he was added to), as many as there are.
std::vector<gid_t> AddedGroups(const std::string& user, gid_t own) {
    std::vector<gid_t> groups(kFirstGroups);
    for (;;) {
        int count = static_cast<int>(groups.size());
        if (::getgrouplist(user.c_str(), own, groups.data(), &count) >= 0) {
            groups.resize(static_cast<std::size_t>(count));
            return groups;
        }
        // Too small: `count` says how many there are.
        if (count <= static_cast<int>(groups.size()) || count > kMaxGroups) return {};
        groups.resize(static_cast<std::size_t>(count));
    }
}

}  // namespace

bool PrinterOperators::SystemMembership(uid_t uid, const std::string& groupName) {
    const auto wanted = LookUpGroup(groupName);
    if (!wanted) return false;
    const auto user = LookUpUser(uid);
    if (!user) return false;
    // His own group.
    if (user->group == *wanted) return true;
    // A group he was added to. getgrouplist puts the group it is given first in its list; it is
    // given his own, judged above, so only the groups that name him can match here.
    const auto added = AddedGroups(user->name, user->group);
    return std::find(added.begin() + (added.empty() ? 0 : 1), added.end(), *wanted) != added.end();
}

bool PrinterOperators::MayOwn(uid_t uid) const {
    if (std::find(never_.begin(), never_.end(), uid) != never_.end()) return false;
    if (uid == 0 || std::find(owners_.begin(), owners_.end(), uid) != owners_.end()) return true;
    if (group_.empty()) return false;
    const std::uint64_t now = clock_.NowMs();
    {
        std::lock_guard lock(mutex_);
        const auto it = remembered_.find(uid);
        if (it != remembered_.end() && now - it->second.atMs < static_cast<std::uint64_t>(kRecall.count()))
            return it->second.member;
    }
    const bool member = membership_(uid, group_);
    std::lock_guard lock(mutex_);
    if (remembered_.size() >= kMaxRemembered) {
        std::erase_if(remembered_, [&](const auto& entry) {
            return now - entry.second.atMs >= static_cast<std::uint64_t>(kRecall.count());
        });
        if (remembered_.size() >= kMaxRemembered) remembered_.clear();
    }
    remembered_[uid] = Verdict{member, now};
    return member;
}

}  // namespace brisquel::monitor
