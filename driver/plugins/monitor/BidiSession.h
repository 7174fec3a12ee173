#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/Clock.h"
#include "driver/plugins/common/BidiPacket.h"
#include "driver/plugins/monitor/ClockWait.h"
#include "driver/plugins/monitor/DialogPresenter.h"
#include "driver/plugins/monitor/PacketQueues.h"
#include "driver/plugins/monitor/PortIo.h"
#include "driver/plugins/monitor/PortReader.h"
#include "driver/plugins/monitor/StatusPopupRecord.h"
#include "driver/plugins/monitor/StreamBoundary.h"

namespace brisquel::monitor {

// What a read needs of the port's claim: the port was claimed already, the reader took the
// claim for this read (and gives it back after), or the port could not be had.
enum class ReadClaim { Held, Taken, Failed };

// What the session leaves to the port that owns it. Empty functions: writes go straight to
// the port, jobs are not deleted, reads need no claim.
struct SessionHooks {
    // The port write (claiming the port for the write when nobody holds it).
    std::function<PortResult(std::span<const std::uint8_t>)> writeToPort;
    // Deletes a job whose printer cancelled it.
    std::function<void(std::uint32_t jobId)> deleteJob;
    std::function<ReadClaim()> claimForRead;
    std::function<void()> releaseReadClaim;
};

struct SessionOptions {
    // A parallel port: reads wait first and, like writes, run under the port-I/O lock.
    bool parallel = false;
    Clock* clock = nullptr;  // nullptr: the system clock
    // Real time given to one polling step of a wait (see ClockWait); 0 in production.
    std::chrono::milliseconds realWaitSlice{0};
    DialogPresenter* presenter = nullptr;  // nullptr: dialogs are kept in the record only
    SessionHooks hooks;
};

// The status session of one printer port: the reader that fills the two queues, the job's
// status thread that turns the printer's reports into dialogs, cancels and a final flush,
// and the packet exchange that the port entries and the pipe server use.
//
// Per job: Reset and StartStatusThread at document start; the port sets job data flowing
// while it writes; at document end it may RequestFlush and wait until FlushRequested is
// clear, exchanges the job end, MarkJobEnded, waits until the status thread has left, then
// End. Teardown at port close. Every call is thread-safe; flags are atomics, waits end on
// their condition, their deadline, or Teardown.
class BidiSession {
public:
    static constexpr std::chrono::milliseconds kExchangeTimeout{9999};
    static constexpr std::chrono::milliseconds kStatusThreadStartTimeout{30000};
    static constexpr int kIdlePasses = 10;
    static constexpr std::size_t kFlushBlockBytes = 2048;

    BidiSession(PortIo& port, SessionOptions options);
    ~BidiSession();
    BidiSession(const BidiSession&) = delete;
    BidiSession& operator=(const BidiSession&) = delete;

    // --- the port
    PortIo& port() { return port_; }
    bool Parallel() const { return parallel_; }
    std::mutex& PortIoLock() { return portIoLock_; }
    PortReader& Reader() { return reader_; }
    // Starts the reader thread (inactive) and returns once it runs.
    bool StartReader();
    bool PortGone() const { return portGone_; }

    // The port write: the owner's, or straight to the port.
    PortResult WriteToPort(std::span<const std::uint8_t> bytes);
    // Writes `request`; when it asks for a reply, waits up to 9999 ms for a packet in the data
    // queue that answers it (packets that do not are dropped). False, with `reply` empty, when
    // the request did not go out whole or no answer came; the wait also ends when the port
    // is gone or closes, or when the job is cancelled meanwhile.
    bool Exchange(const driver::BidiPacket& request, driver::BidiPacket* reply);

    // --- the queues
    void PushPacket(std::span<const std::uint8_t> packet);
    std::size_t PopStatus(std::span<std::uint8_t, PacketQueues::kStatusBytes> buffer);
    std::size_t PopData(std::span<std::uint8_t> buffer);
    // Waits until a data packet is queued (woken by its arrival, looking again every `step`
    // of the session's clock) for at most `timeout`, and pops it as PopData does; 0 when none
    // came or the session closes first.
    std::size_t WaitData(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                         std::chrono::milliseconds step);
    const PacketQueues& Queues() const { return queues_; }

    // --- the job
    // At document start: clears the job's flags, closes any dialog, makes the reader active
    // and drains both queues until they stay empty.
    void Reset();
    // Fills the record for the job, clears its cancel and has the status thread (a running
    // one, or a new one) acknowledge the reset. False when no thread acknowledged in time.
    bool StartStatusThread(std::string_view printerName, std::uint32_t jobId,
                           std::uintptr_t printerHandle = 0);
    bool StatusThreadRunning() const { return statusRunning_; }
    // Asks the printer whether it has finished the job: true on its job-done answer.
    bool WaitJobDone();
    // At document end: stops the status thread and, when the reader is active, makes it
    // inactive and ends the printer's session.
    void End();
    // Exchanges the session-end packet, then makes the reader inactive. True when the printer
    // answered.
    bool EndPrinterSession();
    // At port close: ends the session and stops the reader. Waits of other threads end.
    void Teardown();

    // Job data flows from the first write of a job's (or a file print's) data to the end of its
    // document. Set on, it first waits for the requests that hold the data back (below).
    void SetJobDataFlowing(bool on);
    bool JobDataFlowing() const { return jobDataFlowing_; }
    // A request written to the port beside a document (a pipe transaction's packet, a raw
    // write) must never land inside that document's data, which is cut into pieces anywhere
    // in its commands: it goes before the first of the data or not at all. HoldDataBack is
    // false when the data flows already; otherwise the data's start waits until every
    // request let in this way has written and called ReleaseData (or the session closes).
    bool HoldDataBack();
    void ReleaseData();
    // Requests that hold the data back now, and whether a start of the data waits for them.
    std::size_t DataHeldBack() const;
    bool DataStartWaiting() const;
    // The flush writes `bytes` (what completes the command the job stopped in), in pieces of
    // kFlushBlockBytes while no dialog is open; FlushRequested is clear once all went.
    void RequestFlush(std::vector<std::uint8_t> bytes = {});
    bool FlushRequested() const { return flushRequested_; }
    // Where the job's command stream stands (reset with the session); fed by the port's writes.
    StreamBoundary& Boundary() { return boundary_; }
    void SetAbort(bool on);
    bool Aborted() const { return abort_; }
    void MarkJobEnded();
    bool JobEnded() const { return jobEnded_; }

    // The printer's word on the print the job left it holding (a label waits there for its
    // disc): none yet; printed (after the job's end it answered the job status query "done",
    // and no report against the print came before that answer); or not printed (it reported a
    // jam, a cancel, a printing failure, an abort or a stop, or the job was cancelled). Every
    // report the printer sent before its "done" is acted on before the status thread ends, so
    // the word is the same whichever of them the port brought first. Cleared by Reset.
    enum class PrintWord { None, Printed, NotPrinted };
    PrintWord Word() const;
    // Set: while the printer answers that it still holds the job's print, the status thread
    // goes on waiting for the print's outcome (a label is held until its disc is printed,
    // which may take a while); only passes the printer does not answer count as idle. The
    // outcome (a jam report, or "done") is then heard in the job's own session, never lost
    // after it or taken as another job's. Cleared by Reset.
    void HoldUntilPrinted(bool on) { untilPrinted_ = on; }

    // The cancel is bound to the job: marking an old job cancelled does nothing once the next
    // job has started, and JobCancelled asks about one job.
    void MarkJobCancelled(std::uint32_t jobId);
    bool JobCancelled(std::uint32_t jobId) const;
    std::uint32_t JobId() const;
    // Deletes the record's job through the owner.
    void DeleteJob();

    // --- dialogs (each Show first closes the open one)
    StatusPopupRecord Record() const;
    bool DialogOpen() const;
    std::uint32_t DialogId() const;
    void CloseDialog();
    // The dialog whose window is `window` ended on the user's side: the window is gone, the id
    // stays (a later out-of-paper write shows the same dialog again). Another window: nothing.
    void DialogEnded(std::uintptr_t window);
    void ShowPaperOutDialog();
    void ShowPaperOut2Dialog();
    void ShowCancelDialog();
    // Marks the job cancelled, shows the jam dialog and lets it stand 3000 ms.
    void ShowPaperJamDialog();
    // Marks the job cancelled, drops the flush request, shows the failure dialog, 3000 ms.
    void ShowPrintingFailureDialog();

    // --- waiting, for the port's owner and the reader
    ClockWait& Waits() { return waits_; }
    Clock& clock() { return waits_.clock(); }
    // Sleeps unless the session closes meanwhile.
    void Pause(std::chrono::milliseconds duration);
    bool Closing() const { return closing_; }

    // The reader found the port gone: ends the printer's session and, when that fails during
    // a flush with no dialog open, deletes the job and shows the printing failure.
    void OnPortGone();
    void OnPortAlive();
    ReadClaim ClaimForRead();
    void ReleaseReadClaim();

private:
    void StatusThread();
    void FlushStep(int& flushCount);
    // Acts on the first flag set; false when the loop is to be left.
    bool ActOn(std::uint32_t flags, std::span<const std::uint8_t> packet, int& idle);
    void StatusPause(std::chrono::milliseconds duration);
    void CloseDialogLocked();
    template <typename Show>
    void ShowLocked(Show show);
    bool ExchangeCut(std::uint32_t jobId, bool cancelledBefore) const;

    PortIo& port_;
    const bool parallel_;
    SilentDialogPresenter silentPresenter_;
    DialogPresenter& presenter_;
    SessionHooks hooks_;
    ClockWait waits_;
    PacketQueues queues_;
    std::mutex portIoLock_;

    mutable std::mutex recordMutex_;
    StatusPopupRecord record_;

    std::atomic<bool> jobDataFlowing_{false};
    mutable std::mutex dataGateMutex_;  // jobDataFlowing_ turning on, and dataHeldBy_
    std::condition_variable dataGate_;
    std::size_t dataHeldBy_ = 0;
    bool dataStartWaiting_ = false;
    std::atomic<bool> flushRequested_{false};
    std::mutex flushMutex_;
    std::vector<std::uint8_t> flushBytes_;  // what the flush writes, from flushAt_ on
    std::size_t flushAt_ = 0;
    StreamBoundary boundary_;
    std::atomic<bool> abort_{false};
    std::atomic<bool> jobEnded_{false};
    std::atomic<bool> untilPrinted_{false};
    std::atomic<bool> printerHolds_{false};       // its last answer: it still holds the print
    std::atomic<bool> saidDone_{false};           // it answered "done" after the job's end
    std::atomic<bool> reportedUnprinted_{false};  // it reported the print would not be made
    std::atomic<bool> stop_{false};
    std::atomic<bool> resetRequest_{false};
    std::atomic<bool> resetAck_{false};
    std::atomic<bool> portGone_{false};
    std::atomic<bool> closing_{false};
    std::atomic<bool> tornDown_{false};

    std::mutex statusThreadMutex_;  // starts and ends of the status thread
    std::atomic<bool> statusRunning_{false};
    std::thread statusThread_;

    PortReader reader_;  // last: its thread uses everything above
};

}  // namespace brisquel::monitor
