/*
 * Encodes port requests as datagrams and sends them to the daemon's socket from forked children
 * that run as another user, counting how each is answered. The constructor forks the children;
 * each one drops root, loops over its requests with a new connection per request, and writes its
 * counts to a pipe as it ends. One pipe shared by the children tells them to stop: the parent
 * holds its write end and closes it. Stop closes that end first, then reads and sums the reports;
 * the destructor kills whatever children Stop has not collected.
 */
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

#include <algorithm>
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

// A request that cannot be encoded comes back empty, and the PortRequests constructor then starts
// no sender at all.
std::vector<std::uint8_t> Encoded(const driver::PipeRequest& request) {
    return driver::EncodePipeRequest(request).value_or(std::vector<std::uint8_t>{});
}

// Whether the parent still wants requests sent: its end of `stay` is open.
bool Staying(int stay) {
    pollfd p{stay, POLLIN, 0};
    // Nothing is ever written to this pipe, so poll finds no event while the parent's end is open
    // and a hang-up once it is closed.
    return ::poll(&p, 1, 0) == 0;
}

// Waits up to `ms` or until the parent lets go of `stay`.
void Pause(int stay, long long ms) {
    // The wait turns negative when an answer took longer than the period, and poll would take a
    // negative timeout as no limit.
    if (ms <= 0) return;
    pollfd p{stay, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(ms));
}

// Sends `request` on `fd`, with `passFd` as its descriptor when not negative.
bool SendRequest(int fd, const std::vector<std::uint8_t>& request, int passFd) {
    iovec io{const_cast<std::uint8_t*>(request.data()), request.size()};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (passFd >= 0) {
        header.msg_control = control;
        // The buffer is attached only when there is a descriptor to pass; otherwise the message
        // goes out without control data.
        header.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &passFd, sizeof(int));
    }
    // MSG_NOSIGNAL turns a connection already closed by the daemon into a failed send; a SIGPIPE
    // would end the child before it reports.
    return ::sendmsg(fd, &header, MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
}

// One request on a connection of its own, and what came of it: its result, 0 when none came.
std::uint32_t SendOne(const char* name, const std::vector<std::uint8_t>& request, int passFd,
                      PortReplies& replies) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name is relative to the socket's folder, which Send has made the working directory. The
    // zeroed address keeps a terminator after it.
    std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !SendRequest(fd, request, passFd)) {
        ::close(fd);  // the server's backlog is full: the next turn tries again
        return 0;
    }
    // Counted only once the request has gone out, so sent equals busy + failed + served + closed,
    // and a failed connect uses up none of `most`.
    ++replies.sent;
    pollfd p{fd, POLLIN, 0};
    std::uint8_t reply[driver::kMaxPipeMessageBytes];
    ssize_t n = -1;
    // A timeout leaves n at -1 and a hang-up gives 0; both count as closed below, as does a reply
    // too short to hold a result.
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
    return n < 4 ? 0 : result;
}

// What a child is given, made before the fork.
struct Plan {
    // Splitting paths allocates memory, which a child forked from a threaded process must not do:
    // another thread may have held the heap's lock at the fork.
    std::string folder, name;          // the socket's
    std::string fileFolder, fileName;  // the file passed with each request, if any
    int index = 0;                     // the sender's
};

// A child's whole work, in system calls only (it is forked from a process with threads).
[[noreturn]] void Send(const PortRequests::Options& options, const Plan& plan, int stay, int report) {
    // The file's folder is entered as root; the file itself is opened with the user's rights.
    const int files =
        plan.fileName.empty() ? -1 : ::open(plan.fileFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // The order matters: both folders are entered while still root, and the groups go before the
    // user id, since changing them needs the rights that setresuid gives up. Setting the real,
    // effective and saved ids leaves no way back to root.
    if ((!plan.fileName.empty() && files < 0) || ::chdir(plan.folder.c_str()) != 0 ||
        ::setgroups(1, &options.gid) != 0 || ::setresgid(options.gid, options.gid, options.gid) != 0 ||
        ::setresuid(options.uid, options.uid, options.uid) != 0)
        ::_exit(2);
    PortReplies replies;
    const long long end = NowMs() + options.duration.count();
    const std::size_t count = options.requests.size();
    const auto senders = static_cast<std::size_t>(options.connections);
    for (std::size_t turn = 0;
         Staying(stay) && NowMs() < end && (options.most == 0 || replies.sent < options.most); ++turn) {
        // Taken before the request goes out, so the period runs from start to start.
        const long long sentAt = NowMs();
        // Opened anew each turn, after the ids were dropped, so the user's own rights decide.
        const int file = files < 0 ? -1 : ::openat(files, plan.fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (files >= 0 && file < 0) ::_exit(4);
        const std::uint32_t result = SendOne(
            plan.name.c_str(),
            options.requests[(static_cast<std::size_t>(plan.index) + turn * senders) % count], file, replies);
        if (file >= 0) ::close(file);
        if (options.untilBusy && result == driver::kPipeBusy) break;
        if (options.untilServed && replies.served > 0) break;
        // With a period of 30 ms, an answer after 12 ms leaves a pause of 18; one after 45 ms
        // gives -15 and the next request goes at once.
        Pause(stay, sentAt + options.period.count() - NowMs());
    }
    // The raw struct can cross the pipe because both ends are the same program, and it is small
    // enough to be written without waiting for the parent to read.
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

std::vector<std::vector<std::uint8_t>> RawWritesOf(std::span<const std::uint8_t> stream, std::size_t piece) {
    std::vector<std::vector<std::uint8_t>> writes;
    // A piece of 0 would never advance, so it yields no writes, as an empty stream does.
    for (std::size_t at = 0; piece > 0 && at < stream.size(); at += piece) {
        driver::PipeRequest write;
        write.code = driver::kPipeWriteNow;
        // The last piece may be shorter: 10 bytes in pieces of 4 become writes of 4, 4 and 2.
        const auto part = stream.subspan(at, std::min(piece, stream.size() - at));
        write.data.assign(part.begin(), part.end());
        writes.push_back(Encoded(write));
    }
    return writes;
}

std::vector<std::uint8_t> CommandFilePrint(const std::filesystem::path& file) {
    driver::PipeRequest print;
    print.code = driver::kPipePrintFile;
    print.path = file.string();
    return Encoded(print);
}

std::vector<std::uint8_t> JobStateQuestion(std::uint32_t jobId) {
    const driver::BidiPacket get = driver::GetItemPacket(driver::items::kPrinterState);
    driver::PipeRequest transaction;
    transaction.code = driver::kPipeJobTransaction;
    transaction.size = 64;
    transaction.jobId = jobId;
    transaction.data.assign(get.bytes().begin(), get.bytes().end());
    return Encoded(transaction);
}

PortRequests::PortRequests(const Options& options) {
    Plan plan{options.socket.parent_path().string(), options.socket.filename().string(),
              options.file.parent_path().string(), options.file.filename().string()};
    // The name must leave room for its terminator. Each early return leaves no senders, so Started
    // is false; an empty request list would also make Send divide by zero.
    if (options.requests.empty() || options.connections < 1 || plan.name.empty() ||
        plan.name.size() >= sizeof(sockaddr_un{}.sun_path))
        return;
    for (const auto& request : options.requests)
        if (request.empty()) return;
    int stay[2];
    // Close-on-exec matters here: a program started by another thread would otherwise keep the
    // write end open, and the children would not see the parent let go.
    if (::pipe2(stay, O_CLOEXEC) != 0) return;
    stay_ = stay[1];
    for (int k = 0; k < options.connections; ++k) {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) break;
        plan.index = k;
        // The child closes its own copy of the stay pipe's write end, or it would never see the
        // hang-up. The parent closes the report's write end before the next fork, so a child that
        // dies unreported gives Stop an end of file.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            ::close(stay[1]);
            Send(options, plan, stay[0], report[1]);
        }
        ::close(report[1]);
        if (pid < 0) {
            ::close(report[0]);
            break;
        }
        senders_.push_back({pid, report[0]});
    }
    ::close(stay[0]);
    if (senders_.size() != static_cast<std::size_t>(options.connections)) {
        // All of them or none.
        ::close(stay_);
        stay_ = -1;
        for (Sender& sender : senders_) {
            ::kill(sender.pid, SIGKILL);
            ::waitpid(sender.pid, nullptr, 0);
            ::close(sender.report);
        }
        // Emptied so that Started is false and the destructor does not signal process ids already
        // reaped.
        senders_.clear();
    }
}

PortRequests::~PortRequests() {
    for (Sender& sender : senders_) {
        ::kill(sender.pid, SIGKILL);
        ::waitpid(sender.pid, nullptr, 0);
        ::close(sender.report);
    }
    if (stay_ >= 0) ::close(stay_);
}

std::optional<PortReplies> PortRequests::Stop() {
    // Must come before the reads: a child reports only after its loop ends, which may take up to
    // kAnswerWaitMs more if a request is under way.
    if (stay_ >= 0) ::close(stay_);
    stay_ = -1;
    if (senders_.empty()) return std::nullopt;
    PortReplies all;
    bool whole = true;
    for (Sender& sender : senders_) {
        PortReplies replies;
        const ssize_t n = ::read(sender.report, &replies, sizeof replies);
        int status = 0;
        ::waitpid(sender.pid, &status, 0);
        ::close(sender.report);
        // One bad child spoils the result, but the loop goes on so that the others are still
        // reaped and their pipes closed.
        whole = whole && n == static_cast<ssize_t>(sizeof replies) && WIFEXITED(status) &&
                WEXITSTATUS(status) == 0;
        all.sent += replies.sent;
        all.busy += replies.busy;
        all.failed += replies.failed;
        all.served += replies.served;
        all.closed += replies.closed;
    }
    // A second Stop finds no senders and returns nothing.
    senders_.clear();
    if (!whole) return std::nullopt;
    return all;
}

}  // namespace brisquel::test
