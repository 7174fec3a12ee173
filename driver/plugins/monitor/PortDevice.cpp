#include "driver/plugins/monitor/PortDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "driver/plugins/monitor/PortName.h"
#include "platform/devices/OpenDeviceTree.h"
#include "platform/ipc/SocketFile.h"

namespace brisquel::monitor {
namespace {

using Steady = std::chrono::steady_clock;

PortError ErrorOf(int number) {
    switch (number) {
        case ENOSPC:
            return PortError::OutOfPaper;
        case ETIMEDOUT:
        case EAGAIN:
            return PortError::TimedOut;
        default:
            // ENODEV, ENOENT, ENXIO (unplugged), EPIPE, ECONNRESET (the peer went away), EIO and
            // anything else: the printer cannot be reached any more.
            return PortError::Gone;
    }
}

int RemainingMs(Steady::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left, 1 << 30));
}

// 0 when ready, else the error that ended the wait (TimedOut or Gone).
PortError WaitFor(int fd, short events, Steady::time_point until) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, RemainingMs(until));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return PortError::Gone;
        if (n == 0) return PortError::TimedOut;
        if (p.revents & POLLNVAL) return PortError::Gone;
        return PortError::None;  // ready, or an error that the call itself will report
    }
}

ipc::UniqueFd ConnectSocket(const std::string& path, int* number) {
    ipc::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) {
        *number = errno;
        return {};
    }
    // A local stream socket connects at once or fails; no wait is needed.
    if (ipc::ConnectSocketFile(fd.get(), path) != 0 && errno != EINPROGRESS) {
        *number = errno;
        return {};
    }
    return fd;
}

}  // namespace

PortDevice::~PortDevice() {
    Close();
}

std::unique_ptr<PortDevice> PortDevice::ForPortName(std::string_view portName) {
    auto address = ParsePortName(portName);
    if (!address) return nullptr;
    return std::make_unique<PortDevice>([address = std::move(*address)](std::string* error) {
        if (address.kind == PortAddress::Kind::Path) return std::optional<std::string>(address.value);
        const auto tree = devices::OpenDeviceTree();
        return ResolvePortPath(address, *tree, error);
    });
}

PortError PortDevice::Open(std::string* error) {
    Close();
    auto path = resolver_(error);
    if (!path) return PortError::Gone;
    struct stat info {};
    if (::stat(path->c_str(), &info) != 0) {
        if (error != nullptr) *error = *path + ": " + std::strerror(errno);
        return PortError::Gone;
    }
    const auto target = CheckPortPath(*path, error);
    if (!target) return PortError::Gone;
    const bool socket = *target == PortTarget::Socket;
    int number = 0;
    ipc::UniqueFd fd;
    if (socket) {
        fd = ConnectSocket(*path, &number);
    } else {
        fd = ipc::UniqueFd(::open(path->c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        number = errno;
        // What was opened is what was checked: a node swapped in between is let go.
        if (fd.valid() && (::fstat(fd.get(), &info) != 0 || !IsPrinterDevice(info))) {
            if (error != nullptr) *error = *path + " is not a printer device";
            return PortError::Gone;
        }
    }
    if (!fd.valid()) {
        if (error != nullptr) *error = *path + ": " + std::strerror(number);
        return PortError::Gone;
    }
    std::lock_guard lock(mutex_);
    fd_ = std::make_shared<ipc::UniqueFd>(std::move(fd));
    socket_ = socket;
    return PortError::None;
}

void PortDevice::Close() {
    std::shared_ptr<ipc::UniqueFd> fd;
    bool socket = false;
    {
        std::lock_guard lock(mutex_);
        fd = std::move(fd_);
        socket = socket_;
    }
    // The descriptor closes when the last reader or writer lets go of it; shutting a socket
    // down ends their waits at once and tells the printer the job is over.
    if (fd && socket) ::shutdown(fd->get(), SHUT_RDWR);
}

bool PortDevice::IsOpen() const {
    std::lock_guard lock(mutex_);
    return fd_ != nullptr;
}

std::shared_ptr<ipc::UniqueFd> PortDevice::Current(bool* socket) const {
    std::lock_guard lock(mutex_);
    *socket = socket_;
    return fd_;
}

PortResult PortDevice::Write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds deadline) {
    bool socket = false;
    const auto fd = Current(&socket);
    if (!fd) return {0, PortError::Gone};
    const auto until = Steady::now() + deadline;
    PortResult result;
    while (result.bytes < bytes.size()) {
        const auto rest = bytes.subspan(result.bytes);
        const ssize_t n = socket ? ::send(fd->get(), rest.data(), rest.size(), MSG_NOSIGNAL)
                                 : ::write(fd->get(), rest.data(), rest.size());
        if (n > 0) {
            result.bytes += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            result.error = ErrorOf(errno);
            return result;
        }
        if (const PortError waited = WaitFor(fd->get(), POLLOUT, until); waited != PortError::None) {
            result.error = waited;
            return result;
        }
    }
    return result;
}

PortResult PortDevice::Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) {
    bool socket = false;
    const auto fd = Current(&socket);
    if (!fd) {
        // Between documents nothing can come in: the wait passes as a quiet read would.
        std::this_thread::sleep_for(deadline);
        return {0, PortError::TimedOut};
    }
    const auto until = Steady::now() + deadline;
    // A read that ends because this side closed the port is no sign of the printer leaving.
    const auto closedHere = [&] {
        std::lock_guard lock(mutex_);
        return fd_ != fd;
    };
    for (;;) {
        const ssize_t n = ::read(fd->get(), buffer.data(), buffer.size());
        if (n > 0) return {static_cast<std::size_t>(n), PortError::None};
        if (n == 0 && socket) return {0, closedHere() ? PortError::TimedOut : PortError::Gone};
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return {0, closedHere() ? PortError::TimedOut : ErrorOf(errno)};
        // A printer node with nothing to say answers 0 or EAGAIN: wait, but never spin.
        if (Steady::now() >= until) return {0, PortError::TimedOut};
        if (!socket && n == 0) {
            std::this_thread::sleep_for(
                std::min<Steady::duration>(until - Steady::now(), std::chrono::milliseconds(10)));
            continue;
        }
        if (const PortError waited = WaitFor(fd->get(), POLLIN, until); waited != PortError::None)
            return {0, waited};
    }
}

}  // namespace brisquel::monitor
