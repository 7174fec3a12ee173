#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "devicectl/printer/LabelFeed.h"
#include "driver/plugins/common/PortClaimMessage.h"
#include "platform/ipc/SeqPacketSocket.h"

namespace brisquel::devicectl {

// A run's hold on its unit's printer, through the printer daemon's claim socket: while it is
// held, the printer takes only the labels named here (by their spooler jobs); every other
// print waits at the spooler until the hold ends, and maintenance pages are refused. The hold
// ends with Release, with this object, and with the process (the daemon sees the connection
// close). As it takes the printer, and when asked (Holds), a daemon that tells it says whether
// anything not the run's reached the printer since it was last empty, so that the run can clear
// it before its first label.
//
// Taking the printer waits up to kReplyWait for the connection (a daemon whose queue of
// connections is full, as under another user's flood, is waited for) and its reply together:
// the connection takes at most all but a second of it, which is left to the reply. Each other
// question waits up to kReplyWait for the reply that carries its id; a reply that comes
// after its question gave up is known by its id and passed over, never taken as the answer to
// a later one.
//
// Safe to use from several threads (the run's and the one handing off labels).
class PrinterClaim {
public:
    static constexpr std::chrono::milliseconds kReplyWait{5000};

    // What came of taking the printer.
    enum class Outcome {
        Taken,
        NoDaemon,       // no daemon serves the port's claim socket: nothing can be held
        HeldByAnother,  // another connection (another run) holds it
        NotOperator,    // the daemon does not let this user hold it
        NoAnswer,       // the daemon did not answer in time
    };
    struct Taking {
        Outcome outcome = Outcome::NoDaemon;
        std::uint32_t holder = 0;  // HeldByAnother: the uid of the holder
        std::string why;           // unless Taken: what the log says
        // Taken: what the daemon says the printer may hold as the run takes it (kHolds* bits of
        // PortClaimMessage.h; without kHoldsTells it tells nothing).
        std::uint32_t holds = 0;
        bool Taken() const { return outcome == Outcome::Taken; }
    };

    PrinterClaim() = default;
    ~PrinterClaim() { Release(); }
    PrinterClaim(const PrinterClaim&) = delete;
    PrinterClaim& operator=(const PrinterClaim&) = delete;

    // Takes the printer of the port `portName` (Taken at once when it is held already).
    Taking Take(std::string_view portName);
    void Release();
    bool Holding() const;

    // The daemon's word on what the printer may hold, as the hold was taken (Taking::holds;
    // 0 while no hold is held).
    std::uint32_t HoldsAsTaken() const;
    // Asks the daemon what the printer may hold now (kHolds* bits); nullopt when no hold is held
    // or the daemon did not answer.
    std::optional<std::uint32_t> Holds();

    // Names the spooler job of a label handed off. False when no hold is held or the daemon
    // did not answer.
    bool AddLabel(int jobId);
    // What the daemon says of the document of `jobId`: whether it went to the printer and,
    // from a daemon that tells it, how it ended there (LabelFeed); nullopt when that cannot
    // be told (no hold, or no answer).
    std::optional<LabelFeed> Feed(int jobId);
    // The label of `jobId` is not to be printed: should it still start, it waits at the
    // spooler. Gives whether a document of it went to the printer already (nullopt: unknown).
    std::optional<bool> Withdraw(int jobId);

private:
    std::optional<driver::ClaimMessage> AskLocked(driver::ClaimMessage message,
                                                  std::chrono::milliseconds wait = kReplyWait);

    mutable std::mutex mutex_;
    std::optional<ipc::SeqPacketSocket> socket_;
    std::uint32_t lastId_ = driver::kClaimConnectionId;
    std::uint32_t holdsAsTaken_ = 0;
};

}  // namespace brisquel::devicectl
