#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/plugins/monitor/BidiSession.h"
#include "driver/plugins/monitor/JobStartWatch.h"
#include "driver/plugins/monitor/PortConnection.h"
#include "driver/plugins/monitor/PortRecord.h"
#include "driver/plugins/monitor/PortRules.h"

namespace brisquel::monitor {

// One opened printer port of the language monitor: its name (upper-cased), the printer of
// the current or last job, the claim on the port, the job id, the tail of the job's writes,
// and the port's status session, which lives as long as the port.
//
// Claim bit 0 means a document is open on the port (a job's, a pipe transaction's, or one
// port write's); it is tested and changed under the claim lock only.
//
// The session reads and writes through the port itself, which watches the printer's status
// reports go by to know whether its cover is open.
class MonitorPort final : private PortIo {
public:
    static constexpr std::size_t kMaxNameChars = 255;
    static constexpr std::uint32_t kClaimDocument = 0x1;

    // `connection` is the port itself; `options` those of the status session (its hooks are
    // the port's own).
    MonitorPort(std::string_view portName, std::unique_ptr<PortConnection> connection,
                SessionOptions options);
    ~MonitorPort();
    MonitorPort(const MonitorPort&) = delete;
    MonitorPort& operator=(const MonitorPort&) = delete;

    // Port names compare without regard to ASCII case.
    static std::string NormalName(std::string_view portName);

    const std::string& Name() const { return name_; }
    const PortTimeouts& Timeouts() const { return timeouts_; }
    PortConnection& Connection() { return *connection_; }
    BidiSession& Session() { return *session_; }

    std::string PrinterName() const;
    void SetJob(std::string_view printerName, std::uint32_t jobId);
    std::uint32_t JobId() const { return jobId_; }

    // --- claim
    std::mutex& ClaimLock() { return claimLock_; }
    // Held while a job's document is claimed and started on the port (the port opened, the
    // session reset, the start packets exchanged): a transaction that arrives meanwhile waits
    // for it, so that the start neither clears nor takes the transaction's reply.
    std::mutex& StartLock() { return startLock_; }
    // Under ClaimLock.
    std::uint32_t ClaimBitsLocked() const { return claimBits_; }
    void SetClaimBitsLocked(std::uint32_t bits) { claimBits_ = bits; }
    bool Claimed() const;
    // The job that last claimed the port for its start (StartDocPort tells it).
    JobStartWatch& JobStarts() { return jobStarts_; }
    // Jobs waiting in StartDocPort for the port to be free: a file print leaves them their turn.
    int JobsWaiting() const { return jobsWaiting_; }
    void AddJobWaiting(int n) { jobsWaiting_ += n; }

    // --- the tail of the job's writes
    void ClearTail();
    void KeepTail(const Tail& tail);
    Tail LastTail() const;

    // --- the job's deletion, reported to whoever feeds the job
    // The printer (or the user) cancelled the job `jobId`; ignored for another job.
    void MarkJobDeleted(std::uint32_t jobId);
    bool JobDeleted() const { return jobDeleted_; }

    // The printer's last status report said its cover is open.
    bool CoverOpen() const { return coverOpen_; }

    // The open document only carries the pipe server's questions: nothing of it is printed.
    void SetQuestionsOnly(bool on) { questionsOnly_ = on; }
    bool QuestionsOnly() const { return questionsOnly_; }

    // The port write: claims the port for the write when nobody holds it, writes a parallel
    // port in pieces with the stall rule, and shows the last dialog again when the printer is
    // out of paper or stalled. Used by the job's writes, the status session and the pipe server.
    // Every write but a raw one goes to the record (when set) as bytes beside the raw writes.
    PortResult WriteToPort(std::span<const std::uint8_t> bytes);
    // A raw write on someone's behalf: the caller notes it (PortRecord::NoteRaw).
    PortResult WriteRawToPort(std::span<const std::uint8_t> bytes);

    // --- the raw writes before a document's data
    // The record of what reached the printer, kept by the daemon's claim of the port; nullptr
    // (none) before the daemon sets it and once it is about to go.
    void SetRecord(PortRecord* record) { record_ = record; }
    // Called as a document's data is about to flow, so that no raw write comes any more until
    // its end: raw writes of someone else's that left the printer inside a command or a job
    // would have the data read as more of them. They are closed first as a job cut short of
    // their own (PortRecord::CloseRaw), a write of the outside's. The bytes written.
    std::size_t CloseRawBeforeData();

private:
    PortResult Write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds deadline) override;
    PortResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) override;
    void WatchReports(std::span<const std::uint8_t> bytes);
    ReadClaim ClaimForRead();
    void ReleaseReadClaim();
    PortResult WriteParallel(std::span<const std::uint8_t> bytes, bool* stalled);
    PortResult WriteBytes(std::span<const std::uint8_t> bytes);

    const std::string name_;
    const PortTimeouts timeouts_;
    const bool parallel_;
    std::unique_ptr<PortConnection> connection_;

    mutable std::mutex mutex_;  // printer name and tail
    std::string printerName_;
    Tail tail_{};

    mutable std::mutex claimLock_;
    std::mutex startLock_;
    std::uint32_t claimBits_ = 0;
    JobStartWatch jobStarts_;
    std::atomic<int> jobsWaiting_{0};

    std::atomic<std::uint32_t> jobId_{0};
    std::atomic<bool> jobDeleted_{false};
    std::atomic<bool> coverOpen_{false};
    std::atomic<bool> questionsOnly_{false};
    std::atomic<PortRecord*> record_{nullptr};
    std::vector<std::uint8_t> seen_;  // the reader's recent bytes (its thread only)
    std::function<void(std::uint32_t)> onDeleteJob_;

    std::unique_ptr<BidiSession> session_;  // last: its threads use everything above
};

}  // namespace brisquel::monitor
