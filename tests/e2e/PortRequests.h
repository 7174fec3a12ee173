#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brisquel::test {

// The printer port's requests a local user can send on its pipe socket, as their datagrams.
// A raw write of an empty print job (the print's start and its end: the printer holds it as a
// job, and prints it on the next disc it is given).
std::vector<std::uint8_t> EmptyPrintJobWrite();
// A transaction setting the printer's state item to 4 (its cover open).
std::vector<std::uint8_t> CoverOpenTransaction();
// A read of the oldest packet the printer queued.
std::vector<std::uint8_t> PortRead();

// What the daemon answered a user's requests.
struct PortReplies {
    int sent = 0;
    int busy = 0;    // the busy reply
    int failed = 0;  // the failure reply
    int served = 0;  // any other reply: the request reached the printer
    int closed = 0;  // closed without a reply, or no reply within the wait
    int answered() const { return busy + failed + served; }
};

// A local user sending a port's requests on its pipe socket, from a child process running as
// `uid` with only the group `gid`: `requests` in turn, each on a connection of its own, one at
// a time, the next `period` after the last was sent or as soon as it was answered, whichever
// comes later (a period of 0: as fast as they are answered), until Stop or for `duration` at
// most. The child enters the socket's folder as root and connects by the socket's name, so no
// folder above it needs to let the user through. Only root can start one.
class PortRequests {
public:
    struct Options {
        uid_t uid = 65534;
        gid_t gid = 65534;
        std::filesystem::path socket;
        std::vector<std::vector<std::uint8_t>> requests;
        std::chrono::milliseconds period{0};
        std::chrono::milliseconds duration{std::chrono::minutes(10)};
    };
    explicit PortRequests(const Options& options);
    ~PortRequests();
    PortRequests(const PortRequests&) = delete;
    PortRequests& operator=(const PortRequests&) = delete;

    bool Started() const { return pid_ > 0; }
    // Ends the sending (the request under way waits for its answer) and waits for the child:
    // what it heard, or nothing when it failed.
    std::optional<PortReplies> Stop();

private:
    pid_t pid_ = -1;
    int report_ = -1;  // the read end of the child's report
    int stay_ = -1;    // the write end the child watches: closed, it stops
};

}  // namespace brisquel::test
