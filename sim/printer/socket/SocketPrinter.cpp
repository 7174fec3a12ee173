#include "sim/printer/socket/SocketPrinter.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace brisquel::sim {
namespace {

constexpr int kPollMs = 10;

bool SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, kPollMs);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

SocketPrinter::~SocketPrinter() {
    Stop();
}

bool SocketPrinter::Start(const std::filesystem::path& path, std::string* error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) {
        if (error != nullptr) *error = "socket path too long";
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0) {
        if (error != nullptr) *error = text + ": " + std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        return false;
    }
    path_ = path;
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void SocketPrinter::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
}

std::vector<std::uint8_t> SocketPrinter::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

std::size_t SocketPrinter::CommandBytes() const {
    std::lock_guard lock(mutex_);
    return commands_.size();
}

void SocketPrinter::ClearCommands() {
    std::lock_guard lock(mutex_);
    commands_.clear();
}

void SocketPrinter::Serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) continue;
        ++connections_;
        ServeClient(client);
        ::close(client);
    }
}

void SocketPrinter::ServeClient(int client) {
    HostStreamSplitter splitter([this](std::span<const std::uint8_t> packet) { printer_.Write(packet); },
                                [this](std::span<const std::uint8_t> bytes) {
                                    std::lock_guard lock(mutex_);
                                    commands_.insert(commands_.end(), bytes.begin(), bytes.end());
                                });
    std::vector<std::uint8_t> buffer(1 << 16);
    while (!stop_ && !printer_.Disconnected()) {
        if (printer_.Pending() > 0 && !SendAll(client, printer_.Read())) break;
        pollfd p{client, POLLIN, 0};
        const int n = ::poll(&p, 1, kPollMs);
        if (n <= 0) continue;
        const ssize_t got = ::recv(client, buffer.data(), buffer.size(), 0);
        if (got == 0) break;  // the host closed the port
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        splitter.Feed(std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(got)));
    }
    splitter.Finish();
}

}  // namespace brisquel::sim
