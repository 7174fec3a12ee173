/*
 * Serves canned replies over a real socket, so update tests run the client's own network path. The
 * constructor binds and listens before it starts the thread, so the port is known and connections
 * can queue as soon as the object exists. Serve accepts connections one by one, and Answer reads
 * the request head, looks up the path and writes the reply. The reply table and the agent list are
 * shared with the test's thread under one mutex, and an atomic flag ends the loops.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace brisquel::test {
namespace {

void SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a client that has gone, such as a cancelled download, into
        // an error return; SIGPIPE would end the test process.
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return;
        done += static_cast<std::size_t>(sent);
    }
}

std::string HeaderValue(const std::string& request, const std::string& name) {
    const std::size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    // The 4 covers the "\r\n" before the name and the ": " after it.
    const std::size_t start = at + 4 + name.size();
    return request.substr(start, request.find("\r\n", start) - start);
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("loopback server: no socket");
    // The bind used port 0, so the kernel chose a free port and getsockname wrote it back into
    // address.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stop_.store(true);
    // Joined before the close, so Serve can't poll a descriptor that is already closed.
    thread_.join();
    ::close(listener_);
}

void LoopbackHttpServer::Set(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

std::vector<std::string> LoopbackHttpServer::Agents() const {
    std::lock_guard lock(mutex_);
    return agents_;
}

void LoopbackHttpServer::Serve() {
    while (!stop_.load()) {
        pollfd p{listener_, POLLIN, 0};
        // The timeout bounds how long the destructor waits for stop_ to be seen.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Answer(fd);
        ::close(fd);
    }
}

void LoopbackHttpServer::Answer(int fd) {
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return;
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0) return;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    // For "GET /a HTTP/1.1" the first space is at 3, so the path starts at 4 and runs 2 characters
    // to the next space.
    const std::size_t pathStart = request.find(' ') + 1;
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    Reply reply;
    {
        std::lock_guard lock(mutex_);
        agents_.push_back(HeaderValue(request, "User-Agent"));
        const auto it = replies_.find(path);
        if (it == replies_.end())
            reply.status = 404;
        else
            reply = it->second;
    }
    std::string head =
        "HTTP/1.1 " + std::to_string(reply.status) + (reply.status == 200 ? " OK" : " Error") + "\r\n";
    // Cleared before the length is computed, so an error reply announces 0 bytes plus
    // announcedExtra.
    if (reply.status != 200) reply.body.clear();
    if (reply.sendLength)
        head += "Content-Length: " + std::to_string(reply.body.size() + reply.announcedExtra) + "\r\n";
    head += "Connection: close\r\n\r\n";
    SendAll(fd, head);
    SendAll(fd, reply.body);
    while (reply.holdOpen && !stop_.load()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        if (::recv(fd, buffer, sizeof(buffer), 0) <= 0) break;  // the client went
    }
}

}  // namespace brisquel::test
