#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "driver/plugins/monitor/JobMessage.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::monitor {

// A job whose backend has sent its start and waits for the port.
struct StartedJob {
    ipc::SeqPacketSocket client;
    JobRequest start;
    pid_t clientPid = 0;  // the backend's process: a client is one process
    uid_t user = 0;
    std::chrono::steady_clock::time_point since;
    std::uint64_t serial = 0;  // set as it is queued: which job a poll entry was
};

// The jobs of a port waiting for their turn on it, beside each other: none is started before
// it is chosen, so one that waits costs the port nothing, and one whose client has hung up is
// taken out without ever reaching the printer. While a run holds the printer its labels go
// first; otherwise each client has its turn in order (the one served longest ago first), so
// the jobs one client queues cannot keep another's from the port. One client has at most
// kPerClient jobs waiting (a backend sends one job; more are refused), all of them at most
// kTotal (when full, the newest of the client with the most goes).
//
// Used by the job socket's serving thread alone.
class StartedJobs {
public:
    static constexpr std::size_t kPerClient = 2;
    static constexpr std::size_t kTotal = 64;

    // Whether a job of `client` may wait now (it has less than its share waiting).
    bool HasRoomFor(pid_t client) const { return CountOf(client) < kPerClient; }
    // Queues a job whose client has room; when all places are taken, the newest job of the
    // client with the most waiting is dropped (closed unanswered) to make room.
    void Push(StartedJob job);
    // Their descriptors, watched for a hang-up (not for input: each waits for its reply).
    void AppendPollFds(std::vector<pollfd>& fds);
    // After the poll (`theirs`: the entries the last AppendPollFds added, in order): the jobs
    // whose clients have hung up, taken out. Each entry is matched to the job it was added
    // for, so jobs queued or dropped since (a full queue drops one as a start comes) move
    // nothing: a job whose client is still there is never taken for one that went.
    std::vector<StartedJob> TakeGone(std::span<const pollfd> theirs);
    // The jobs `pred` picks, taken out in the order they came.
    std::vector<StartedJob> TakeWhere(const std::function<bool(const StartedJob&)>& pred);
    // The next job for the port. With `isLabel` (a run holds the printer) the oldest of its
    // labels, else nothing; without, the oldest job of the client whose turn was longest ago.
    std::optional<StartedJob> Next(const std::function<bool(std::uint32_t jobId)>& isLabel);
    // Whether a start of job `jobId` of queue `printer` waits.
    bool Holds(std::string_view printer, std::uint32_t jobId) const;
    // Whether any waiting job is one `isLabel` names.
    bool Any(const std::function<bool(std::uint32_t jobId)>& isLabel) const;

    std::size_t size() const { return waiting_.size(); }
    bool empty() const { return waiting_.empty(); }

    // Whether a client has hung up (a hang-up or an error shows on its end).
    static bool Gone(const ipc::SeqPacketSocket& client);

private:
    std::size_t CountOf(pid_t client) const;
    std::optional<StartedJob> Take(std::list<StartedJob>::iterator it);

    std::list<StartedJob> waiting_;
    std::uint64_t turns_ = 0;
    std::uint64_t serials_ = 0;
    std::vector<std::uint64_t> polled_;        // the jobs of the last AppendPollFds, in its order
    std::map<pid_t, std::uint64_t> lastTurn_;  // of the clients with jobs waiting
};

}  // namespace brisquel::monitor
