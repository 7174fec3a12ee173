#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace brisquel::monitor {

// Who may own a unit's printer for a run: root, the daemon's trusted users and the site's
// operators, the members of one group of the system's (by default its printer-administration
// group). Membership is read from the user and group databases at each question, so that
// `adduser NAME GROUP` counts from the user's next connection on; a group the system does not
// have makes no operators. Whether the scheduler lets the user print plays no part.
class PrinterOperators {
public:
    static constexpr const char* kDefaultGroup = "lpadmin";

    // `group`: empty for no operators beyond root and `trusted`.
    PrinterOperators(std::vector<uid_t> trusted, std::string group)
        : trusted_(std::move(trusted)), group_(std::move(group)) {}

    bool MayOwn(uid_t uid) const;
    const std::string& Group() const { return group_; }

private:
    std::vector<uid_t> trusted_;
    std::string group_;
};

}  // namespace brisquel::monitor
