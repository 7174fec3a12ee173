#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brisquel::test {

// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) for update tests: one connection
// at a time, one request per connection, answers from a table of paths.
class LoopbackHttpServer {
public:
    struct Reply {
        std::string body;
        int status = 200;
        bool sendLength = true;          // false: no Content-Length, the end is the connection's close
        std::size_t announcedExtra = 0;  // Content-Length claims this many bytes more than sent
        bool holdOpen = false;           // after the body the connection stays open, silent, until
                                         // the client closes it (a stalled transfer)
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    void Set(const std::string& path, Reply reply);
    std::uint16_t port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // User agents of the requests served so far.
    std::vector<std::string> Agents() const;

private:
    void Serve();
    void Answer(int fd);

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<std::string> agents_;
    std::thread thread_;
};

}  // namespace brisquel::test
