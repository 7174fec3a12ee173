#include "driver/plugins/monitor/PrinterOperators.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>

namespace brisquel::monitor {
namespace {

constexpr std::size_t kEntryBuffer = 65536;
// A user in more groups than this is judged by the first ones the system gives.
constexpr int kMaxGroups = 1024;

bool InGroup(uid_t uid, const std::string& groupName) {
    std::vector<char> buffer(kEntryBuffer);
    group groupEntry{};
    group* groupFound = nullptr;
    if (::getgrnam_r(groupName.c_str(), &groupEntry, buffer.data(), buffer.size(), &groupFound) != 0 ||
        groupFound == nullptr)
        return false;
    const gid_t wanted = groupFound->gr_gid;
    passwd userEntry{};
    passwd* userFound = nullptr;
    if (::getpwuid_r(uid, &userEntry, buffer.data(), buffer.size(), &userFound) != 0 || userFound == nullptr)
        return false;
    // The user's own group and every group that names him.
    std::vector<gid_t> groups(kMaxGroups);
    int count = kMaxGroups;
    ::getgrouplist(userFound->pw_name, userFound->pw_gid, groups.data(), &count);
    groups.resize(static_cast<std::size_t>(std::clamp(count, 0, kMaxGroups)));
    return std::find(groups.begin(), groups.end(), wanted) != groups.end();
}

}  // namespace

bool PrinterOperators::MayOwn(uid_t uid) const {
    if (uid == 0 || std::find(trusted_.begin(), trusted_.end(), uid) != trusted_.end()) return true;
    return !group_.empty() && InGroup(uid, group_);
}

}  // namespace brisquel::monitor
