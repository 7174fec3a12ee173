/*
 * Forks a child that takes on a user's ids, plays a script of connects, a claim and unread
 * questions on a Unix socket, and reports what it heard. Two pipes join the processes: the child
 * writes one ClaimHeard to the report pipe, then blocks on the stay pipe until the parent closes
 * its end. The order is therefore construct, Heard, Leave; after Leave there is no child left to
 * hear from.
 */
#include "ClaimClient.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "driver/plugins/common/PortClaimMessage.h"

namespace brisquel::monitor::testing {
namespace {

// Size of the child's fixed array. The constructor turns away counts outside 1 to 64 before it
// forks, so Play indexes without a check.
constexpr int kMaxConnections = 64;
constexpr int kReplyWaitMs = 10000;
constexpr int kDropWaitMs = 30000;

std::int64_t NowMicros() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The child's whole work, in system calls only (it is forked from a process with threads).
[[noreturn]] void Play(uid_t uid, gid_t gid, const sockaddr_un& address, ClaimScript script, int report,
                       int stay) {
    // Nothing of the parent's stays open here: another client's pipe end held by this one
    // would keep that client from hearing that it is to leave.
    const unsigned low = static_cast<unsigned>(std::min(report, stay));
    // With report 7 and stay 4 the calls below close 3, 5 to 6, and 8 upwards. An empty range,
    // such as 3 to 2 when low is 3, is refused by the kernel and closes nothing.
    const unsigned high = static_cast<unsigned>(std::max(report, stay));
    ::close_range(3, low - 1, 0);
    ::close_range(low + 1, high - 1, 0);
    ::close_range(high + 1, ~0U, 0);
    // The user id goes last: once it is given up, the process may no longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    std::array<int, kMaxConnections> fds{};
    fds.fill(-1);
    ClaimHeard heard;
    // Taken before the first connect, so replyMicros includes opening all of the script's
    // connections.
    const std::int64_t began = NowMicros();
    for (int i = 0; i < script.connections; ++i) {
        fds[i] = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fds[i] < 0 || ::connect(fds[i], reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
    }
    if (script.claims) {
        const auto claim =
            driver::EncodeClaimMessage({static_cast<std::uint32_t>(driver::ClaimCode::Claim), 0, 1});
        // A refused connection may be closed before the claim goes: its reply is read all the same.
        (void)::send(fds[0], claim.data(), claim.size(), MSG_NOSIGNAL);
        pollfd wait{fds[0], POLLIN, 0};
        std::uint8_t reply[16];
        ssize_t n = ::poll(&wait, 1, kReplyWaitMs) == 1 ? ::recv(fds[0], reply, sizeof reply, 0) : -1;
        // Closed before the daemon read the claim: the error comes first, the reply after it.
        if (n < 0) n = ::recv(fds[0], reply, sizeof reply, MSG_DONTWAIT);
        // A connection closed without a reply (n is 0) or a message that doesn't parse leaves
        // replied false.
        if (const auto message =
                n > 0 ? driver::ParseClaimMessage({reply, static_cast<std::size_t>(n)}) : std::nullopt) {
            heard.replied = true;
            heard.code = message->code;
            heard.value = message->value;
            heard.id = message->id;
            heard.replyMicros = NowMicros() - began;
        }
    }
    if (script.unread > 0) {
        for (int i = 0; i < script.unread; ++i) {
            // The claim used id 1, so the questions count on from 2: the first asks about job 1
            // with id 2.
            const auto fed = driver::EncodeClaimMessage({static_cast<std::uint32_t>(driver::ClaimCode::Fed),
                                                         static_cast<std::uint32_t>(i + 1),
                                                         static_cast<std::uint32_t>(i + 2)});
            if (::send(fds[0], fed.data(), fed.size(), MSG_NOSIGNAL) < 0) break;  // dropped already
        }
        // Dropped: the daemon closed its end, and the replies it did send lie unread.
        const std::int64_t until = NowMicros() + kDropWaitMs * 1000LL;
        // Waits for the hang-up alone: asking for POLLIN too would return at once because of the
        // unread replies.
        while (!heard.dropped && NowMicros() < until) {
            pollfd wait{fds[0], POLLRDHUP, 0};
            heard.dropped = ::poll(&wait, 1, 100) == 1 && (wait.revents & (POLLHUP | POLLRDHUP)) != 0;
        }
    }
    // Both ends are the same program, so the struct can cross the pipe as raw bytes.
    if (::write(report, &heard, sizeof heard) != static_cast<ssize_t>(sizeof heard)) ::_exit(4);
    char byte;
    // Nothing is ever written to this pipe; the read ends when the parent closes its end. Until
    // then the connections stay open, and _exit closes them.
    while (::read(stay, &byte, 1) > 0) {
    }
    ::_exit(0);
}

}  // namespace

ClaimClient::ClaimClient(uid_t uid, gid_t gid, const std::filesystem::path& socket, ClaimScript script) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket.string();
    // The path needs room for its terminating zero. Returning here leaves pid_ at -1, so Started()
    // is false.
    if (path.size() >= sizeof address.sun_path || script.connections < 1 ||
        script.connections > kMaxConnections)
        return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int reportFds[2];
    int stayFds[2];
    if (::pipe2(reportFds, O_CLOEXEC) != 0) return;
    if (::pipe2(stayFds, O_CLOEXEC) != 0) {
        ::close(reportFds[0]);
        ::close(reportFds[1]);
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(reportFds[0]);
        ::close(stayFds[1]);
        // Never returns: the child leaves through _exit, without running the test program's exit
        // handlers or destructors.
        Play(uid, gid, address, script, reportFds[1], stayFds[0]);
    }
    ::close(reportFds[1]);
    ::close(stayFds[0]);
    report_ = reportFds[0];
    stay_ = stayFds[1];
    // After a failed fork the pipe ends are still kept above, so that the destructor closes them.
    if (pid > 0) pid_ = pid;
}

ClaimClient::~ClaimClient() {
    // Killed first, because Leave waits for the child's end and a script may still be in one of
    // its long waits.
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    Leave();
    if (report_ >= 0) ::close(report_);
}

// Blocks until the report comes. A child that exits early closes the pipe and the short read gives
// nothing. Call it once: the child reports once and keeps its end open until Leave, so a second
// read would hang.
std::optional<ClaimHeard> ClaimClient::Heard() {
    if (pid_ <= 0) return std::nullopt;
    ClaimHeard heard;
    if (::read(report_, &heard, sizeof heard) != static_cast<ssize_t>(sizeof heard)) return std::nullopt;
    return heard;
}

void ClaimClient::Leave() {
    // Must come before waitpid, since the child ends only when this pipe closes.
    if (stay_ >= 0) ::close(stay_);
    stay_ = -1;
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

}  // namespace brisquel::monitor::testing
