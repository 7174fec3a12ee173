#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "driver/plugins/monitor/JobMessage.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::monitor {

// The scheduler's exit codes for a backend.
enum BackendExit : int {
    kBackendOk = 0,
    kBackendFailed = 1,
    kBackendHold = 3,  // the scheduler holds the job until it is released
    kBackendCancel = 5,
    kBackendRetry = 6,
};

struct JobFeed {
    std::string portName;  // the queue's device URI
    std::string printer;
    std::uint32_t jobId = 0;
    std::string user;
    std::string title;
    int copies = 1;  // sent this many times when the input can be read again (a file)
};

// The backend's work: streams one job from an input descriptor to the port's job socket,
// offering again what the daemon did not take, and tells the scheduler through `report`
// lines ("STATE: +media-empty-error", "ATTR: marker-levels=...", "INFO: ..."). Run gives the
// backend's exit code: OK when the job went out, CANCEL when the job was deleted (by the
// printer, the user, or the abort flag that SIGTERM sets; the job's end is then sent without
// waiting for the port to be free again), RETRY when the printer or the
// daemon cannot be reached (a daemon whose queue of connections is full, as under a local
// user's connect flood, is waited for up to a minute first, and the job's log then says it is
// busy, not that it is not running), FAILED on a protocol failure, HOLD when a run holds the printer
// and the job is not one of its labels (the job's status then says why it waits; the daemon
// has the scheduler hold it at once, which stops its filters, and release it once the run
// has ended; nothing of the job's input is read, so it costs the printer no time).
class JobFeeder {
public:
    JobFeeder(std::function<void(const std::string& line)> report, const std::atomic<bool>& abort)
        : report_(std::move(report)), abort_(abort) {}

    int Run(const JobFeed& feed, int inputFd, bool rewindable);

    // "marker-levels=..." from the printer's ink counters and cartridges: the percentage left
    // of each counter the two cartridges use; nullopt when the printer has no stored values.
    static std::optional<std::string> MarkerLevels(const std::string& printer);

private:
    std::optional<ipc::SeqPacketSocket> Connect(const std::string& portName, int* exitCode);
    // One request and its reply; nullopt (after a report) when the daemon went away, or
    // with `untilAbort` when the abort flag is set first.
    std::optional<JobReply> Transact(ipc::SeqPacketSocket& socket, const JobRequest& request,
                                     bool untilAbort = false);
    void ShowReasons(std::uint32_t reasons);
    int End(ipc::SeqPacketSocket& socket, const JobFeed& feed, bool aborted);

    std::function<void(const std::string&)> report_;
    const std::atomic<bool>& abort_;
    std::uint32_t shown_ = 0;  // reasons set on the scheduler's side
};

}  // namespace brisquel::monitor
