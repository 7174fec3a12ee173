/*
 * Serves a one-line request and reply exchange over a Unix socket and holds the client side of the
 * same exchange. Listen creates the socket, and Start then runs Serve on a thread that accepts one
 * client at a time, passes its line to the handler and writes the result back with a newline. Stop
 * ends that loop but leaves the socket open; the destructor closes it and removes its file. Both
 * ends use SendAll and ReadLine, so they frame lines the same way.
 */
#include "sim/unit/ControlServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ipc/SocketFile.h"

namespace brisquel::sim {

namespace {

// A client has this long to send its line; the answer has as long to leave.
constexpr int kClientMs = 5000;

// send may take only part of the text, so the sent bytes are cut off the front until none are
// left. MSG_NOSIGNAL turns a vanished peer into an error return; without it SIGPIPE would by
// default end the process.
bool SendAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads up to the first newline (or the end), waiting at most kClientMs for each piece.
std::optional<std::string> ReadLine(int fd, std::size_t maxBytes) {
    std::string line;
    char buffer[512];
    // The limit is tested before each receive: with 4096, exactly 4096 bytes held still permits
    // one more receive of up to 512, and beyond that a line without a newline gives nullopt.
    while (line.size() <= maxBytes) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, kClientMs) <= 0) return std::nullopt;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        // The peer has closed its side: what came so far counts as the line, even when it is
        // empty.
        if (n == 0) return line;
        line.append(buffer, static_cast<std::size_t>(n));
        if (const auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
    }
    return std::nullopt;
}

}  // namespace

ControlServer::~ControlServer() {
    // The thread polls listener_, so it has to be joined before the descriptor is closed.
    Stop();
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.c_str());
    }
}

bool ControlServer::Listen(const std::filesystem::path& path, std::string* error) {
    struct stat st {};
    // A socket file left by an earlier run would make the bind fail. lstat looks at the path
    // itself, so a symbolic link or an ordinary file there is not removed.
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Only the owner may steer the unit: the socket is made private before anyone can connect.
    const bool ok = fd >= 0 && ipc::BindSocketFile(fd, path) == 0 && ::chmod(path.c_str(), 0600) == 0 &&
                    ::listen(fd, 8) == 0;
    if (!ok) {
        if (error) *error = "Cannot listen on " + path.string() + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    listener_ = fd;
    path_ = path;
    return true;
}

void ControlServer::Start() {
    // A second Start while the thread runs, or one without a successful Listen, does nothing.
    if (thread_.joinable() || listener_ < 0) return;
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
}

void ControlServer::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void ControlServer::Serve() {
    while (!stop_) {
        pollfd wait{listener_, POLLIN, 0};
        // The 20 ms limit lets the loop notice stop_ soon when no client comes; a request already
        // being answered is finished first, and Stop waits for it.
        if (::poll(&wait, 1, 20) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Answer(client);
        ::close(client);
    }
}

void ControlServer::Answer(int client) {
    const auto line = ReadLine(client, kMaxRequestBytes);
    const std::string reply =
        line ? handler_(*line) : std::string("{\"ok\":false,\"error\":\"no request line\"}");
    SendAll(client, reply + "\n");
}

std::optional<std::string> ControlServer::Send(const std::filesystem::path& path, std::string_view request,
                                               std::string* error) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ipc::ConnectSocketFile(fd, path) != 0 || !SendAll(fd, std::string(request) + "\n")) {
        if (error) *error = "Cannot reach " + path.string() + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    // A reset rebuilds the robot's port; the reply may take a moment, never unbounded.
    auto reply = ReadLine(fd, std::size_t{16} << 20);
    ::close(fd);
    if (!reply && error) *error = "No reply from " + path.string();
    return reply;
}

}  // namespace brisquel::sim
