#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace brisquel::test {

// Another user's pages sent to a unit's queue through the scheduler's own lp, as he would
// print them: a one-page PDF of another picture than any label, in a folder of its own that
// lets him through, printed as him (uid and gid `user`, no other groups), at the scheduler the
// process names (CUPS_SERVER), with the priority given (1 to 100; 0: the queue's default).
class SpoolerPages {
public:
    // The page is written below `folder` (made, and opened to others along its path).
    SpoolerPages(const std::filesystem::path& folder, uid_t user, gid_t group);

    // Prints the page to `queue`; the spooler job id, nullopt when lp failed or gave none.
    std::optional<int> Print(const std::string& queue, int priority = 0) const;

private:
    std::filesystem::path page_;
    uid_t user_;
    gid_t group_;
};

}  // namespace brisquel::test
