/*
 * Forks one process per job; each connects to the job socket, sends a prepared start message, then
 * exits or stays connected without speaking. Two pipes tie them to the parent: children write
 * one-byte outcomes to the report pipe, and the parent closing its end of the hold pipe tells them
 * to go. Sent reads outcomes until each child has reported on its start, while Leave releases the
 * children, reaps them and counts what is left in the pipe.
 */
#include "tests/driver/plugins/monitor/SilentJobs.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "driver/plugins/monitor/JobMessage.h"

namespace brisquel::monitor::testing {
namespace {

// One byte a child writes for what became of it.
constexpr char kSent = 's', kFailed = 'f', kHungUpOn = 'h';

[[noreturn]] void Child(const sockaddr_un& address, const std::vector<std::uint8_t>& start, bool stay,
                        int hold, int report, uid_t uid, gid_t gid) {
    const auto say = [report](char what) { (void)!::write(report, &what, 1); };
    // Groups are changed before the user id, because a process that has given up root may no
    // longer change them.
    if (gid != static_cast<gid_t>(-1) && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0)) {
        say(kFailed);
        ::_exit(1);
    }
    if (uid != static_cast<uid_t>(-1) && ::setresuid(uid, uid, uid) != 0) {
        say(kFailed);
        ::_exit(1);
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, start.data(), start.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(start.size())) {
        say(kFailed);
        ::_exit(1);
    }
    say(kSent);
    if (!stay) ::_exit(0);
    // Silent until let go; the daemon's replies are read and passed over, its hang-up noted.
    for (;;) {
        pollfd fds[2] = {{hold, POLLIN, 0}, {fd, POLLIN | POLLRDHUP, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // The hold pipe carries no data: its closing shows up as POLLHUP, which poll reports
        // unasked. It is looked at before the socket, so a child let go at the same moment as a
        // hang-up does not report one.
        if (fds[0].revents != 0) ::_exit(0);
        if (fds[1].revents & (POLLHUP | POLLRDHUP | POLLERR)) {
            say(kHungUpOn);
            ::_exit(0);
        }
        // Taking the reply off the socket keeps the next poll from returning at once for the same
        // message.
        char reply[64];
        (void)!::recv(fd, reply, sizeof reply, MSG_DONTWAIT);
    }
}

}  // namespace

SilentJobs::SilentJobs(const std::filesystem::path& socket, std::uint32_t firstJob, int count, bool stay,
                       uid_t uid, gid_t gid) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    int hold[2], report[2];
    if (::pipe2(hold, O_CLOEXEC) != 0) return;
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(hold[0]);
        ::close(hold[1]);
        return;
    }
    hold_ = hold[1];
    reports_ = report[0];
    // The messages are built before forking, since another thread could hold the allocator's lock
    // at the fork and a child that allocated could then block forever.
    std::vector<std::vector<std::uint8_t>> starts;
    for (int i = 0; i < count; ++i) {
        JobRequest start;
        start.kind = JobMessageKind::Start;
        start.jobId = firstJob + static_cast<std::uint32_t>(i);
        start.printer = "held open";
        start.user = "lp";
        starts.push_back(EncodeJobRequest(start).value_or(std::vector<std::uint8_t>{}));
    }
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(hold[1]);
            ::close(report[0]);
            Child(address, starts[static_cast<std::size_t>(i)], stay, hold[0], report[1], uid, gid);
        }
        if (pid > 0) children_.push_back(pid);
    }
    ::close(hold[0]);
    ::close(report[1]);
}

SilentJobs::~SilentJobs() {
    Leave();
    if (reports_ >= 0) ::close(reports_);
}

bool SilentJobs::ReadSome(int timeoutMs) {
    pollfd p{reports_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char what[64];
    const ssize_t n = ::read(reports_, what, sizeof what);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
        sent_ += what[i] == kSent;
        failed_ += what[i] == kFailed;
        hungUpOn_ += what[i] == kHungUpOn;
    }
    return true;
}

bool SilentJobs::Sent() {
    if (reports_ < 0) return false;
    // Each child says once whether it sent its start; the wait ends when all have said.
    while (sent_ + failed_ < static_cast<int>(children_.size()))
        if (!ReadSome(60000)) return false;
    return failed_ == 0 && sent_ == static_cast<int>(children_.size());
}

void SilentJobs::Leave() {
    if (left_) return;
    left_ = true;
    // Must come before the waits below, or waitpid would block on children that stay. Each child
    // closed its own copy of this end, so this one close reaches them all.
    if (hold_ >= 0) ::close(hold_);
    hold_ = -1;
    for (const pid_t pid : children_) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Every child has exited: what they said is all there, up to the end of the pipe.
    if (reports_ >= 0)
        while (ReadSome(0)) {
        }
}

}  // namespace brisquel::monitor::testing
