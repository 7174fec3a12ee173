#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace brisquel::monitor::testing {

// Jobs started on a job socket and then left silent, each by a process of its own as a
// backend would be: every child connects as `uid` (when given, and this process is root),
// sends a job's start (job ids from `firstJob` on) and then either exits at once (`stay`
// false: a dead queued job) or holds its connection without a word until Leave or until the
// daemon closes it. The children do nothing but system calls, so forking beside the test's
// threads is safe.
class SilentJobs {
public:
    SilentJobs(const std::filesystem::path& socket, std::uint32_t firstJob, int count, bool stay,
               uid_t uid = static_cast<uid_t>(-1), gid_t gid = static_cast<gid_t>(-1));
    ~SilentJobs();
    SilentJobs(const SilentJobs&) = delete;
    SilentJobs& operator=(const SilentJobs&) = delete;

    // Whether every child connected and sent its start (waits for that).
    bool Sent();
    // Lets every child go, and waits for them.
    void Leave();
    // How many children the daemon hung up on before Leave (known once they are gone).
    int HungUpOn() const { return hungUpOn_; }

private:
    std::vector<pid_t> children_;
    int hold_ = -1;     // the write end the staying children wait on
    int reports_ = -1;  // the read end each child writes its outcomes to
    int sent_ = 0, failed_ = 0, hungUpOn_ = 0;
    bool left_ = false;
    // Reads what the children said; false when nothing came within `timeoutMs` or all are done.
    bool ReadSome(int timeoutMs);
};

}  // namespace brisquel::monitor::testing
