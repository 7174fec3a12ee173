/*
 * Plays the host on a Unix stream socket: it connects on construction, sends raw bytes and cuts
 * what comes back into status packets. Stream reads needn't end at a packet's edge, so an
 * unfinished tail waits in a buffer that successive reads share. One thread should use a
 * connection, as nothing here locks.
 */
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/ipc/SocketFile.h"

namespace brisquel::sim::test {

// The host's end of a printer socket, for tests: connect, write, read whole status packets.
class HostConnection {
public:
    explicit HostConnection(const std::filesystem::path& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (ipc::ConnectSocketFile(fd_, path) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HostConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    HostConnection(const HostConnection&) = delete;
    HostConnection& operator=(const HostConnection&) = delete;

    bool Connected() const { return fd_ >= 0; }

    bool Write(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
            // would kill the test.
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Whole status packets until `count` came or `seconds` passed; nullopt when the printer
    // closed the connection first.
    std::optional<std::vector<std::vector<std::uint8_t>>> ReadPackets(std::size_t count, int seconds = 2) {
        std::vector<std::vector<std::uint8_t>> packets;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (packets.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd wait{fd_, POLLIN, 0};
            // The short wait lets the loop look at the deadline again; at the deadline the caller
            // gets the packets so far, perhaps none.
            if (::poll(&wait, 1, 50) <= 0) continue;
            std::uint8_t buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return std::nullopt;
            got_.insert(got_.end(), buffer, buffer + n);
            // Bytes 1 and 2 hold the big-endian length of what follows them: A5 00 05 announces 3
            // + 5 = 8 bytes. Packets that came together are all taken, so the result can exceed
            // `count`.
            while (got_.size() >= 3 && got_.size() >= 3u + (got_[1] << 8 | got_[2])) {
                const auto whole = static_cast<std::ptrdiff_t>(3u + (got_[1] << 8 | got_[2]));
                packets.emplace_back(got_.begin(), got_.begin() + whole);
                got_.erase(got_.begin(), got_.begin() + whole);
            }
        }
        return packets;
    }

private:
    int fd_ = -1;
    std::vector<std::uint8_t> got_;
};

}  // namespace brisquel::sim::test
