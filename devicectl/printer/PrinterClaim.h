#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "driver/plugins/common/PortClaimMessage.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::devicectl {

// A run's hold on its unit's printer, through the printer daemon's claim socket: while it is
// held, the printer takes only the labels named here (by their spooler jobs); every other
// print waits at the spooler until the hold ends, and maintenance pages are refused. The hold
// ends with Release, with this object, and with the process (the daemon sees the connection
// close).
//
// Safe to use from several threads (the run's and the one handing off labels).
class PrinterClaim {
public:
    static constexpr std::chrono::milliseconds kReplyWait{5000};

    PrinterClaim() = default;
    ~PrinterClaim() { Release(); }
    PrinterClaim(const PrinterClaim&) = delete;
    PrinterClaim& operator=(const PrinterClaim&) = delete;

    // Takes the printer of the port `portName`. False, with the reason, when the daemon cannot
    // be reached, does not answer, or refuses (the queue does not let this user print, or
    // another run holds it).
    bool Take(std::string_view portName, std::string* why = nullptr);
    void Release();
    bool Holding() const;

    // Names the spooler job of a label handed off. False when no hold is held or the daemon
    // did not answer.
    bool AddLabel(int jobId);
    // Whether a document of `jobId` went to the printer; nullopt when that cannot be told
    // (no hold, or no answer).
    std::optional<bool> Fed(int jobId);
    // The label of `jobId` is not to be printed: should it still start, it waits at the
    // spooler. Gives whether a document of it went to the printer already (nullopt: unknown).
    std::optional<bool> Withdraw(int jobId);

private:
    std::optional<driver::ClaimMessage> AskLocked(driver::ClaimMessage message);

    mutable std::mutex mutex_;
    std::optional<ipc::SeqPacketSocket> socket_;
};

}  // namespace brisquel::devicectl
