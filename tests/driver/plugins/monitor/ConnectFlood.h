#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

namespace brisquel::monitor::testing {

// A local user flooding sockets with connects: `threadsPerSocket` threads of this process per
// socket, each running as `uid` (its own credentials only, set by system call; the process
// stays root), open a non-blocking connection and close it at once, over and over, until the
// flood is destroyed. Only root can start one; the sockets' folders must let the user through.
class ConnectFlood {
public:
    ConnectFlood(uid_t uid, gid_t gid, const std::vector<std::filesystem::path>& sockets,
                 int threadsPerSocket);
    ~ConnectFlood();
    ConnectFlood(const ConnectFlood&) = delete;
    ConnectFlood& operator=(const ConnectFlood&) = delete;

    // Whether every thread runs as the user.
    bool Started();
    // Connections made, and connects refused for want of room in a backlog, so far.
    std::uint64_t Connected() const { return connected_; }
    std::uint64_t Full() const { return full_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> ready_{0}, failed_{0};
    std::atomic<std::uint64_t> connected_{0}, full_{0};
    int threads_ = 0;
    std::vector<std::thread> floods_;
};

}  // namespace brisquel::monitor::testing
