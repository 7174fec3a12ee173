/*
 * Forks a child that takes on another user id, keeps up to a given number of connections open to a
 * Unix socket, sends one request on each and sorts the replies by their first four bytes. After
 * the flood time the child opens no more connections and only collects replies until the drain
 * time is over. It then passes its counts to the parent through a pipe. Wait reads them and reaps
 * the child; the destructor kills a child that was not waited for.
 */
#include "UserFlood.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <optional>

namespace brisquel::monitor::testing {
namespace {

// Size of the child's fixed slot array, so the constructor refuses a larger parallel count.
constexpr int kMaxParallel = 64;
constexpr std::uint32_t kFailed = 1010;
constexpr std::uint32_t kBusy = 1009;

long long NowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The child's whole work, in system calls only (it is forked from a process with threads).
[[noreturn]] void Flood(uid_t uid, const sockaddr_un& address,
                        const std::vector<std::vector<std::uint8_t>>& requests, int parallel,
                        long long duration, long long drain, int report) {
    // Groups go first, since a process that has given up root can no longer change them. The uid
    // serves as the group id too.
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    FloodCounts counts;
    std::array<pollfd, kMaxParallel> open{};
    // poll skips negative descriptors, so -1 marks a free slot and the array needs no compacting.
    for (auto& p : open) p = {-1, POLLIN, 0};
    std::size_t next = 0;
    const auto connectOne = [&](pollfd& slot) {
        // The index moves on before the connection is tried, so a failed attempt still uses up its
        // request's turn.
        const std::vector<std::uint8_t>& request = requests[next++ % requests.size()];
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(request.size())) {
            ::close(fd);  // the server's backlog is full: tried again on the next pass
            return;
        }
        // Counted once the whole request has gone; each one sent later lands in exactly one of
        // closed, failed, busy, served or unanswered.
        ++counts.sent;
        slot = {fd, POLLIN, 0};
    };
    const long long floodEnd = NowMs() + duration;
    const long long end = floodEnd + drain;
    for (long long now = NowMs(); now < end; now = NowMs()) {
        const bool flooding = now < floodEnd;
        int waiting = 0;
        for (int i = 0; i < parallel; ++i) {
            if (open[i].fd < 0 && flooding) connectOne(open[i]);
            if (open[i].fd >= 0) ++waiting;
        }
        if (waiting == 0 && !flooding) break;
        // The 20 ms limit lets free slots be retried and the deadline be checked even when no
        // reply comes.
        if (::poll(open.data(), static_cast<nfds_t>(parallel), 20) <= 0) continue;
        for (int i = 0; i < parallel; ++i) {
            if (open[i].fd < 0 || open[i].revents == 0) continue;
            std::uint8_t reply[4096];
            const ssize_t n = ::recv(open[i].fd, reply, sizeof reply, MSG_DONTWAIT);
            std::uint32_t result = 0;
            if (n >= 4) std::memcpy(&result, reply, 4);  // little-endian, as the machine
            // Covers a closed connection, a receive error and a reply too short to hold a result.
            if (n < 4) {
                ++counts.closed;
            } else if (result == kFailed) {
                ++counts.failed;
            } else if (result == kBusy) {
                ++counts.busy;
            } else {
                ++counts.served;
            }
            ::close(open[i].fd);
            open[i].fd = -1;
        }
    }
    for (int i = 0; i < parallel; ++i) {
        if (open[i].fd >= 0) {
            ++counts.unanswered;
            ::close(open[i].fd);  // gone without waiting for the answer
        }
    }
    const bool written = ::write(report, &counts, sizeof counts) == static_cast<ssize_t>(sizeof counts);
    ::_exit(written ? 0 : 3);
}

}  // namespace

UserFlood::UserFlood(uid_t uid, const std::filesystem::path& socket,
                     std::vector<std::vector<std::uint8_t>> requests, int parallel,
                     std::chrono::milliseconds duration, std::chrono::milliseconds drain) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket.string();
    // The path needs room for its terminating zero, hence >=. An empty request list would make the
    // child's modulo divide by zero.
    if (path.size() >= sizeof address.sun_path || requests.empty() || parallel < 1 || parallel > kMaxParallel)
        return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Flood(uid, address, requests, parallel, duration.count(), drain.count(), fds[1]);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return;
    }
    pid_ = pid;
    result_ = fds[0];
}

UserFlood::~UserFlood() {
    // Killed first, as the child could otherwise run on for its full flood and drain time; waitpid
    // then leaves no zombie.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (result_ >= 0) ::close(result_);
}

std::optional<FloodCounts> UserFlood::Wait() {
    if (pid_ <= 0) return std::nullopt;
    FloodCounts counts;
    // Blocks until the child reports or exits. The constructor closed the parent's write end, so a
    // child that dies early gives end of file here, not an endless wait.
    const ssize_t n = ::read(result_, &counts, sizeof counts);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Keeps the destructor from signalling a pid the system may have reused, and makes a second
    // Wait return nullopt.
    pid_ = -1;
    if (n != static_cast<ssize_t>(sizeof counts) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return counts;
}

}  // namespace brisquel::monitor::testing
