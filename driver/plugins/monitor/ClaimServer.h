#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/plugins/common/PortClaimMessage.h"
#include "driver/plugins/monitor/PortClaim.h"
#include "driver/plugins/monitor/PrinterOperators.h"
#include "driver/plugins/monitor/RefusalLog.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::monitor {

// A port's claim socket (driver::ClaimSocketPath): the device library takes the port's
// PortClaim for a run on one connection and names the run's labels on it
// (driver/plugins/common/PortClaimMessage.h). The claim ends with the release message and also
// when that connection closes, so a job manager that is killed never leaves the printer held.
//
// Every local user may connect (the socket is 0666), but only those who may own the printer
// (PrinterOperators: root and the operator group's members, never the filters' account) are
// served: anyone else's connection is answered with the refusal and closed as it is accepted,
// so it never takes a place. The claim keeps the pid and uid the kernel gives for the
// connection that took it (PortClaim::Holder): the pipe socket serves that process's requests
// while the run holds the printer. No client can stall the one serving thread: replies are sent without
// waiting, and a connection whose replies are not read (its socket's buffer is full) is
// closed, ending its claim if it held one. At most kMaxConnections are open; an allowed
// user's new connection, when they are all taken, takes the place of the one heard from
// longest ago that does not hold the claim, so idle connections never keep a run from its
// printer. Every line the socket logs (a refusal, a claim taken or ended, a connection
// closed) goes through one RefusalLog: a user who takes and drops claims as fast as he can
// costs the log a few lines.
//
// What the printer may hold is told with the claim's reply and the holds question
// (PortRecord): whether anything not the run's reached the port since the printer was last seen
// empty. The claim waits for the prints under way as it is taken (they were admitted before
// it) for at most kQuietWait, then has those still under way stopped between commands and waits
// for that at most kStopWait, so the reply comes well within the 5 s a run gives it; the reply
// and the log say which it was. The holds question asks the printer afresh (Options::readHolds,
// at most kHoldsReadWait), so that a run that cleared the printer learns it is empty now; the
// claim starts such a question too, without waiting for it, when the printer may hold something.
// A claim that finds the record knowing nothing yet (the daemon has just started and nobody
// wrote to the port since: PortRecord::Unknown), with no print under way, asks the printer
// before it replies and waits for the question to end, its document too, at most
// kHoldsReadWait: its "done" means empty, so a clean run is not told of prints from elsewhere
// that nobody saw. It is asked there because only there no other write can fall into the
// question: the claim stands, so nothing not the run's is admitted, what was under way has
// ended, and the run writes nothing before the reply. A question that does not end in time
// leaves the reply saying the printer may hold something.
class ClaimServer {
public:
    static constexpr std::size_t kMaxConnections = 8;
    static constexpr std::chrono::milliseconds kQuietWait{1000};
    static constexpr std::chrono::milliseconds kStopWait{1000};
    static constexpr std::chrono::milliseconds kHoldsReadWait{2500};

    struct Options {
        // Who may always hold the printer: root and the daemon's own user.
        std::vector<uid_t> owners = {0, ::geteuid()};
        // Who never may, operator or not: the spooler's user, whom the filters run as.
        std::vector<uid_t> never;
        // The group of the site's operators; empty: nobody beyond `owners`.
        std::string operatorGroup = PrinterOperators::kDefaultGroup;
        // Asks the spooler to let a job it was sent back go again (unset: nothing is asked).
        std::function<void(std::uint32_t jobId)> letGo;
        // Asks the printer afresh whether it holds a job, waiting up to the time given for the
        // question to end, its document too (PipeServer::ReadHolds): true when it ended; unset:
        // the record alone answers.
        std::function<bool(std::chrono::milliseconds wait)> readHolds;
        // Closes raw writes that left the printer inside a command or a job, once the prints
        // under way have ended (PipeServer::CloseRawStream): the bytes written, 0 for none.
        std::function<std::size_t()> closeRaw;
    };

    ClaimServer(PortClaim& claim, std::string portName, Options options);
    ~ClaimServer();
    ClaimServer(const ClaimServer&) = delete;
    ClaimServer& operator=(const ClaimServer&) = delete;

    bool Start(std::string* error = nullptr);
    // Stops serving; a standing claim ends (its jobs are let go), the socket is removed.
    void Stop();

private:
    struct Connection {
        ipc::SeqPacketSocket socket;
        uid_t uid;
        pid_t pid;
        std::uint64_t heard;  // when it was last heard from, in messages and accepts
    };
    using Connections = std::map<std::uint64_t, Connection>;
    // What becomes of a connection after one of its messages.
    enum class Kept { Yes, Closed, Deaf };

    void Serve();
    void AcceptWaiting();
    Kept Handle(std::uint64_t id, Connection& connection);
    driver::ClaimMessage Answer(std::uint64_t id, const Connection& connection, driver::ClaimMessage message);
    // The claim was just taken by `connection`: waits for the prints under way, and gives what
    // the printer may hold (the claim's reply value).
    std::uint32_t Settle(const Connection& connection);
    void Close(Connections::iterator it, Kept why);
    // Closes the connection heard from longest ago that holds no claim.
    void MakeRoom();
    void EndClaim(std::uint64_t id, uid_t uid, const std::string& how);
    void Log(uid_t uid, std::string_view reason, const std::string& text);

    PortClaim& claim_;
    const std::string portName_;
    Options options_;
    PrinterOperators operators_;
    RefusalLog log_;
    std::optional<ipc::SeqPacketListener> listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    Connections connections_;  // the serving thread's
    std::uint64_t nextId_ = 1;
    std::uint64_t heard_ = 0;
};

}  // namespace brisquel::monitor
