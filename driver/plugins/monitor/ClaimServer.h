#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/plugins/monitor/PortClaim.h"
#include "driver/plugins/monitor/RefusalLog.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::monitor {

// A port's claim socket (driver::ClaimSocketPath): the device library takes the port's
// PortClaim for a run on one connection and names the run's labels on it
// (driver/plugins/common/PortClaimMessage.h). The claim ends with the release message and also
// when that connection closes, so a job manager that is killed never leaves the printer held.
//
// Every local user may connect (the socket is 0666); the trusted users and those the scheduler
// lets print to the port's queue are served, anyone else's connection is closed with a line in
// the log (RefusalLog). Taking and ending a claim is logged. At most kMaxConnections are open.
class ClaimServer {
public:
    static constexpr std::size_t kMaxConnections = 8;

    struct Options {
        std::vector<uid_t> trusted = {0, ::geteuid()};
        // Whether the scheduler lets a user print to the port's queue; unset: nobody else.
        std::function<bool(uid_t)> mayPrint;
        // Asks the spooler to let a job it was sent back go again (unset: nothing is asked).
        std::function<void(std::uint32_t jobId)> letGo;
    };

    ClaimServer(PortClaim& claim, std::string portName, Options options);
    ~ClaimServer();
    ClaimServer(const ClaimServer&) = delete;
    ClaimServer& operator=(const ClaimServer&) = delete;

    bool Start(std::string* error = nullptr);
    // Stops serving; a standing claim ends (its jobs are let go), the socket is removed.
    void Stop();

private:
    struct Connection;
    void Serve();
    // False when the connection is to be closed.
    bool Handle(std::uint64_t id, Connection& connection);
    void EndClaim(std::uint64_t id, uid_t uid, const char* how);
    bool Allowed(uid_t uid) const;

    PortClaim& claim_;
    const std::string portName_;
    Options options_;
    RefusalLog refusals_;
    std::optional<ipc::SeqPacketListener> listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    struct Connection {
        ipc::SeqPacketSocket socket;
        uid_t uid;
        bool allowed;  // one that is not gets its first message answered with the refusal
    };
    std::map<std::uint64_t, Connection> connections_;  // the serving thread's
    std::uint64_t nextId_ = 1;
};

}  // namespace brisquel::monitor
