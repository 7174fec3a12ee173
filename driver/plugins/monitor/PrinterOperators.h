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

// Who may own a unit's printer for a run: root (and the daemon's own user, root as installed)
// and the site's operators, the members of one group of the system's (by default its
// printer-administration group), through their own (primary) group or a group they were added
// to (`adduser NAME GROUP`). The trusted users of the pipe socket are no owners for that: the
// spooler's user, whom every filter runs as while it reads untrusted documents, is named among
// the accounts that never own the printer, operator group or not. Membership is read from the
// user and group databases, with buffers that grow for as long as a very large group needs; a
// verdict is kept for kRecall on `clock`, so a user who connects over and over costs the
// databases one look in that time, and a slow directory holds up the claim socket once per
// user and kRecall at most. A membership change therefore counts from the user's next
// connection kRecall after it. A group the system does not have makes no operators. Whether
// the scheduler lets the user print plays no part. Safe to use from several threads.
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

    // `owners`: who may always own the printer (root and the daemon's own user); `never`: who
    // may not, whatever else holds (the filters' account); `group`: empty for no operators
    // beyond `owners`.
    PrinterOperators(std::vector<uid_t> owners, std::vector<uid_t> never, std::string group,
                     Clock& clock = SystemClock(), Membership membership = SystemMembership)
        : owners_(std::move(owners)),
          never_(std::move(never)),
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

    std::vector<uid_t> owners_;
    std::vector<uid_t> never_;
    std::string group_;
    Clock& clock_;
    Membership membership_;
    mutable std::mutex mutex_;
    mutable std::map<uid_t, Verdict> remembered_;
};

}  // namespace brisquel::monitor
