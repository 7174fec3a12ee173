#include "tests/e2e/PortRequests.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "driver/plugins/common/BidiItem.h"
#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/common/StatusPackets.h"

namespace brisquel::test {
namespace {

// Longer than the daemon lets a request wait for the port (30 s).
constexpr long long kAnswerWaitMs = 40000;

long long NowMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

std::vector<std::uint8_t> Encoded(const driver::PipeRequest& request) {
    return driver::EncodePipeRequest(request).value_or(std::vector<std::uint8_t>{});
}

// Whether the parent still wants requests sent: its end of `stay` is open.
bool Staying(int stay) {
    pollfd p{stay, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
}

// Waits up to `ms` or until the parent lets go of `stay`.
void Pause(int stay, long long ms) {
    if (ms <= 0) return;
    pollfd p{stay, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(ms));
}

// One request on a connection of its own, and what came of it.
void SendOne(const char* name, const std::vector<std::uint8_t>& request, PortReplies& replies) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);  // the server's backlog is full: the next turn tries again
        return;
    }
    ++replies.sent;
    pollfd p{fd, POLLIN, 0};
    std::uint8_t reply[driver::kMaxPipeMessageBytes];
    ssize_t n = -1;
    if (::poll(&p, 1, static_cast<int>(kAnswerWaitMs)) > 0) n = ::recv(fd, reply, sizeof reply, MSG_DONTWAIT);
    ::close(fd);
    std::uint32_t result = 0;
    if (n >= 4) std::memcpy(&result, reply, 4);  // little-endian, as the machine
    if (n < 4)
        ++replies.closed;
    else if (result == driver::kPipeBusy)
        ++replies.busy;
    else if (result == driver::kPipeFailed)
        ++replies.failed;
    else
        ++replies.served;
}

// The child's whole work, in system calls only (it is forked from a process with threads).
[[noreturn]] void Send(const PortRequests::Options& options, const std::string& folder,
                       const std::string& name, int stay, int report) {
    if (::chdir(folder.c_str()) != 0 || ::setgroups(1, &options.gid) != 0 ||
        ::setresgid(options.gid, options.gid, options.gid) != 0 ||
        ::setresuid(options.uid, options.uid, options.uid) != 0)
        ::_exit(2);
    PortReplies replies;
    const long long end = NowMs() + options.duration.count();
    for (std::size_t turn = 0; Staying(stay) && NowMs() < end; ++turn) {
        const long long sentAt = NowMs();
        SendOne(name.c_str(), options.requests[turn % options.requests.size()], replies);
        Pause(stay, sentAt + options.period.count() - NowMs());
    }
    const bool written = ::write(report, &replies, sizeof replies) == static_cast<ssize_t>(sizeof replies);
    ::_exit(written ? 0 : 3);
}

}  // namespace

std::vector<std::uint8_t> EmptyPrintJobWrite() {
    driver::PipeRequest write;
    write.code = driver::kPipeWriteNow;
    // The formatter's job start and job end commands, nothing between them.
    write.data = {0x1B, 0x2A, 0x80, 0x00, 0x00, 0x00, 0x00, 0xAA,
                  0x1B, 0x2A, 0x82, 0x00, 0x00, 0x00, 0x00, 0xAC};
    return Encoded(write);
}

std::vector<std::uint8_t> CoverOpenTransaction() {
    const driver::BidiItem coverOpen = driver::BidiItem::Number(driver::items::kPrinterState, 1, 4);
    const driver::BidiPacket set = driver::SetItemsPacket(std::span(&coverOpen, 1));
    driver::PipeRequest transaction;
    transaction.code = driver::kPipeTransaction;
    transaction.size = 64;
    transaction.data.assign(set.bytes().begin(), set.bytes().end());
    return Encoded(transaction);
}

std::vector<std::uint8_t> PortRead() {
    driver::PipeRequest read;
    read.code = driver::kPipeRead;
    read.size = 64;
    return Encoded(read);
}

PortRequests::PortRequests(const Options& options) {
    const std::string name = options.socket.filename().string();
    if (options.requests.empty() || name.empty() || name.size() >= sizeof(sockaddr_un{}.sun_path)) return;
    for (const auto& request : options.requests)
        if (request.empty()) return;
    const std::string folder = options.socket.parent_path().string();
    int report[2], stay[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return;
    if (::pipe2(stay, O_CLOEXEC) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        ::close(stay[1]);
        Send(options, folder, name, stay[0], report[1]);
    }
    ::close(report[1]);
    ::close(stay[0]);
    if (pid < 0) {
        ::close(report[0]);
        ::close(stay[1]);
        return;
    }
    pid_ = pid;
    report_ = report[0];
    stay_ = stay[1];
}

PortRequests::~PortRequests() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (report_ >= 0) ::close(report_);
    if (stay_ >= 0) ::close(stay_);
}

std::optional<PortReplies> PortRequests::Stop() {
    if (stay_ >= 0) ::close(stay_);
    stay_ = -1;
    if (pid_ <= 0) return std::nullopt;
    PortReplies replies;
    const ssize_t n = ::read(report_, &replies, sizeof replies);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (n != static_cast<ssize_t>(sizeof replies) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return replies;
}

}  // namespace brisquel::test
