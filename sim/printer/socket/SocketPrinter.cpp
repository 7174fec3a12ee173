#include "sim/printer/socket/SocketPrinter.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "driver/plugins/common/BidiPacket.h"
#include "platform/ipc/SocketFile.h"

namespace brisquel::sim {

namespace {

// How often the server looks for status reports that another thread queued.
constexpr int kPollMs = 10;

}  // namespace

SocketPrinter::SocketPrinter(StatusPrinter& status, Handlers handlers)
    : status_(status), handlers_(std::move(handlers)) {
    auto command = std::move(handlers_.command);
    handlers_.command = [this, command](std::span<const std::uint8_t> bytes) {
        commandBytes_ += bytes.size();
        if (command) command(bytes);
    };
    handlers_.statusPacket = [this](std::span<const std::uint8_t> packet) {
        // The status side drops what it cannot read; the host that sent it is told of here.
        if (driver::BidiPacket::Parse(packet).Empty() && handlers_.protocolError)
            handlers_.protocolError("status packet of " + std::to_string(packet.size()) +
                                    " bytes does not parse");
        status_.Write(packet);
    };
    splitter_.emplace(handlers_);
}

SocketPrinter::~SocketPrinter() {
    Stop();
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.c_str());
    }
}

bool SocketPrinter::Listen(const std::filesystem::path& path, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + " " + path.string() + ": " + std::strerror(errno);
        return false;
    };
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return fail("No socket for");
    // A printer node opens however many times a host opens it: connections that wait for
    // their turn (a burst of short writes, each on a connection of its own, while this thread
    // is slow to be scheduled) must not be refused.
    if (ipc::BindSocketFile(listener_, path) != 0 || ::listen(listener_, SOMAXCONN) != 0) {
        const bool ok = fail("Cannot listen on");
        ::close(listener_);
        listener_ = -1;
        return ok;
    }
    path_ = path;
    return true;
}

void SocketPrinter::Start() {
    if (thread_.joinable() || listener_ < 0) return;
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
}

void SocketPrinter::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void SocketPrinter::Serve() {
    while (!stop_) {
        if (held_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        pollfd wait{listener_, POLLIN, 0};
        if (::poll(&wait, 1, kPollMs) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++connections_;
        ServeClient(client);
        ::close(client);
    }
}

bool SocketPrinter::SendPending(int client) {
    while (status_.Pending() > 0) {
        const auto bytes = status_.Read(4096);
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
    }
    return true;
}

void SocketPrinter::ServeClient(int client) {
    // The printer reads one command stream whatever the host's opens and closes of the port, as
    // a printer on a USB port does: a host that closed it inside a command has the next host's
    // bytes read as the rest of that command.
    HostStreamSplitter& splitter = *splitter_;
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (!stop_ && !status_.Disconnected()) {
        if (held_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        if (!SendPending(client)) return;
        pollfd wait{client, POLLIN, 0};
        const int ready = ::poll(&wait, 1, kPollMs);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        splitter.Feed(std::span(buffer).first(static_cast<std::size_t>(n)));
    }
}

}  // namespace brisquel::sim
