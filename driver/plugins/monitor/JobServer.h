#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "driver/plugins/monitor/JobMessage.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/PortClaim.h"
#include "driver/plugins/monitor/RefusalLog.h"
#include "driver/plugins/monitor/SpoolerJobCheck.h"
#include "driver/plugins/monitor/StartedJobs.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::monitor {

// A port's job socket: serves the backends that feed the port's jobs, one job (one
// connection) at a time, on a thread of its own; another takes the connections as they come
// (all the kernel holds, at each look) and judges their peers meanwhile. A job is StartDocPort, WritePort for
// every data message, EndDocPort; each reply carries the port's printer-state reasons and whether the printer
// deleted the job.
//
// Only peers running as root or as the server's own user are served: the spooler runs our
// backend as root (it is installed so that others may not run it), and the spooler's own
// user, whom every filter runs as, is no backend of ours. The others' connections are closed
// as they are accepted and logged at a bounded rate (RefusalLog), so another user's flood of
// connects costs a backend at most a short wait. A start is taken only for a job the spooler
// runs now on the start's queue, once (SetStartCheck), and never while another start of the
// same job waits or runs; any other start is refused and logged.
// A job let onto the port while no run holds the printer is a print under way
// (PortRecord::Print) until its last byte: a run taking the printer waits for it, and stops it
// at its bound as a job cut short (its backend hears that the job was deleted), before any more
// of its data.
// A malformed message closes its connection; a job that ends aborted, whose backend goes away
// without an end message, or that is still running when the server stops, is ended as a job
// cut short (flushed when its stream did not end with the job-end command), so the port is
// never left claimed and the printer never left inside a command.
class JobServer {
public:
    // The job socket of a port: its pipe socket's path with ".job" appended.
    static std::filesystem::path SocketPath(std::string_view portName);

    JobServer(LanguageMonitor& monitor, std::string portName);
    ~JobServer();
    JobServer(const JobServer&) = delete;
    JobServer& operator=(const JobServer&) = delete;

    // Told of every job this server starts (`running` true) and ends (false), before the
    // job's first write and after its end. Set before Start.
    void SetJobHook(std::function<void(const JobRequest& start, bool running)> hook) {
        jobHook_ = std::move(hook);
    }

    // The port's claim: while it stands, a job that is not one of the claiming run's labels
    // is sent back to the spooler (JobResult::SentBack). Unset: every job is fed. Set before
    // Start.
    void SetClaim(PortClaim* claim) { claim_ = claim; }
    // Told of each job sent back (its start message): before its backend hears it (Keeping),
    // once its backend was told (Told), or instead when the backend could not be told (Gone:
    // it went away, so the job waits nowhere). Set before Start.
    enum class SendBack { Keeping, Told, Gone };
    void SetSendBackHook(std::function<void(const JobRequest& start, SendBack stage)> hook) {
        sendBackHook_ = std::move(hook);
    }

    // Asked of every job start as it comes, before it waits for the port: only an accepted
    // start waits; a refused one gets the failure reply, one the spooler gave no answer about
    // the not-reachable reply (its backend tries again later), each with a line in the log.
    // Unset: every start is accepted. Set before Start.
    void SetStartCheck(std::function<StartCheck(const JobRequest& start)> check) {
        startCheck_ = std::move(check);
    }

    // Binds the socket and starts serving. False, with the reason, when it cannot be bound.
    bool Start(std::string* error = nullptr);
    // Stops serving and removes the socket. A running job is ended; when that takes longer
    // than `grace` (a printer that does not answer, a dialog nobody closes) the port's
    // session is torn down so that its waits end at once.
    void Stop(std::chrono::milliseconds grace = std::chrono::seconds(15));

    const std::string& portName() const { return portName_; }

    // The reasons the port's state gives now (not the deletion bit).
    static std::uint32_t PortReasons(MonitorPort& port);

    // How long a job started on the port may keep it without doing its part.
    struct Bounds {
        // A started job sends its next message within this, or it is ended as a job cut short
        // (its backend, if still there, hears that the job was deleted). It counts from the
        // job's first data on: the filters ahead of the backend may take any time to make it.
        std::chrono::milliseconds dataWait{60000};
        // While a label of the run holding the printer waits for the port, a job that is not
        // one of its labels keeps the port at most this much longer, then is ended the same
        // way: a third of the time a run gives its label, so the label still goes well within.
        std::chrono::milliseconds labelTurn{60000};
    };
    // Set before Start.
    void SetBounds(Bounds bounds) { bounds_ = bounds; }

private:
    // A job sent back whose backend is being told, until it hangs up (or kToldWait).
    struct Telling {
        ipc::SeqPacketSocket client;
        JobRequest start;
        std::chrono::steady_clock::time_point until;
    };
    void Serve();
    // The job on the port (its queue and id), if any.
    using OnPort = std::optional<std::pair<std::string, std::uint32_t>>;
    void TakeStart(ipc::SeqPacketSocket client, StartedJobs& started, const OnPort& onPort);
    void NoteGone(const StartedJob& job);
    void SendBackWaiting(StartedJob job, std::list<Telling>& telling);
    void FinishTelling(std::list<Telling>& telling, std::span<const pollfd> theirs);
    void ServeJob(StartedJob& job);
    bool PeerAllowed(const ipc::PeerCredentials& peer) const;
    // The job's next message; nullopt when the peer went away, sent garbage, the server
    // stops, or the job's bounds are over (dataWait once its data `began`; labelTurn unless
    // it is a `label`).
    // `print`: the job's print under way, which a run taking the printer may stop.
    std::optional<JobRequest> Next(ipc::SeqPacketSocket& client, std::uint32_t jobId, bool label, bool began,
                                   const PortRecord::Print& print);
    JobReply Reply(JobResult result, std::uint32_t accepted, MonitorPort* port) const;
    // Writes what completes the command the job's stream stopped in, at once: a job a run
    // stops is left between commands before the run's claim is answered.
    void CompleteCommand();

    LanguageMonitor& monitor_;
    const std::string portName_;
    std::optional<ipc::SeqPacketListener> listener_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> serving_{false};
    std::thread thread_;
    std::function<void(const JobRequest&, bool)> jobHook_;
    std::function<void(const JobRequest&, SendBack)> sendBackHook_;
    std::function<StartCheck(const JobRequest&)> startCheck_;
    RefusalLog refusals_;
    PortClaim* claim_ = nullptr;
    Bounds bounds_;
    // Since when (the steady clock's count) a label of the claim waits behind the job on the
    // port; 0: none waits.
    std::atomic<std::int64_t> labelWaitingSince_{0};
};

}  // namespace brisquel::monitor
