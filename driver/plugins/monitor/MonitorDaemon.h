#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "driver/plugins/monitor/ClaimServer.h"
#include "driver/plugins/monitor/JobServer.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/NotifierPresenter.h"
#include "driver/plugins/monitor/NotifierRelay.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "driver/plugins/monitor/PortClaim.h"
#include "driver/plugins/monitor/PrinterOperators.h"
#include "driver/plugins/monitor/QueueAccess.h"
#include "driver/plugins/monitor/SpoolerJobCheck.h"
#include "driver/plugins/monitor/SpoolerLetGo.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "platform/spooler/Spooler.h"

namespace brisquel::monitor {

// The qovaslm daemon's work: it opens a port, with its job and pipe sockets, for every local print
// queue whose device URI has the scheme "qovas" (at start, on Rescan, and when a backend asks
// for a port it does not have), and closes the ports of queues that are gone.
//
// Requests 1001 to 1004 and 1015 on a port's pipe socket are served to the trusted users and to those
// the scheduler lets print to the port's queue. A port's claim socket (ClaimServer), on which a
// run takes the port's printer for itself, is served to root and the members of the operator
// group only (PrinterOperators), never to the spooler's user "lp", whom the filters run as:
// while a claim stands, the job socket sends back every job but the run's labels, and the pipe
// socket lets onto the port only the run's own process and its labels' filters (PipeServer);
// what was sent back is released at the spooler once the claim ends. The jobs sent back are kept on
// record below the state folder (SpoolerLetGo) until they are released, so a daemon started
// again after a kill, or after a stop while the scheduler did not answer, releases them.
//
// Its control socket, <runtime>/qova/.qovaslm (a name no port's socket can have), takes one
// request per connection: the port name (UTF-8) that a backend needs; the reply is one u32,
// 0 when the port is open afterwards, 1 when no queue has that port, 2 when a queue has it but
// the daemon refuses to open it, followed then by the reason (UTF-8, at most
// kMaxRefusalBytes), so that the job's log can say it. Root, the daemon's own user and the
// trusted users are served.
//
// The job sockets take job starts from root (the spooler runs our backend as root) and the
// daemon's own user only, and only for a job the spooler runs now on the start's queue, once
// (SpoolerJobCheck).
//
// The jobs' status dialogs go to the notifiers of the jobs' users through the relay on
// <runtime>/qova/notify (unless the options bring a presenter of their own).
class MonitorDaemon {
public:
    static std::filesystem::path ControlSocketPath();
    static constexpr std::size_t kMaxPortNameBytes = 1024;
    static constexpr std::uint32_t kControlOpen = 0;
    static constexpr std::uint32_t kControlUnknown = 1;
    static constexpr std::uint32_t kControlRefused = 2;
    static constexpr std::size_t kMaxRefusalBytes = 2048;

    // The users trusted by default: root, the daemon's own and the spooler's ("lp").
    static std::vector<uid_t> DefaultTrustedUids();

    // `trusted`: the users served on the pipe sockets whatever the queues' rules say, and
    // (besides root and the daemon's own) on the control socket.
    // `labelWait`: how long a job that starts while a run holds the printer waits to be named
    // one of the run's labels (PortClaim).
    // `spooler`: not null; shared with the threads that ask the scheduler about the queues'
    // users and release the jobs sent back, which a question the scheduler sits on can keep
    // past the daemon.
    // `operatorGroup`: the group whose members may hold a port's printer for a run besides root
    // and the daemon's own user (empty: none); the trusted users are no holders for that.
    MonitorDaemon(std::shared_ptr<spooler::Spooler> spooler, LanguageMonitor::Options options,
                  std::vector<uid_t> trusted = DefaultTrustedUids(),
                  std::chrono::milliseconds labelWait = PortClaim::kLabelWait,
                  std::string operatorGroup = PrinterOperators::kDefaultGroup);
    ~MonitorDaemon();
    MonitorDaemon(const MonitorDaemon&) = delete;
    MonitorDaemon& operator=(const MonitorDaemon&) = delete;

    // How long a job started on a port may keep it without doing its part (JobServer::Bounds).
    // Set before Start.
    void SetJobBounds(JobServer::Bounds bounds) { jobBounds_ = bounds; }

    // Makes the runtime folder and binds the control socket; then opens the queues' ports.
    bool Start(std::string* error = nullptr);
    // Opens the ports of new queues and closes those of removed ones. False when the
    // spooler cannot be asked (the open ports stay).
    bool Rescan(std::string* error = nullptr);
    // Serves the control socket for up to `slice`; the caller's loop looks at its signals between.
    void ServeControl(std::chrono::milliseconds slice);
    // Closes every port (ending running jobs) and removes the sockets.
    void Stop();

    LanguageMonitor& Monitor() { return monitor_; }
    NotifierRelay& Relay() { return relay_; }
    // Runs `use` with the pipe server of an open port (any spelling of its name), under the
    // lock that rescans take, so that the server stays while `use` runs; `use` must not call
    // the daemon back. False when the port is not open.
    bool WithPipe(const std::string& portName, const std::function<void(PipeServer&)>& use);
    std::vector<std::string> OpenPorts() const;

private:
    // Ports of the spooler's local "qovas" queues, by port name, with a printer of each.
    std::optional<std::map<std::string, std::string>> QueuePorts(std::string* error);
    bool OpenPort(const std::string& portName, const std::string& printerName, std::string* error);
    void ClosePort(const std::string& portName);

    const std::shared_ptr<spooler::Spooler> spooler_;
    NotifierRelay relay_;
    NotifierPresenter presenter_{relay_};
    LanguageMonitor monitor_;
    std::vector<uid_t> trusted_;
    const std::chrono::milliseconds labelWait_;
    const std::string operatorGroup_;
    JobServer::Bounds jobBounds_;
    QueueAccess access_{spooler_};
    SpoolerLetGo letGo_{spooler_, SpoolerLetGo::RecordPath()};
    SpoolerJobCheck jobCheck_{spooler_};
    std::mutex mutex_;                                           // the job servers, and rescans
    std::map<std::string, std::unique_ptr<JobServer>> servers_;  // by normal port name
    std::map<std::string, std::unique_ptr<PipeServer>> pipes_;   // by normal port name
    std::map<std::string, std::unique_ptr<PortClaim>> claims_;   // by normal port name
    std::map<std::string, std::unique_ptr<ClaimServer>> claimServers_;
    std::map<std::string, std::string> refused_;  // why a queue's port is not open
    std::optional<ipc::SeqPacketListener> control_;
};

}  // namespace brisquel::monitor
