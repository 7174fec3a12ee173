#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/plugins/monitor/PortRecord.h"

namespace brisquel::monitor {

// A run's hold on a port's printer: from the run's start until it ends (or its owner goes
// away), the printer takes only the run's labels, known by their spooler jobs.
//
// The owner names each label's spooler job as it hands it off. A job that starts on the port
// while the claim stands goes to the printer only when it is a named label; any other is sent
// back to the spooler, which keeps it until the claim ends and is then asked to let it go. The
// job socket waits up to kLabelWait for the owner to name a job that starts before the owner
// had its id, and a job sent back that is named later is let go at once: a label is never
// lost because its name came late, and nothing else reaches the printer meanwhile. The wait
// ends early for a job older than a label already named (the owner names its labels in the
// order the spooler numbers them), so the next label is not held up behind it.
//
// Which jobs went to the printer is kept (the last kFedKept), claim or not, with how each
// one's document ended once it has, and whether it was alone: nothing else reached the port
// between its admission and its end (NoteWrite), and nothing not the run's since the printer
// was last seen empty before its admission (Record), so that the owner can tell a print the
// printer holds by its job, and whether that print got its label whole and alone. A label
// whose filter's requests were answered busy or expired unserved is kept too (NoteUnserved).
//
// The port's record of what reached the printer (PortRecord) is the claim's: every write
// noted here goes to it, and a job let through while no claim stands is a print under way
// from its admission on (Admit's `print`), which a run taking the printer waits for.
//
// The process that took the claim is kept by its kernel-given pid and uid (Holder), so that
// the pipe socket serves the run's own requests while it holds the printer.
//
// Safe to use from several threads.
class PortClaim {
public:
    static constexpr std::chrono::milliseconds kLabelWait{15000};
    static constexpr std::size_t kFedKept = 64;

    enum class Admission { Feed, SendBack };

    // The peer credentials of the connection that took the claim, as the kernel gave them.
    struct Holder {
        pid_t pid = 0;
        uid_t uid = static_cast<uid_t>(-1);
    };

    explicit PortClaim(std::chrono::milliseconds labelWait = kLabelWait) : labelWait_(labelWait) {}

    // False when another owner holds the claim. `holder`: the process that takes it (kept
    // from the first take of a claim); none given: no process is the holder.
    bool Take(std::uint64_t owner, Holder holder);
    bool Take(std::uint64_t owner) { return Take(owner, Holder{}); }
    // Ends `owner`'s claim (nothing when it holds none); gives the jobs sent back meanwhile,
    // which the caller has the spooler let go.
    std::vector<std::uint32_t> End(std::uint64_t owner);
    bool Standing() const;
    std::optional<std::uint64_t> Owner() const;
    // Whether a claim stands and was taken by the process `pid` of user `uid`.
    bool HeldBy(pid_t pid, uid_t uid) const;

    // Job `jobId` is one of the owner's labels. True when it had been sent back (the caller
    // has the spooler let it go). False, and nothing kept, when `owner` holds no claim.
    bool AddLabel(std::uint64_t owner, std::uint32_t jobId);
    // The owner no longer wants `jobId` printed: it is sent back should it still start. Gives
    // whether a document of it went to the printer already.
    bool Withdraw(std::uint64_t owner, std::uint32_t jobId);

    // Whether job `jobId`, starting on the port, may go to the printer. While a claim stands
    // and the job is none of its labels, waits (up to the label wait, or until `stop`) for it
    // to be named or for the claim to end. A job let through is noted as fed.
    // `print`: given, a job let through while no claim stands is a print under way in it (the
    // check and the print's start are one step with a claim's Take, so that the claim waits for
    // it); the caller ends it with the job's last byte.
    // `owner`: the job's owner as the scheduler's backend names it (empty: not known). A job
    // of another user than the claim's holder is none of the run's labels (the run sends its
    // labels as its own user): it is sent back at once, without the wait for a name, so that
    // it never keeps the scheduler's one place of the queue from the run's next label.
    Admission Admit(std::uint32_t jobId, const std::atomic<bool>& stop, PortRecord::Print* print = nullptr,
                    std::string_view owner = {});
    // Admit without waiting, for a job that started on the port at `since` and waits beside
    // others: Feed when it may go to the printer now (noted as fed), SendBack when its wait is
    // over (noted as sent back), nullopt while it is still to wait for its name.
    std::optional<Admission> AdmitNow(std::uint32_t jobId, std::chrono::steady_clock::time_point since,
                                      std::string_view owner = {});
    // Whether a claim stands and `jobId` is one of its labels (nothing is noted).
    bool IsLabel(std::uint32_t jobId) const;
    // Whether a claim stands and `jobId` is one of its labels or may still be named one: not
    // sent back, withdrawn, let through already, nor older than a label named (nothing is
    // noted).
    bool MayBeLabel(std::uint32_t jobId) const;
    // Whether a claim stands, `jobId` is one of its labels, and a document of it was let
    // through and has not ended yet.
    bool LabelOnPort(std::uint32_t jobId) const;
    // Whether a claim stands and a document of `jobId`, none of its labels, went to the printer
    // and has ended there (whole, or ended by the daemon: stopped as the claim was taken, or
    // for its silence): nothing more of that job will ever reach the printer during the run.
    bool EndedNotLabel(std::uint32_t jobId) const;
    // Job `jobId`, sent back by Admit, never reached the spooler's hold (its backend was gone
    // before it heard): it is not among the jobs End gives.
    void Unsend(std::uint32_t jobId);
    // Whether a document of `jobId` went to the printer (among the last kFedKept).
    bool Fed(std::uint32_t jobId) const;
    // The document of `jobId` that was let through (its last) has ended: `whole` when its
    // backend ended it after the whole of its data and nothing was cut. Nothing when `jobId`
    // is not among the jobs fed.
    void NoteEnd(std::uint32_t jobId, bool whole);
    // The printer's word on the print of the document of `jobId` (its last), as its session
    // ended: it printed it; it did not (a jam, a cancel, a printing failure, a stop); or no
    // word came (the session ended while the printer did not answer). Awaited until then; a
    // document cut short is not printed whole, and no word is awaited for it. Nothing when
    // `jobId` is not among the jobs fed.
    enum class PrintOutcome { Awaited, Printed, NotPrinted, Unheard };
    void NotePrint(std::uint32_t jobId, PrintOutcome outcome);
    // Something reached the port: a raw write, a transaction's packet, a command file, a job's
    // document. Every job let through whose document has not ended, but `ofJob` (the job the
    // bytes belong to; 0 for none), is marked disturbed: the printer holds more than its data.
    // The record notes it as `whose`.
    void NoteWrite(std::uint32_t ofJob, PortRecord::Whose whose);
    // A raw write's bytes reached the port: as NoteWrite (of no job), the record parsing them.
    void NoteRawWrite(std::span<const std::uint8_t> bytes, PortRecord::Whose whose);
    // A request of the filter of `jobId` was answered busy or expired unserved: while a claim
    // stands and `jobId` is one of its labels, its fed reply says so (kFedUnserved).
    void NoteUnserved(std::uint32_t jobId);
    // A request of the filter of `jobId` reached the printer: what went unserved before was
    // asked again and served (the filter asks again while it is answered busy), so the fed
    // reply no longer says kFedUnserved unless a later request goes unserved.
    void NoteServed(std::uint32_t jobId);
    // The claim socket's fed reply for `jobId` (driver::kFedToPrinter, the end's bits,
    // the print's bits, driver::kFedDisturbed and driver::kFedUnserved).
    std::uint32_t FedReply(std::uint32_t jobId) const;
    PortRecord& Record() { return record_; }

private:
    bool OwnsLocked(std::uint64_t owner) const { return owner_ && *owner_ == owner; }
    enum class DocEnd { OnItsWay, Whole, CutShort };
    struct FedJob {
        std::uint32_t jobId = 0;
        DocEnd ended = DocEnd::OnItsWay;
        bool disturbed = false;
        PrintOutcome print = PrintOutcome::Awaited;
    };
    void NoteFedLocked(std::uint32_t jobId, PortRecord::Print* print);
    std::deque<FedJob>::const_iterator FindFedLocked(std::uint32_t jobId) const;
    std::optional<Admission> DecideLocked(std::uint32_t jobId, std::chrono::steady_clock::time_point until,
                                          bool stop, PortRecord::Print* print, std::string_view owner);

    const std::chrono::milliseconds labelWait_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::uint64_t> owner_;
    Holder holder_;
    std::string holderName_;  // the holder's user name; empty when it is not known
    std::set<std::uint32_t> labels_;
    std::set<std::uint32_t> withdrawn_;
    std::set<std::uint32_t> sentBack_;
    std::deque<FedJob> fed_;
    std::set<std::uint32_t> unserved_;  // this claim's labels, at most kFedKept
    PortRecord record_;
};

}  // namespace brisquel::monitor
