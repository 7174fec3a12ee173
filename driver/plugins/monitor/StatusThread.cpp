// The job's status thread, its flush and the question whether the printer has finished.
#include <array>

#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/BidiSession.h"
#include "driver/plugins/monitor/StatusFlags.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kPass = 1000ms;
constexpr std::chrono::milliseconds kFlushPause = 50ms;
constexpr std::chrono::milliseconds kAfterDialog = 250ms;
constexpr std::chrono::milliseconds kJobDoneWindow = 500ms;
constexpr std::chrono::milliseconds kJobDoneStep = 250ms;

bool IsPaperOut(std::uint32_t id) {
    return id == kPaperOutDialog || id == kPaperOut2Dialog;
}

}  // namespace

// Unlike the pass's own pause, this one is not cut short when the job is marked ended, only by
// stop_ or closing_.
void BidiSession::StatusPause(std::chrono::milliseconds duration) {
    waits_.Pause(duration, [this] { return stop_.load() || closing_.load(); });
}

// Each pass does one flush step or one wait, then acts on at most one queued status buffer. The
// loop ends on stop_ or closing_, after kIdlePasses idle passes, when statusRunning_ is cleared,
// or when ActOn returns false; all of these go through the cleanup below the loop.
void BidiSession::StatusThread() {
    int idle = 0;
    int flushCount = 0;
    // The printer answered "done": the thread ends once the reports it sent before that
    // answer (queued already, the reader keeps the port's order) have been acted on.
    bool doneHeard = false;
    while (!stop_ && !closing_ && idle < kIdlePasses && statusRunning_) {
        if (resetRequest_) {
            resetRequest_ = false;
            {
                std::lock_guard lock(recordMutex_);
                record_.dialogId = kNoDialog;
            }
            idle = 0;
            flushCount = 0;
            doneHeard = false;
            // Set after the counts and the dialog id are cleared, so whoever waits for it finds
            // the reset complete.
            resetAck_ = true;
            waits_.Notify();
        }

        if (flushRequested_) {
            FlushStep(flushCount);
        } else {
            // The pass's pause ends early when the job is marked ended during it: the question
            // whether the printer has finished then goes out at once instead of up to a pass
            // later, which kept every maintenance exchange waiting about a second.
            const bool endedBefore = jobEnded_;
            waits_.Pause(kPass, [this, endedBefore] {
                return stop_.load() || closing_.load() || (!endedBefore && jobEnded_.load());
            });
            if (jobEnded_ && !doneHeard) {
                // A false answer costs another full pause before the question is put again.
                // DialogOpen is tested after a true one because a dialog may open during the
                // exchange; that answer is then dropped and asked for again on a later pass.
                if (!WaitJobDone()) {
                    StatusPause(kPass);
                } else if (!DialogOpen()) {
                    saidDone_ = true;
                    doneHeard = true;
                }
            }
        }

        std::array<std::uint8_t, PacketQueues::kStatusBytes> buffer{};
        const std::size_t size = queues_.PopStatus(buffer);
        const auto packet = std::span<const std::uint8_t>(buffer).first(size);
        bool cancelOpen = false;
        {
            std::lock_guard lock(recordMutex_);
            cancelOpen = record_.DialogOpen() && record_.dialogId == kCancelDialog;
        }
        const std::uint32_t flags = size > 0 ? ParseStatusFlags(packet, cancelOpen) : 0;
        if (flags == 0) {
            // A printer that answers that it still holds the print is not idle while its
            // outcome is awaited.
            if (jobEnded_ && !DialogOpen() && !(untilPrinted_ && printerHolds_)) ++idle;
        } else if (!ActOn(flags, packet, idle)) {
            break;
        }
        // One buffer is taken a pass: with three reports queued when doneHeard is set and no more
        // coming, stop_ is set on the pass that takes the third, if no dialog is open then.
        if (doneHeard && queues_.StatusCount() == 0 && !DialogOpen()) stop_ = true;
    }

    jobDataFlowing_ = false;
    abort_ = false;
    // Lowered again so that the next run's loop does not end at its first test. statusRunning_
    // falls after the other flags and CloseDialog, so a waiter that sees it false finds those
    // done.
    stop_ = false;
    CloseDialog();
    statusRunning_ = false;
    waits_.Notify();
}

// Writes at most one block of flushBytes_ a call, starting at flushAt_, and nothing while a dialog
// is open, so the loop can still read status reports between blocks.
void BidiSession::FlushStep(int& flushCount) {
    if (DialogOpen()) {
        StatusPause(kPass);
    } else {
        std::vector<std::uint8_t> piece;
        {
            // The piece is copied so that flushMutex_ is not held during the port write, which may
            // take long.
            std::lock_guard lock(flushMutex_);
            const std::size_t n = std::min(kFlushBlockBytes, flushBytes_.size() - flushAt_);
            piece.assign(flushBytes_.begin() + static_cast<std::ptrdiff_t>(flushAt_),
                         flushBytes_.begin() + static_cast<std::ptrdiff_t>(flushAt_ + n));
        }
        // An empty piece means flushAt_ has reached the end: the flush is over and its waiters are
        // woken.
        if (piece.empty()) {
            flushRequested_ = false;
            waits_.Notify();
        } else {
            ++flushCount;
            const PortResult result = WriteToPort(piece);
            {
                std::lock_guard lock(flushMutex_);
                // Only what the port took is counted: if 40 bytes of a block went out, the next
                // call starts 40 bytes further on, with the rest of that block.
                flushAt_ += result.bytes;
            }
            // What did not reach the printer while it waits for media is written again.
            if (result.error == PortError::OutOfPaper) StatusPause(kAfterDialog);
        }
    }
    StatusPause(kFlushPause);
}

// Acts on one flag only, the first that matches in this order, so the order is the priority: flags
// 0x005 (paper out and ready) show the paper-out dialog and do not reach the ready branch that
// would close it. Returns false only for a finished job with no dialog open, which ends the
// thread.
bool BidiSession::ActOn(std::uint32_t flags, std::span<const std::uint8_t> packet, int& idle) {
    const std::uint32_t jobId = JobId();
    if (flags & BIDI_PAPER_OUT) {
        idle = 0;
        ShowPaperOutDialog();
        StatusPause(kAfterDialog);
    } else if (flags & BIDI_PAPER_JAM) {
        reportedUnprinted_ = true;
        MarkJobCancelled(jobId);
        DeleteJob();
        ShowPaperJamDialog();
        StatusPause(kAfterDialog);
    } else if (flags & BIDI_FAILURE) {
        reportedUnprinted_ = true;
        MarkJobCancelled(jobId);
        DeleteJob();
        ShowPrintingFailureDialog();
        StatusPause(kAfterDialog);
        idle = 0;
    } else if (flags & BIDI_READY) {
        const bool cancelling = packet.size() > kCancellingByte && packet[kCancellingByte] == kCancelling;
        bool replaceByCancel = false;
        {
            // The dialog is looked at afresh, as it may have changed since the flags were parsed.
            // A ready printer that is not cancelling closes any dialog but an open cancel dialog;
            // one that is cancelling turns an open paper-out dialog into the cancel dialog, shown
            // after the lock is released.
            std::lock_guard lock(recordMutex_);
            const bool open = record_.DialogOpen();
            const std::uint32_t id = record_.dialogId;
            if (!cancelling) {
                if (!(open && id == kCancelDialog)) CloseDialogLocked();
            } else if (open && IsPaperOut(id)) {
                replaceByCancel = true;
            } else if (id != kCancelDialog) {
                CloseDialogLocked();
            }
        }
        if (replaceByCancel) ShowCancelDialog();
        waits_.Notify();
        idle = 0;
    } else if (flags & BIDI_CANCEL_JOB) {
        const StatusPopupRecord r = Record();
        reportedUnprinted_ = true;
        // An open cancel dialog means the cancel is already under way, so repeated reports do not
        // delete the job again.
        if (!(r.DialogOpen() && r.dialogId == kCancelDialog)) {
            DeleteJob();
            MarkJobCancelled(jobId);
        }
    } else if (flags & BIDI_JOB_DONE) {
        if (!DialogOpen()) return false;
    } else if (flags & BIDI_JOB_ACTIVE) {
        idle = 0;
    } else if (flags & BIDI_ABORT) {
        reportedUnprinted_ = true;
        // Ends the flush with its remaining bytes unwritten.
        flushRequested_ = false;
        MarkJobCancelled(jobId);
    } else if (flags & BIDI_STOPPED) {
        reportedUnprinted_ = true;
        flushRequested_ = false;
        MarkJobCancelled(jobId);
        SetAbort(true);
        CloseDialog();
        DeleteJob();
    }
    return true;
}

// True only when the printer answers that the job is done. Queued reports and an open dialog come
// first: they return false before printerHolds_ is touched, so it keeps the last round's answer.
bool BidiSession::WaitJobDone() {
    if (queues_.StatusCount() > 0 || DialogOpen()) return false;
    const std::uint64_t first = clock().NowMs();
    printerHolds_ = false;
    for (;;) {
        driver::BidiPacket reply;
        if (!Exchange(driver::JobStatusQueryPacket(), &reply)) return false;
        if (driver::IsJobDoneReply(reply.bytes())) return true;
        if (driver::IsJobActiveReply(reply.bytes())) {
            printerHolds_ = true;
            return false;
        }
        // With instant replies that are neither done nor active, the printer is asked at about 0,
        // 250 and 500 ms, and the third reply ends the round.
        if (clock().NowMs() - first >= static_cast<std::uint64_t>(kJobDoneWindow.count())) return false;
        StatusPause(kJobDoneStep);
    }
}

}  // namespace brisquel::monitor
