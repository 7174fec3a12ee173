/*
 * Carries the packet exchanges, job phases and dialogs of one printer port across several threads.
 * Packets enter the queues through PushPacket, and Exchange takes its answers from there, so the
 * reader has to stay active while a reply is awaited. recordMutex_ guards the job and dialog
 * record, dataGateMutex_ the start of job data, and statusThreadMutex_ the starting and joining of
 * the status thread. State that a waiter looks at is changed first and waits_ notified after.
 */
#include "driver/plugins/monitor/BidiSession.h"

#include <system_error>
#include <vector>

#include "driver/plugins/common/StatusPackets.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using driver::BidiPacket;

// How often a waiter looks at its condition when nobody wakes it.
constexpr std::chrono::milliseconds kExchangePoll = 100ms;
constexpr std::chrono::milliseconds kStartPoll = 50ms;
constexpr std::chrono::milliseconds kResetSettle = 250ms;
constexpr std::chrono::milliseconds kDialogStand = 3000ms;

// The port's own write time-out: 1 ms per byte on top of a constant.
std::chrono::milliseconds WriteDeadline(bool parallel, std::size_t bytes) {
    // For 2048 bytes this gives 2053 ms on a parallel port and 12048 ms on any other.
    return std::chrono::milliseconds((parallel ? 5 : 10000) + static_cast<std::int64_t>(bytes));
}

}  // namespace

// port_ and presenter_ are references, so a port or presenter handed in must outlive the session.
// Without one, presenter_ refers to the session's own silentPresenter_, which is declared before
// it.
BidiSession::BidiSession(PortIo& port, SessionOptions options)
    : port_(port),
      parallel_(options.parallel),
      presenter_(options.presenter != nullptr ? *options.presenter : silentPresenter_),
      hooks_(std::move(options.hooks)),
      waits_(options.clock != nullptr ? *options.clock : SystemClock(), options.realWaitSlice),
      reader_(*this) {}

BidiSession::~BidiSession() {
    Teardown();
}

bool BidiSession::StartReader() {
    return reader_.Start();
}

PortResult BidiSession::WriteToPort(std::span<const std::uint8_t> bytes) {
    if (hooks_.writeToPort) return hooks_.writeToPort(bytes);
    if (parallel_) {
        std::lock_guard lock(portIoLock_);
        return port_.Write(bytes, WriteDeadline(true, bytes.size()));
    }
    return port_.Write(bytes, WriteDeadline(false, bytes.size()));
}

bool BidiSession::ExchangeCut(std::uint32_t jobId, bool cancelledBefore) const {
    return closing_ || portGone_ || (!cancelledBefore && JobCancelled(jobId));
}

bool BidiSession::Exchange(const BidiPacket& request, BidiPacket* reply) {
    if (reply != nullptr) *reply = {};
    const auto bytes = request.bytes();
    if (bytes.empty()) return false;
    // A cancel that comes during the wait ends it; a job cancelled before still gets its
    // answers (the job end and the session end after a cancel are answered as usual).
    const std::uint32_t jobId = JobId();
    const bool cancelledBefore = JobCancelled(jobId);
    if (WriteToPort(bytes).bytes != bytes.size()) return false;
    // Without the reply flag, success means only that all bytes went out; the reply stays empty.
    if ((request.flags() & BidiPacket::kFlagReplyWanted) == 0) return true;

    const std::uint64_t start = clock().NowMs();
    const auto limit = static_cast<std::uint64_t>(kExchangeTimeout.count());
    std::vector<std::uint8_t> buffer(PacketQueues::kDataBytes);
    for (;;) {
        // One deadline covers the whole exchange: a packet at 4000 ms that does not answer the
        // request leaves 5999 ms for the next wait, so unrelated packets cannot prolong it.
        const std::uint64_t elapsed = clock().NowMs() - start;
        if (elapsed >= limit) return false;
        const bool ready = waits_.WaitFor(std::chrono::milliseconds(limit - elapsed), kExchangePoll, [&] {
            return queues_.DataCount() > 0 || ExchangeCut(jobId, cancelledBefore);
        });
        if (!ready) return false;
        const std::size_t size = queues_.PopData(buffer);
        if (size == 0) return false;  // cut short with nothing queued
        BidiPacket answer = BidiPacket::Parse(std::span<const std::uint8_t>(buffer).first(size));
        if (answer.Answers(request)) {
            if (reply != nullptr) *reply = std::move(answer);
            return true;
        }
    }
}

void BidiSession::PushPacket(std::span<const std::uint8_t> packet) {
    if (queues_.Push(packet) != PacketQueues::Queue::Dropped) waits_.Notify();
}

std::size_t BidiSession::PopStatus(std::span<std::uint8_t, PacketQueues::kStatusBytes> buffer) {
    return queues_.PopStatus(buffer);
}

std::size_t BidiSession::PopData(std::span<std::uint8_t> buffer) {
    return queues_.PopData(buffer);
}

std::size_t BidiSession::WaitData(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout,
                                  std::chrono::milliseconds step) {
    waits_.WaitFor(timeout, step, [this] { return queues_.DataCount() > 0 || closing_; });
    // Closing wins over a packet already queued, which then stays in the queue.
    return closing_ ? 0 : queues_.PopData(buffer);
}

void BidiSession::Reset() {
    boundary_.Reset();
    jobEnded_ = false;
    untilPrinted_ = false;
    printerHolds_ = false;
    saidDone_ = false;
    reportedUnprinted_ = false;
    jobDataFlowing_ = false;
    abort_ = false;
    portGone_ = false;
    CloseDialog();
    // The reader is active before the draining starts, since late packets must have come in for
    // the loop below to clear them.
    reader_.SetActive(true);
    Pause(kResetSettle);
    // Whatever the printer still had to say about the last job is dropped.
    do {
        // Repeats until a full 250 ms pass leaves both queues empty: with a silent printer the
        // pauses add up to 500 ms, and a packet arriving during the first pass adds another 250
        // ms.
        queues_.Clear();
        Pause(kResetSettle);
    } while (!closing_ && (queues_.StatusCount() > 0 || queues_.DataCount() > 0));
}

// Works as a handshake: the record is filled, the request raised, and the call succeeds once
// resetAck_ is set. statusThreadMutex_ is held throughout, so another start or an End waits for
// this one; Teardown sets closing_ before it needs the mutex, which cuts that wait short.
bool BidiSession::StartStatusThread(std::string_view printerName, std::uint32_t jobId,
                                    std::uintptr_t printerHandle) {
    std::lock_guard start(statusThreadMutex_);
    if (closing_) return false;
    {
        std::lock_guard lock(recordMutex_);
        record_.module = 0;
        record_.printerName = std::string(printerName);
        record_.printerHandle = printerHandle;
        record_.jobId = jobId;
        record_.jobCancelled = false;
    }
    // The old acknowledgement is cleared before the new request is raised; the other way round, a
    // quick answer could be wiped out and the wait would run to its limit.
    resetAck_ = false;
    resetRequest_ = true;
    waits_.Notify();
    const std::uint64_t begin = clock().NowMs();
    const auto limit = static_cast<std::uint64_t>(kStatusThreadStartTimeout.count());
    for (;;) {
        if (!statusRunning_) {
            // No thread, or one that ended before it saw the request: start a fresh one.
            if (statusThread_.joinable()) statusThread_.join();
            stop_ = false;
            // Set before the thread exists, so that the wait below does not take a thread that has
            // yet to run for one that has ended.
            statusRunning_ = true;
            try {
                statusThread_ = std::thread([this] { StatusThread(); });
            } catch (const std::system_error&) {
                // Out of threads: the job goes without status reports, the daemon goes on.
                statusRunning_ = false;
                return false;
            }
        }
        const std::uint64_t elapsed = clock().NowMs() - begin;
        if (elapsed >= limit || closing_) return false;
        waits_.WaitFor(std::chrono::milliseconds(limit - elapsed), kStartPoll,
                       [this] { return resetAck_ || !statusRunning_ || closing_; });
        if (resetAck_) return true;
    }
}

void BidiSession::End() {
    {
        std::lock_guard lock(statusThreadMutex_);
        if (statusRunning_) {
            stop_ = true;
            waits_.Notify();
        }
        // The join comes before the session end, so the status thread is no longer at work when
        // that packet is exchanged. End must not be called on the status thread itself, which
        // would then wait for its own end.
        if (statusThread_.joinable()) statusThread_.join();
    }
    // EndPrinterSession leaves the reader inactive, so a Teardown after a finished job sends no
    // second session-end packet.
    if (reader_.Active()) EndPrinterSession();
}

bool BidiSession::EndPrinterSession() {
    // The reply comes through the reader, so the reader stays active until it is in.
    const bool ended = Exchange(driver::SessionEndPacket(), nullptr);
    reader_.SetActive(false);
    return ended;
}

void BidiSession::Teardown() {
    if (tornDown_.exchange(true)) return;
    // Raised before End, so the session-end exchange still tries to write its packet but does not
    // wait for an answer that is not queued yet.
    closing_ = true;
    waits_.Notify();
    {
        std::lock_guard lock(dataGateMutex_);  // a data start waiting at the gate sees it
    }
    dataGate_.notify_all();
    End();
    reader_.Stop();
}

void BidiSession::SetJobDataFlowing(bool on) {
    if (on && !jobDataFlowing_) {
        // The check and the turn are one step under the gate's lock: a request either holds
        // the data back before it flows, or finds it flowing and stays off the port.
        std::unique_lock lock(dataGateMutex_);
        dataStartWaiting_ = dataHeldBy_ > 0;
        // The wait gives up the lock, so ReleaseData can count down: with two requests let in, the
        // second release opens the gate. A request that comes during the wait is still let in,
        // because jobDataFlowing_ is off, and prolongs it.
        dataGate_.wait(lock, [this] { return dataHeldBy_ == 0 || closing_; });
        dataStartWaiting_ = false;
        jobDataFlowing_ = true;
    } else {
        jobDataFlowing_ = on;
    }
    waits_.Notify();
}

bool BidiSession::HoldDataBack() {
    std::lock_guard lock(dataGateMutex_);
    if (jobDataFlowing_) return false;
    ++dataHeldBy_;
    return true;
}

void BidiSession::ReleaseData() {
    {
        std::lock_guard lock(dataGateMutex_);
        // The floor at 0 keeps a release without a hold from wrapping the unsigned count, which
        // would keep the gate shut.
        if (dataHeldBy_ > 0) --dataHeldBy_;
    }
    dataGate_.notify_all();
}

std::size_t BidiSession::DataHeldBack() const {
    std::lock_guard lock(dataGateMutex_);
    return dataHeldBy_;
}

bool BidiSession::DataStartWaiting() const {
    std::lock_guard lock(dataGateMutex_);
    return dataStartWaiting_;
}

// The bytes are in place before the flag is raised, so whoever sees flushRequested_ set finds them
// there. A second request replaces what is left of the one before and starts again at its first
// byte.
void BidiSession::RequestFlush(std::vector<std::uint8_t> bytes) {
    {
        std::lock_guard lock(flushMutex_);
        flushBytes_ = std::move(bytes);
        flushAt_ = 0;
    }
    flushRequested_ = true;
    waits_.Notify();
}

void BidiSession::SetAbort(bool on) {
    abort_ = on;
    waits_.Notify();
}

void BidiSession::MarkJobEnded() {
    jobEnded_ = true;
    waits_.Notify();
}

void BidiSession::MarkJobCancelled(std::uint32_t jobId) {
    {
        std::lock_guard lock(recordMutex_);
        if (record_.jobId != jobId) return;
        record_.jobCancelled = true;
    }
    waits_.Notify();
}

BidiSession::PrintWord BidiSession::Word() const {
    {
        std::lock_guard lock(recordMutex_);
        if (record_.jobCancelled) return PrintWord::NotPrinted;
    }
    if (reportedUnprinted_) return PrintWord::NotPrinted;
    return saidDone_ ? PrintWord::Printed : PrintWord::None;
}

bool BidiSession::JobCancelled(std::uint32_t jobId) const {
    std::lock_guard lock(recordMutex_);
    return record_.jobCancelled && record_.jobId == jobId;
}

std::uint32_t BidiSession::JobId() const {
    std::lock_guard lock(recordMutex_);
    return record_.jobId;
}

void BidiSession::DeleteJob() {
    // JobId has let go of recordMutex_ by the time the hook runs, so the hook may ask the session
    // about its record.
    if (hooks_.deleteJob) hooks_.deleteJob(JobId());
}

StatusPopupRecord BidiSession::Record() const {
    std::lock_guard lock(recordMutex_);
    return record_;
}

bool BidiSession::DialogOpen() const {
    std::lock_guard lock(recordMutex_);
    return record_.DialogOpen();
}

std::uint32_t BidiSession::DialogId() const {
    std::lock_guard lock(recordMutex_);
    return record_.dialogId;
}

// The caller holds recordMutex_. The presenter is called before the fields are cleared, so it
// still gets the dialog's window, thread and id.
void BidiSession::CloseDialogLocked() {
    // The id stays when the user closed the dialog himself (the window is gone already), so
    // that a later out-of-paper write can show the same dialog again.
    if (!record_.DialogOpen()) return;
    presenter_.CloseDialog(record_);
    record_.dialogWindow = 0;
    record_.dialogThread = 0;
    record_.dialogId = kNoDialog;
}

void BidiSession::CloseDialog() {
    {
        std::lock_guard lock(recordMutex_);
        CloseDialogLocked();
    }
    waits_.Notify();
}

void BidiSession::DialogEnded(std::uintptr_t window) {
    {
        std::lock_guard lock(recordMutex_);
        if (window == 0 || record_.dialogWindow != window) return;
        record_.dialogWindow = 0;
        record_.dialogThread = 0;
    }
    waits_.Notify();
}

// Closing the old dialog and showing the new one are one step under recordMutex_, so nobody reads
// the record between the two. The mutex is not recursive: the presenter must not call back, on
// this thread, into session methods that lock the record, such as CloseDialog or DialogEnded.
template <typename Show>
void BidiSession::ShowLocked(Show show) {
    {
        std::lock_guard lock(recordMutex_);
        CloseDialogLocked();
        show(record_);
    }
    waits_.Notify();
}

void BidiSession::ShowPaperOutDialog() {
    ShowLocked([this](StatusPopupRecord& r) { presenter_.ShowPaperOutDlg(r); });
}

void BidiSession::ShowPaperOut2Dialog() {
    ShowLocked([this](StatusPopupRecord& r) { presenter_.ShowPaperOut2Dlg(r); });
}

void BidiSession::ShowCancelDialog() {
    ShowLocked([this](StatusPopupRecord& r) { presenter_.ShowCancelPrintDlg(r); });
}

void BidiSession::ShowPaperJamDialog() {
    ShowLocked([this](StatusPopupRecord& r) {
        r.jobCancelled = true;
        presenter_.ShowPaperJamDlg(r);
    });
    // The 3000 ms pass outside recordMutex_, so other threads can read the record or close the
    // dialog meanwhile.
    Pause(kDialogStand);
}

void BidiSession::ShowPrintingFailureDialog() {
    // Cleared ahead of the dialog, so that whoever waits for the flush to finish is not held up
    // for the 3000 ms.
    flushRequested_ = false;
    ShowLocked([this](StatusPopupRecord& r) {
        r.jobCancelled = true;
        presenter_.ShowPrintingFailureDlg(r);
    });
    Pause(kDialogStand);
}

void BidiSession::Pause(std::chrono::milliseconds duration) {
    waits_.Pause(duration, [this] { return closing_.load(); });
}

void BidiSession::OnPortGone() {
    portGone_ = true;
    waits_.Notify();
    // portGone_ is set already, so this does not wait out the 9999 ms: once the data queue holds
    // nothing more, the exchange fails at once.
    const bool ended = Exchange(driver::SessionEndPacket(), nullptr);
    if (!ended && !DialogOpen() && reader_.Active() && flushRequested_) {
        DeleteJob();
        ShowPrintingFailureDialog();
    }
}

void BidiSession::OnPortAlive() {
    portGone_ = false;
}

ReadClaim BidiSession::ClaimForRead() {
    return hooks_.claimForRead ? hooks_.claimForRead() : ReadClaim::Held;
}

void BidiSession::ReleaseReadClaim() {
    if (hooks_.releaseReadClaim) hooks_.releaseReadClaim();
}

}  // namespace brisquel::monitor
