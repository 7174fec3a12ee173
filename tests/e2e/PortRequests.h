#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brisquel::test {

// The printer port's requests a local user can send on its pipe socket, as their datagrams.
// A raw write of an empty print job (the print's start and its end: the printer holds it as a
// job, and prints it on the next disc it is given).
std::vector<std::uint8_t> EmptyPrintJobWrite();
// The bytes of that print job.
inline constexpr std::size_t kEmptyPrintJobBytes = 16;
// A printer command stream (a whole print job) as raw writes of at most `piece` bytes each, in
// order: the printer holds the job once its last write has come.
std::vector<std::vector<std::uint8_t>> RawWritesOf(std::span<const std::uint8_t> stream, std::size_t piece);
// A transaction setting the printer's state item to 4 (its cover open).
std::vector<std::uint8_t> CoverOpenTransaction();
// A read of the oldest packet the printer queued.
std::vector<std::uint8_t> PortRead();
// A print of the command file `file` (its descriptor goes with the request: Options::file).
std::vector<std::uint8_t> CommandFilePrint(const std::filesystem::path& file);
// A job's transaction, as a filter sends it, asking the printer's state item for job `jobId`.
std::vector<std::uint8_t> JobStateQuestion(std::uint32_t jobId);

// What the daemon answered a user's requests.
struct PortReplies {
    int sent = 0;
    int busy = 0;    // the busy reply
    int failed = 0;  // the failure reply
    int served = 0;  // any other reply: the request reached the printer
    int closed = 0;  // closed without a reply, or no reply within the wait
    int answered() const { return busy + failed + served; }
};

// A local user sending a port's requests on its pipe socket, from child processes running as
// `uid` with only the group `gid`: `connections` senders side by side, each sending one request
// at a time on a connection of its own, the next `period` after its last was sent or as soon
// as it was answered, whichever comes later (a period of 0: as fast as they are answered),
// until Stop, for `duration` at most. Sender k sends `requests` k, k + connections, ... in
// turn (round again from the first). The children enter the socket's folder as root and
// connect by the socket's name, so no folder above it needs to let the user through. Only
// root can start one.
class PortRequests {
public:
    struct Options {
        uid_t uid = 65534;
        gid_t gid = 65534;
        std::filesystem::path socket{};
        std::vector<std::vector<std::uint8_t>> requests{};
        std::chrono::milliseconds period{0};
        std::chrono::milliseconds duration{std::chrono::minutes(10)};
        int connections = 1;
        // Requests each sender sends at most; 0: no bound.
        int most = 0;
        // Each sender stops at its first busy reply.
        bool untilBusy = false;
        // Each sender stops at its first reply that is neither busy nor the failure reply (its
        // request reached the printer): sent while a run holds the printer, the requests end
        // once the run has let it go, with at most one of each sender's served.
        bool untilServed = false;
        // Not empty: opened for reading by the user, from its folder (which must let him
        // through, and which the child enters as root), for each request, and passed with it.
        std::filesystem::path file{};
    };
    explicit PortRequests(const Options& options);
    ~PortRequests();
    PortRequests(const PortRequests&) = delete;
    PortRequests& operator=(const PortRequests&) = delete;

    bool Started() const { return !senders_.empty(); }
    // Ends the sending (the requests under way wait for their answers) and waits for the
    // children: what they heard, summed, or nothing when one failed.
    std::optional<PortReplies> Stop();

private:
    struct Sender {
        pid_t pid = -1;
        int report = -1;  // the read end of the child's report
    };
    std::vector<Sender> senders_;
    int stay_ = -1;  // the write end the children watch: closed, they stop
};

}  // namespace brisquel::test
