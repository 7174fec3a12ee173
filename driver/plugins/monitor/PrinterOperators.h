#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/Clock.h"

namespace brisquel::monitor {

// Who may own a unit's printer for a run: root, the daemon's trusted users and the site's
// operators, the members of one group of the system's (by default its printer-administration
// group), through their own (primary) group or a group they were added to (`adduser NAME
// GROUP`). Membership is read from the user and group databases, with buffers that grow for as
// long as a very large group needs; a verdict is kept for kRecall on `clock`, so a user who
// connects over and over costs the databases one look in that time, and a slow directory
// holds up the claim socket once per user and kRecall at most. A membership change therefore
// counts from the user's next connection kRecall after it. A group the system does not have
// makes no operators. Whether the scheduler lets the user print plays no part. Safe to use
// from several threads.
class PrinterOperators {
public:
    static constexpr const char* kDefaultGroup = "lpadmin";
    static constexpr std::chrono::milliseconds kRecall{5000};
    // Beyond this many users, the verdicts past their time are forgotten (all, if none is).
    static constexpr std::size_t kMaxRemembered = 256;

    // Whether `uid` is a member of the group named `group`: the system's databases, unless a
    // test gives its own.
    using Membership = std::function<bool(uid_t uid, const std::string& group)>;
    static bool SystemMembership(uid_t uid, const std::string& group);

    // `group`: empty for no operators beyond root and `trusted`.
    PrinterOperators(std::vector<uid_t> trusted, std::string group, Clock& clock = SystemClock(),
                     Membership membership = SystemMembership)
        : trusted_(std::move(trusted)),
          group_(std::move(group)),
          clock_(clock),
          membership_(std::move(membership)) {}

    bool MayOwn(uid_t uid) const;
    const std::string& Group() const { return group_; }

private:
    struct Verdict {
        bool member = false;
        std::uint64_t atMs = 0;
    };

    std::vector<uid_t> trusted_;
    std::string group_;
    Clock& clock_;
    Membership membership_;
    mutable std::mutex mutex_;
    mutable std::map<uid_t, Verdict> remembered_;
};

}  // namespace brisquel::monitor
