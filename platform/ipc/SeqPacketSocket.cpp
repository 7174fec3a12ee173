/*
 * Carries whole messages, each with at most one descriptor attached by the sender, over AF_UNIX
 * sockets. Connect, Pair and Accept hand out blocking sockets that own their descriptors. Receive
 * keeps its time limit by polling first and then reading without blocking, while a send may wait
 * for room. The listener's own descriptor does not block, which Accept relies on, and Listen uses
 * Connect to find out whether an existing socket file is still served.
 */
#include "platform/ipc/SeqPacketSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/ipc/SocketFile.h"

namespace brisquel::ipc {
namespace {

void SetError(std::string* error, const std::string& what, int number) {
    if (error != nullptr) *error = what + ": " + std::system_category().message(number);
}

// Waits until `fd` is readable; false on time-out (errno ETIMEDOUT) or error.
bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
    // The deadline is fixed once, so signals cannot stretch the wait: a 100 ms wait interrupted
    // after 30 ms polls again for about 70.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        // A hang-up or an error on the socket also counts as readable; the read that follows tells
        // which it is.
        if (n > 0) return true;
        if (n == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::optional<SeqPacketSocket> SeqPacketSocket::Connect(const std::filesystem::path& path, int* errorNumber,
                                                        std::string* error,
                                                        std::chrono::milliseconds roomWait) {
    // Takes errno by value, so building the message or closing the descriptor cannot change the
    // number reported.
    auto fail = [&](int number) -> std::optional<SeqPacketSocket> {
        if (errorNumber != nullptr) *errorNumber = number;
        SetError(error, "cannot connect to " + path.string(), number);
        return std::nullopt;
    };
    if (roomWait <= std::chrono::milliseconds(0)) {
        // Non-blocking while connecting: a server whose queue of connections is full gives
        // EAGAIN at once instead of holding the caller for as long as it likes.
        UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.valid()) return fail(errno);
        while (ConnectSocketFile(fd.get(), path) != 0) {
            if (errno != EINTR) return fail(errno);
        }
        // Blocking mode is restored so that a later Send waits for room in the peer's queue
        // instead of failing with EAGAIN.
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
        return SeqPacketSocket(std::move(fd));
    }
    // A blocking connect waits for room in the backlog for as long as the send time-out says,
    // and then fails with EAGAIN; the time-out goes back to none once connected.
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return fail(errno);
    // Split because the microseconds of a timeval must stay below one million: 1500 ms becomes 1 s
    // and 500000 us.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(roomWait);
    timeval wait{static_cast<time_t>(seconds.count()),
                 static_cast<suseconds_t>(
                     std::chrono::duration_cast<std::chrono::microseconds>(roomWait - seconds).count())};
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0) return fail(errno);
    const auto deadline = std::chrono::steady_clock::now() + roomWait;
    while (ConnectSocketFile(fd.get(), path) != 0) {
        // A signal ends the kernel's wait early: wait on for the rest.
        if (errno != EINTR || std::chrono::steady_clock::now() >= deadline) return fail(errno);
    }
    // A zero timeval means no limit. Left in place, the connect's limit would also apply to every
    // later send on this socket.
    const timeval none{};
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none) != 0) return fail(errno);
    return SeqPacketSocket(std::move(fd));
}

// Both ends are close-on-exec, so an end meant for a program started with exec must be duplicated
// or have that flag cleared first.
std::optional<std::pair<SeqPacketSocket, SeqPacketSocket>> SeqPacketSocket::Pair(std::string* error) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        SetError(error, "cannot make a socket pair", errno);
        return std::nullopt;
    }
    return std::make_pair(SeqPacketSocket(UniqueFd(fds[0])), SeqPacketSocket(UniqueFd(fds[1])));
}

bool SeqPacketSocket::Send(std::span<const std::uint8_t> message, int passFd, std::string* error) {
    const std::span<const std::uint8_t> parts[1] = {message};
    return SendParts(parts, passFd, error);
}

// The kernel gathers the parts itself, so their bytes must stay valid until the call returns.
// `passFd` stays the caller's: the receiver gets a descriptor of its own for the same open file.
bool SeqPacketSocket::SendParts(std::span<const std::span<const std::uint8_t>> parts, int passFd,
                                std::string* error) {
    std::vector<iovec> io;
    io.reserve(parts.size());
    std::size_t size = 0;
    for (const auto part : parts) {
        // iovec has no const form, hence the cast; sendmsg only reads the bytes.
        io.push_back(iovec{const_cast<std::uint8_t*>(part.data()), part.size()});
        size += part.size();
    }
    msghdr header{};
    header.msg_iov = io.data();
    header.msg_iovlen = io.size();
    // Aligned because the macros below treat the start of this buffer as a cmsghdr.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (passFd >= 0) {
        std::memset(control, 0, sizeof control);
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &passFd, sizeof(int));
    }
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error; without it SIGPIPE would end the
        // process by default.
        const ssize_t n = ::sendmsg(fd_.get(), &header, MSG_NOSIGNAL);
        if (n >= 0 && static_cast<std::size_t>(n) == size) return true;
        if (n < 0 && errno == EINTR) continue;
        // A short count leaves no errno behind, so it is reported as EMSGSIZE.
        SetError(error, "cannot send", n < 0 ? errno : EMSGSIZE);
        return false;
    }
}

std::optional<std::vector<std::uint8_t>> SeqPacketSocket::Receive(std::size_t capacity,
                                                                  std::chrono::milliseconds timeout,
                                                                  UniqueFd* passedFd, bool* truncated,
                                                                  std::string* error) {
    if (!WaitReadable(fd_.get(), timeout)) {
        SetError(error, "no message", errno);
        return std::nullopt;
    }
    // At least one byte is allocated, so the pointer is valid even for a capacity of 0; the iovec
    // still offers the kernel only `capacity` bytes.
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(capacity, 1));
    iovec io{buffer.data(), capacity};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    // Room for four descriptors, though one is kept. The kernel drops those that do not fit, so
    // they are never opened here.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n;
    do {
        // MSG_DONTWAIT keeps the time limit when another reader takes the message after the poll:
        // the call then fails with EAGAIN. MSG_CMSG_CLOEXEC marks arriving descriptors at once,
        // leaving no moment in which a child could inherit them.
        n = ::recvmsg(fd_.get(), &header, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        SetError(error, "cannot receive", errno);
        return std::nullopt;
    }
    // Take every descriptor that came, so none leaks, and keep the first.
    UniqueFd first;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        // The length covers the header as well: where CMSG_LEN(0) is 16, a cmsg_len of 24 means
        // two descriptors of 4 bytes.
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            // Owned from here on, so a descriptor not kept as the first is closed at the end of
            // its round.
            UniqueFd owned(fd);
            if (!first.valid()) first = std::move(owned);
        }
    }
    // Handed over before the checks below, so it is set even when the call then reports a closed
    // connection. The earlier failures leave `passedFd` untouched.
    if (passedFd != nullptr) *passedFd = std::move(first);
    // A message without bytes reads as 0 just like a closed peer and is reported the same way, so
    // peers must not send empty messages. With a capacity of 0 the count says nothing, and the
    // case is let through.
    if (n == 0 && capacity > 0) {
        SetError(error, "connection closed", ECONNRESET);
        return std::nullopt;
    }
    if (truncated != nullptr) *truncated = (header.msg_flags & MSG_TRUNC) != 0;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

// The kernel recorded these when the connection was made or the peer began to listen; a later
// change of the peer's user does not show.
std::optional<PeerCredentials> SeqPacketSocket::Peer() const {
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd_.get(), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
    return PeerCredentials{cred.pid, cred.uid, cred.gid};
}

std::optional<SeqPacketListener> SeqPacketListener::Listen(const std::filesystem::path& path, mode_t mode,
                                                           std::string* error) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link at `path` is refused as "not a socket" even
    // when it points to one.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            SetError(error, "cannot listen on " + path.string() + " (not a socket)", EEXIST);
            return std::nullopt;
        }
        // A socket somebody still serves (or whose queue is full) must stay; only a dead one
        // is replaced.
        int number = 0;
        // Only ECONNREFUSED proves that nobody listens; any other result, even one caused by
        // missing rights, keeps the file. A live server sees this probe as a client that leaves at
        // once.
        if (SeqPacketSocket::Connect(path, &number) || number != ECONNREFUSED) {
            SetError(error, "cannot listen on " + path.string(), EADDRINUSE);
            return std::nullopt;
        }
        ::unlink(path.c_str());
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid() || BindSocketFile(fd.get(), path) != 0) {
        SetError(error, "cannot listen on " + path.string(), errno);
        return std::nullopt;
    }
    // The mode is set before listen: until then connects are refused, so no client gets in under
    // the permissions that bind gave the file.
    if (::chmod(path.c_str(), mode) != 0 || ::listen(fd.get(), kBacklog) != 0) {
        const int number = errno;
        ::unlink(path.c_str());
        SetError(error, "cannot listen on " + path.string(), number);
        return std::nullopt;
    }
    return SeqPacketListener(std::move(fd), path);
}

SeqPacketListener::~SeqPacketListener() {
    // Moving a listener takes its descriptor along, so the emptied one must not remove the file
    // that the new owner still serves.
    if (fd_.valid()) ::unlink(path_.c_str());
}

// Returns to accept4 after each wait, because another process sharing the socket may have taken
// the client meanwhile; the deadline covers all rounds together.
std::optional<SeqPacketSocket> SeqPacketListener::Accept(std::chrono::milliseconds timeout,
                                                         std::string* error) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Tried first: a server draining its backlog makes one call per connection.
        const int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return SeqPacketSocket(UniqueFd(fd));
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            SetError(error, "cannot accept", errno);
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Less than a whole millisecond left counts as none. errno is still accept4's EAGAIN here,
        // which is what the caller sees.
        if (left <= std::chrono::milliseconds(0)) {
            SetError(error, "no client", errno);
            return std::nullopt;
        }
        if (!WaitReadable(fd_.get(), left)) {
            SetError(error, "no client", errno);
            return std::nullopt;
        }
    }
}

}  // namespace brisquel::ipc
