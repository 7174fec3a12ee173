/*
 * Wraps one TCP socket whose operations are bounded in time. Connect resolves the host on a
 * separate thread, tries each address in turn and leaves the connected non-blocking socket in fd_;
 * SendAll and Read then work on it, with poll doing the waiting. Connect and SendAll measure
 * against an absolute deadline on the caller's clock, while WaitReadable takes a plain duration.
 * fd_ is owned by one object at a time and is -1 when nothing is open.
 */
#include "devicectl/cddb/CddbConnection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace brisquel::cddb {
namespace {

// Errors outside the listed ones, such as EPIPE, are reported as ConnectionReset.
CddbError ErrorOfErrno(int error) {
    switch (error) {
        case ECONNREFUSED:
            return CddbError::ConnectionRefused;
        case ETIMEDOUT:
            return CddbError::TimedOut;
        case ENETUNREACH:
        case EHOSTUNREACH:
            return CddbError::NetworkUnreachable;
        default:
            return CddbError::ConnectionReset;
    }
}

// Gives a value fit for poll: 0 once the deadline has passed, which makes poll check without
// waiting, and no more than the largest int, since a negative time-out would wait forever.
int RemainingMs(const Clock& clock, std::uint64_t deadlineMs) {
    const std::uint64_t now = clock.NowMs();
    if (now >= deadlineMs) return 0;
    const std::uint64_t left = deadlineMs - now;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// One lookup on a thread of its own, shared by the caller and the thread: a resolver that
// hangs cannot hold the caller past its deadline, and whichever side finishes last frees.
struct Lookup {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    // Set by the caller when it stops waiting; the thread then has to free the address list
    // itself.
    bool abandoned = false;
    int result = EAI_FAIL;
    addrinfo* found = nullptr;
};

// The addresses of host, or nothing with `error` set, waiting at most `waitMs`.
std::unique_ptr<addrinfo, AddrInfoFree> Resolve(const std::string& host, const std::string& service,
                                                Resolver resolve, int waitMs, CddbError* error) {
    auto lookup = std::make_shared<Lookup>();
    if (!resolve)
        resolve = [](const char* h, const char* s, const addrinfo* hints, addrinfo** found) {
            return ::getaddrinfo(h, s, hints, found);
        };
    // Everything is captured by value because the thread is detached and may outlive the caller's
    // strings; the shared pointer keeps Lookup alive for whichever side ends last.
    std::thread([lookup, host, service, resolve = std::move(resolve)] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int result = resolve(host.c_str(), service.c_str(), &hints, &found);
        // Locked only after the resolver returns. Holding the mutex during the lookup would block
        // the caller's wait beyond its time-out.
        std::lock_guard guard(lookup->mutex);
        lookup->done = true;
        lookup->result = result;
        if (lookup->abandoned) {
            if (result == 0 && found) freeaddrinfo(found);
        } else {
            lookup->found = result == 0 ? found : nullptr;
        }
        lookup->changed.notify_all();
    }).detach();

    std::unique_lock lock(lookup->mutex);
    if (!lookup->changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return lookup->done; })) {
        // Set while the mutex is held again, so the thread sees either a waiting caller or an
        // abandoned lookup, and the list is not lost between the two.
        lookup->abandoned = true;
        *error = CddbError::TimedOut;
        return nullptr;
    }
    // A failed lookup and one that found no address are both reported as a bad argument, meaning
    // the host.
    if (lookup->result != 0 || !lookup->found) {
        *error = CddbError::InvalidArgument;
        return nullptr;
    }
    // Empties the shared pointer field as ownership moves out, so the list has a single owner.
    return std::unique_ptr<addrinfo, AddrInfoFree>(std::exchange(lookup->found, nullptr));
}

}  // namespace

CddbConnection::~CddbConnection() {
    Close();
}

CddbConnection::CddbConnection(CddbConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

CddbConnection& CddbConnection::operator=(CddbConnection&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void CddbConnection::Close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting to -1 makes a second Close harmless; without it the destructor could close a
    // descriptor number since reused elsewhere.
    fd_ = -1;
}

CddbError CddbConnection::Connect(const std::string& host, std::uint16_t port, const Clock& clock,
                                  std::uint64_t deadlineMs, Resolver resolve) {
    Close();
    if (host.empty()) return CddbError::InvalidArgument;
    CddbError failure = CddbError::None;
    // The lookup draws on the same deadline as the connection attempts, so a slow resolver leaves
    // them less time.
    const auto list =
        Resolve(host, std::to_string(port), std::move(resolve), RemainingMs(clock, deadlineMs), &failure);
    if (!list) return failure;

    CddbError last = CddbError::ConnectionRefused;
    for (const addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
        // Non-blocking, so connect returns at once with EINPROGRESS and the poll below can bound
        // the wait.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            last = ErrorOfErrno(errno);
            continue;
        }
        // Stored before connecting, so Close covers each failure path from here on.
        fd_ = fd;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) return CddbError::None;
        if (errno != EINPROGRESS) {
            last = ErrorOfErrno(errno);
            Close();
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do {
            // The remaining time is worked out anew after an interrupting signal, so signals do
            // not extend the deadline.
            ready = ::poll(&p, 1, RemainingMs(clock, deadlineMs));
        } while (ready < 0 && errno == EINTR);
        // A time-out here means the shared deadline is used up, so further addresses are not
        // tried.
        if (ready == 0) {
            Close();
            return CddbError::TimedOut;
        }
        int error = 0;
        socklen_t size = sizeof error;
        // poll also reports a failed attempt as ready; SO_ERROR tells whether the connection was
        // made.
        if (ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
            return CddbError::None;
        }
        last = ErrorOfErrno(ready < 0 ? errno : error);
        Close();
    }
    return last;
}

CddbError CddbConnection::SendAll(std::string_view bytes, const Clock& clock, std::uint64_t deadlineMs) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that could end the process.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            // send may take only part: after 300 of 500 bytes the loop goes on with the other 200.
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return ErrorOfErrno(errno);
        // Reached when the send buffer is full; waits for room until the deadline, and an
        // interrupted wait simply tries send again.
        pollfd p{fd_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, RemainingMs(clock, deadlineMs));
        if (ready == 0) return CddbError::TimedOut;
        if (ready < 0 && errno != EINTR) return ErrorOfErrno(errno);
    }
    return CddbError::None;
}

CddbConnection::Wait CddbConnection::WaitReadable(std::uint32_t timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    int ready;
    do {
        // Capped because a larger value would turn negative as an int and make poll wait without
        // limit.
        ready = ::poll(&p, 1, static_cast<int>(std::min<std::uint32_t>(timeoutMs, 0x7FFFFFFF)));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return Wait::TimedOut;
    // Readable also covers a hang-up or socket error; the Read that follows tells them apart.
    return ready > 0 ? Wait::Readable : Wait::Failed;
}

std::ptrdiff_t CddbConnection::Read(std::span<char> buffer) {
    while (true) {
        const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), 0);
        // 0 means the peer has closed its side, which is different from -2 for no data yet and -1
        // for an error.
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        // A wake-up without data (poll may report readiness spuriously) reads as "nothing yet".
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -2;
        return -1;
    }
}

}  // namespace brisquel::cddb
