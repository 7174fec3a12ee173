/*
 * Plays a scripted server on a worker thread, which takes connections one after another and treats
 * each as its reply says. The constructor makes the socket and the stop pipe before it starts the
 * thread; the destructor writes to the pipe and joins the thread before closing the descriptors.
 * Waits go through a poll that also watches the pipe, so a test can end while a connection is held
 * open. The list of requests is shared with the test under a mutex.
 */
#include "tests/devicectl/cddb/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace brisquel::test {
namespace {

// Waits for the socket or the stop pipe; false when stopped or after `timeoutMs`.
bool WaitFor(int fd, short events, int stopFd, int timeoutMs) {
    // The stop byte is never read, so once written it makes each later call return false. A
    // hang-up on fd counts as ready, and the caller learns of it from recv or send.
    pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    if (::poll(p, 2, timeoutMs) <= 0) return false;
    return (p[1].revents & POLLIN) == 0;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; SIGPIPE would otherwise
        // end the test process.
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(std::vector<Reply> replies) : replies_(std::move(replies)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("loopback server cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], &stop, 1);
    thread_.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::vector<std::string> LoopbackHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackHttpServer::Serve() {
    for (const Reply& reply : replies_) {
        if (!WaitFor(listenFd_, POLLIN, stopPipe_[0], 10000)) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        Answer(fd, reply);
        ::close(fd);
    }
}

void LoopbackHttpServer::Answer(int fd, const Reply& reply) {
    std::string request;
    char block[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        // A stop or time-out here leaves the request unrecorded, while a client that closes early
        // still has its partial text recorded.
        if (!WaitFor(fd, POLLIN, stopPipe_[0], 10000)) return;
        const ssize_t got = ::recv(fd, block, sizeof block, 0);
        if (got <= 0) break;
        request.append(block, static_cast<std::size_t>(got));
    }
    {
        // The lock is released before the reply goes out, so a test can read the list while a
        // connection is held.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    switch (reply.then) {
        case Then::Close:
            SendAll(fd, reply.bytes);
            return;
        case Then::Hold:
            SendAll(fd, reply.bytes);
            // Until the client closes (recv gives 0) or the test ends.
            while (WaitFor(fd, POLLIN, stopPipe_[0], 10000) && ::recv(fd, block, sizeof block, 0) > 0) {
            }
            return;
        case Then::Endless:
            if (!SendAll(fd, reply.bytes)) return;
            while (WaitFor(fd, POLLOUT, stopPipe_[0], 10000) && SendAll(fd, reply.repeat)) {
            }
            return;
        case Then::Trickle:
            for (const char c : reply.bytes) {
                // The wait doubles as the 20 ms pause. After a stop it returns at once, and the
                // remaining bytes go out without pauses until they are sent or a send fails.
                if (WaitFor(fd, POLLIN, stopPipe_[0], 20)) return;  // the client closed
                if (!SendAll(fd, std::string(1, c))) return;
            }
            return;
    }
}

}  // namespace brisquel::test
