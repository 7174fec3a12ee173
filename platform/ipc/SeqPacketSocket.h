#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ipc/UniqueFd.h"

namespace brisquel::ipc {

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// One connected AF_UNIX SOCK_SEQPACKET socket: messages keep their boundaries, and a
// descriptor can travel with a message (SCM_RIGHTS). Every receive has a deadline.
class SeqPacketSocket {
public:
    explicit SeqPacketSocket(UniqueFd fd) : fd_(std::move(fd)) {}

    // Connects to the socket file `path`. On failure `errorNumber` gets errno (ENOENT and
    // ECONNREFUSED: nobody serves; EAGAIN: the server's backlog is full; ENAMETOOLONG: the
    // socket's name is too long for an AF_UNIX address; its folder's path may be of any length).
    // With `roomWait`, a full backlog is waited for up to that long: the kernel wakes the caller
    // as the server takes a connection off it, so a waiting client is not left to chance
    // polls. Without it a full backlog is EAGAIN at once. (ConnectWaiting retries on a clock.)
    static std::optional<SeqPacketSocket> Connect(const std::filesystem::path& path,
                                                  int* errorNumber = nullptr, std::string* error = nullptr,
                                                  std::chrono::milliseconds roomWait = {});
    // A connected pair (for tests and for handing one end to a child).
    static std::optional<std::pair<SeqPacketSocket, SeqPacketSocket>> Pair(std::string* error = nullptr);

    // Sends one message, with `passFd` attached when it is not -1.
    bool Send(std::span<const std::uint8_t> message, int passFd = -1, std::string* error = nullptr);
    // Sends one message made of `parts` one after another, each from where it lies: no joined
    // copy is made.
    bool SendParts(std::span<const std::span<const std::uint8_t>> parts, int passFd = -1,
                   std::string* error = nullptr);

    // Receives one message of at most `capacity` bytes (a longer one is cut, `truncated` set).
    // nullopt on time-out, error or when the peer closed without sending. A descriptor that
    // came with the message goes to `passedFd` (closed when the caller gives none).
    std::optional<std::vector<std::uint8_t>> Receive(std::size_t capacity, std::chrono::milliseconds timeout,
                                                     UniqueFd* passedFd = nullptr, bool* truncated = nullptr,
                                                     std::string* error = nullptr);

    // The credentials of the process at the other end (SO_PEERCRED).
    std::optional<PeerCredentials> Peer() const;

    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
};

// A listening AF_UNIX SOCK_SEQPACKET socket bound to a file; the file is removed with it. Its
// descriptor does not block: a server drains its backlog with Accept(0ms) until nothing is left.
class SeqPacketListener {
public:
    // How many connections the kernel keeps waiting to be accepted: room for a burst, so that
    // a server that accepts in a loop keeps its clients' connects from failing.
    static constexpr int kBacklog = 128;

    // Binds `path` (a stale socket file left by a dead server is replaced; any other existing
    // file is an error) and gives it `mode`.
    static std::optional<SeqPacketListener> Listen(const std::filesystem::path& path, mode_t mode = 0600,
                                                   std::string* error = nullptr);
    SeqPacketListener(SeqPacketListener&& other) noexcept = default;
    SeqPacketListener& operator=(SeqPacketListener&& other) noexcept = default;
    ~SeqPacketListener();

    // Waits up to `timeout` for a client (0: takes one only if it is there); nullopt on
    // time-out (errno ETIMEDOUT, or EAGAIN with no wait) or error.
    std::optional<SeqPacketSocket> Accept(std::chrono::milliseconds timeout, std::string* error = nullptr);

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_.get(); }

private:
    SeqPacketListener(UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}

    UniqueFd fd_;
    std::filesystem::path path_;
};

}  // namespace brisquel::ipc
