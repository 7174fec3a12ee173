#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brisquel::test {

// A scripted HTTP peer on 127.0.0.1 with an ephemeral port: it answers one connection per
// scripted reply, in order, records every request it read (up to the empty line) and then
// does what the reply says with the connection.
class LoopbackHttpServer {
public:
    enum class Then {
        Close,    // send the bytes and close
        Hold,     // send the bytes and keep the connection open until the client closes it
        Endless,  // send the bytes, then repeat `repeat` until the client goes away
        Trickle,  // send the bytes one at a time, 20 ms apart, until the client goes away
    };
    struct Reply {
        Reply(std::string bytesToSend, Then thenDo, std::string repeatBytes = {})
            : bytes(std::move(bytesToSend)), then(thenDo), repeat(std::move(repeatBytes)) {}
        std::string bytes;
        Then then;
        std::string repeat;
    };

    explicit LoopbackHttpServer(std::vector<Reply> replies);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::vector<std::string> requests() const;

private:
    void Serve();
    void Answer(int fd, const Reply& reply);

    std::vector<Reply> replies_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace brisquel::test
