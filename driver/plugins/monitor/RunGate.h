#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/monitor/PortClaim.h"
#include "driver/plugins/monitor/PrinterAnswers.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::monitor {

// The pipe socket's gate while a run holds the printer (its PortClaim stands): no byte reaches
// the port but the run's. The run's are the requests of the process that took the claim (its
// pid and uid as the kernel gives them, PortClaim::Holder) and, of a label's filter (the
// filters' account: a trusted user but root), the transactions naming that label (1015) once
// the job socket has let it onto the port, carrying the filter's own packets only (an item get
// or the job-start packet). A question about the printer's items (a transaction of an item
// get) from anyone else is answered with the printer's last answer to it (the busy reply when
// the printer never answered it); every other raw write, transaction or read, trusted users'
// included, gets the busy reply, with one log line per user and reason. Requests that ask
// nothing of the port (bare probes), command files (refused by a rule of their own) and the
// requests that are no port requests pass.
//
// The pipe server asks it as a request comes (answered at once, never behind the port), again
// as it is served, and once more as its bytes are written, so that a claim taken meanwhile
// keeps them off the port.
class RunGate {
public:
    using Log = std::function<void(const std::optional<ipc::PeerCredentials>& peer, std::string_view reason,
                                   const std::string& line)>;

    // `claim`: nullptr, nothing is ever gated. `trusted`: the pipe socket's trusted users.
    RunGate(PortClaim* claim, std::vector<uid_t> trusted, PrinterAnswers& answers, Log log)
        : claim_(claim), trusted_(std::move(trusted)), answers_(answers), log_(std::move(log)) {}

    // What `request` of `peer` gets instead of reaching the port: nothing when it passes.
    // `admissionMayCome`: it is judged as it comes, when a label's filter may be ahead of its
    // job's start and of the run's naming it (a job that may still be a label passes then).
    std::optional<driver::PipeReply> Refusal(const driver::PipeRequest& request,
                                             const std::optional<ipc::PeerCredentials>& peer,
                                             bool admissionMayCome) const;
    // Whether the request's bytes are the run's: a claim stands and it is of the run (above).
    bool Runs(const driver::PipeRequest& request, const std::optional<ipc::PeerCredentials>& peer) const;
    PortRecord::Whose Whose(const driver::PipeRequest& request,
                            const std::optional<ipc::PeerCredentials>& peer) const {
        return Runs(request, peer) ? PortRecord::Whose::Run : PortRecord::Whose::Outside;
    }
    // Whether the peer is the filters' account: a trusted user other than root (the spooler's
    // user "lp" in the daemon; the daemon's own user when it does not run as root).
    bool FiltersAccount(const std::optional<ipc::PeerCredentials>& peer) const;
    // Whether a request of the filters' account names a label of the claim (its filter's own).
    bool LabelsOwn(const driver::PipeRequest& request, const std::optional<ipc::PeerCredentials>& peer) const;

    // The packets a job's filter sends the printer through the pipe socket: its pre-print
    // checks' item gets and its job-start packet. No item set: the filter writes none.
    static bool FilterPacket(std::span<const std::uint8_t> bytes);
    // A request that asks nothing of the port: a capability probe (a bare write or file
    // print), a transaction whose reply has no room for a packet or that carries none, a read
    // of nothing.
    static bool AsksNothingOfThePort(const driver::PipeRequest& request);

private:
    bool Passes(const driver::PipeRequest& request, const std::optional<ipc::PeerCredentials>& peer,
                bool admissionMayCome) const;

    PortClaim* const claim_;
    const std::vector<uid_t> trusted_;
    PrinterAnswers& answers_;
    const Log log_;
};

}  // namespace brisquel::monitor
