/*
 * Carries bytes between the status session, the jobs and one printer port. Writes from
 * WriteToPort, WriteRawToPort and CloseRawBeforeData meet in WriteBytes, which opens the
 * connection for a single write when no document holds the claim, and closes it again afterwards.
 * The session is handed hooks that lead back into this object, and its reads pass through
 * WatchReports, which keeps the cover state. The claim bit and the connection's opening and
 * closing change together under claimLock_, except at destruction.
 */
#include "driver/plugins/monitor/MonitorPort.h"

#include <algorithm>
#include <cstdio>

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kStallPause = 3000ms;
constexpr std::chrono::milliseconds kAfterReshow = 250ms;
constexpr std::uint8_t kReportStart = 0xA5;
constexpr std::size_t kReportBytes = 24;

std::string Cut(std::string_view text) {
    return std::string(text.substr(0, MonitorPort::kMaxNameChars));
}

}  // namespace

// Only the bytes a to z change, so "lpt1:" becomes "LPT1:" whatever the locale, and other bytes
// stay as they are. Names that differ only after the first 255 bytes come out equal.
std::string MonitorPort::NormalName(std::string_view portName) {
    std::string upper = Cut(portName);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

MonitorPort::MonitorPort(std::string_view portName, std::unique_ptr<PortConnection> connection,
                         SessionOptions options)
    : name_(NormalName(portName)),
      timeouts_(PortTimeoutsFor(portName)),
      parallel_(IsParallelPort(portName)),
      connection_(std::move(connection)) {
    // The caller's deleteJob must be moved out before the hook is replaced below; MarkJobDeleted
    // calls it later. The session is created last because its hooks capture this object and use
    // the members set up before it.
    onDeleteJob_ = std::move(options.hooks.deleteJob);
    options.parallel = parallel_;
    options.hooks.writeToPort = [this](std::span<const std::uint8_t> bytes) { return WriteToPort(bytes); };
    options.hooks.deleteJob = [this](std::uint32_t jobId) { MarkJobDeleted(jobId); };
    options.hooks.claimForRead = [this] { return ClaimForRead(); };
    options.hooks.releaseReadClaim = [this] { ReleaseReadClaim(); };
    session_ = std::make_unique<BidiSession>(static_cast<PortIo&>(*this), std::move(options));
}

PortResult MonitorPort::Write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds deadline) {
    return connection_->Write(bytes, deadline);
}

PortResult MonitorPort::Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds deadline) {
    const PortResult result = connection_->Read(buffer, deadline);
    if (result.bytes > 0) WatchReports(buffer.first(result.bytes));
    return result;
}

void MonitorPort::WatchReports(std::span<const std::uint8_t> bytes) {
    // A status report: A5, length, flags, F0 73 01, ..., bytes 22-23 the printer's condition
    // (80 03: cover open). Any other report means the cover is shut.
    seen_.insert(seen_.end(), bytes.begin(), bytes.end());
    // Reports may arrive split over several reads. With 10 bytes of a report seen, the loop stops
    // at its A5 and keeps them; the next 14 complete the 24 and it is judged.
    std::size_t i = 0;
    while (i < seen_.size()) {
        if (seen_[i] != kReportStart) {
            ++i;
            continue;
        }
        if (seen_.size() - i < kReportBytes) break;
        if (seen_[i + 4] == 0xF0 && seen_[i + 5] == 0x73 && seen_[i + 6] == 0x01) {
            coverOpen_ = seen_[i + 22] == 0x80 && seen_[i + 23] == 0x03;
            i += kReportBytes;
        } else {
            // An A5 without F0 73 01 at offsets 4 to 6 may be ordinary data, so only one byte is
            // skipped: a real report could begin within the next 23.
            ++i;
        }
    }
    seen_.erase(seen_.begin(), seen_.begin() + static_cast<std::ptrdiff_t>(std::min(i, seen_.size())));
    if (seen_.size() > kReportBytes) seen_.erase(seen_.begin(), seen_.end() - kReportBytes);
}

MonitorPort::~MonitorPort() {
    // The session goes first, since its threads still read and write through the connection.
    session_->Teardown();
    connection_->Close();
}

std::string MonitorPort::PrinterName() const {
    std::lock_guard lock(mutex_);
    return printerName_;
}

void MonitorPort::SetJob(std::string_view printerName, std::uint32_t jobId) {
    {
        std::lock_guard lock(mutex_);
        printerName_ = Cut(printerName);
    }
    // Once the new id is stored, a late deletion report for the previous job no longer matches in
    // MarkJobDeleted.
    jobId_ = jobId;
    jobDeleted_ = false;
}

bool MonitorPort::Claimed() const {
    std::lock_guard lock(claimLock_);
    return (claimBits_ & kClaimDocument) != 0;
}

void MonitorPort::ClearTail() {
    std::lock_guard lock(mutex_);
    tail_ = {};
}

void MonitorPort::KeepTail(const Tail& tail) {
    std::lock_guard lock(mutex_);
    tail_ = tail;
}

Tail MonitorPort::LastTail() const {
    std::lock_guard lock(mutex_);
    return tail_;
}

void MonitorPort::MarkJobDeleted(std::uint32_t jobId) {
    // Id 0 stands for no job, the value before the first SetJob. The flag is set before the
    // callback runs, so the callback already sees JobDeleted() as true.
    if (jobId == 0 || jobId != jobId_) return;
    jobDeleted_ = true;
    if (onDeleteJob_) onDeleteJob_(jobId);
}

ReadClaim MonitorPort::ClaimForRead() {
    std::lock_guard lock(claimLock_);
    // Held means that someone else opened the port and will close it. Only a caller that got Taken
    // may call ReleaseReadClaim, which closes the connection without asking who holds it.
    if (claimBits_ & kClaimDocument) return ReadClaim::Held;
    if (connection_->Open() != PortError::None) return ReadClaim::Failed;
    claimBits_ |= kClaimDocument;
    return ReadClaim::Taken;
}

void MonitorPort::ReleaseReadClaim() {
    std::lock_guard lock(claimLock_);
    connection_->Close();
    claimBits_ &= ~kClaimDocument;
}

PortResult MonitorPort::WriteParallel(std::span<const std::uint8_t> bytes, bool* stalled) {
    PortResult result;
    Clock& clock = session_->clock();
    while (result.bytes < bytes.size()) {
        const auto piece =
            bytes.subspan(result.bytes, std::min(kParallelPieceBytes, bytes.size() - result.bytes));
        const std::uint64_t start = clock.NowMs();
        PortResult written;
        {
            // The lock is taken anew for each piece, so other users of the port get a turn between
            // pieces. The deadline, too, is that of the piece, not of the whole write.
            std::lock_guard lock(session_->PortIoLock());
            written = connection_->Write(piece, timeouts_.WriteDeadline(piece.size()));
        }
        result.bytes += written.bytes;
        const auto took = std::chrono::milliseconds(clock.NowMs() - start);
        if (!written.ok()) {
            result.error = written.error;
            return result;
        }
        if (ParallelPieceStalled(written.bytes, took)) {
            *stalled = true;
            session_->Pause(kStallPause);
            // A stall on the last piece leaves no error, as all bytes were accepted; `stalled`
            // still tells WriteBytes to show the dialog again.
            if (result.bytes < bytes.size()) result.error = PortError::TimedOut;
            return result;
        }
    }
    return result;
}

PortResult MonitorPort::WriteToPort(std::span<const std::uint8_t> bytes) {
    const PortResult result = WriteBytes(bytes);
    // The pointer is read once, so the test and the call use the same record even if SetRecord
    // changes it meanwhile. Bytes accepted before an error are noted too.
    if (PortRecord* record = record_; record != nullptr && result.bytes > 0)
        record->NoteBeside(bytes.first(result.bytes));
    return result;
}

PortResult MonitorPort::WriteRawToPort(std::span<const std::uint8_t> bytes) {
    return WriteBytes(bytes);
}

std::size_t MonitorPort::CloseRawBeforeData() {
    PortRecord* record = record_;
    if (record == nullptr) return 0;
    const std::vector<std::uint8_t> closing = record->CloseRaw();
    if (closing.empty()) return 0;
    // WriteBytes is used rather than WriteToPort, which would note these bytes as written beside
    // the raw writes; they are noted as the outside's instead.
    const PortResult written = WriteBytes(closing);
    record->Note(PortRecord::Whose::Outside);
    std::fprintf(stderr,
                 "qovaslm: %s: raw writes that had left the printer inside a job were closed as a job cut "
                 "short before job %u's data (%zu bytes)\n",
                 name_.c_str(), jobId_.load(), written.bytes);
    return written.bytes;
}

PortResult MonitorPort::WriteBytes(std::span<const std::uint8_t> bytes) {
    // Remembers that this call took the claim. When a document already held it, the connection
    // must stay open after the write for that document.
    bool opened = false;
    {
        std::lock_guard lock(claimLock_);
        if ((claimBits_ & kClaimDocument) == 0) {
            if (connection_->Open() != PortError::None) return {0, PortError::Gone};
            claimBits_ |= kClaimDocument;
            opened = true;
        }
    }

    bool stalled = false;
    PortResult result = parallel_ ? WriteParallel(bytes, &stalled)
                                  : connection_->Write(bytes, timeouts_.WriteDeadline(bytes.size()));

    if ((result.error == PortError::OutOfPaper || stalled) && !session_->DialogOpen()) {
        // The user closed the dialog while the printer still waits: show it again.
        switch (session_->DialogId()) {
            case kPaperOutDialog:
                session_->ShowPaperOutDialog();
                break;
            case kPaperOut2Dialog:
                session_->ShowPaperOut2Dialog();
                break;
            case kCancelDialog:
                session_->ShowCancelDialog();
                break;
            default:
                break;
        }
        session_->Pause(kAfterReshow);
    }

    if (opened) {
        std::lock_guard lock(claimLock_);
        connection_->Close();
        claimBits_ &= ~kClaimDocument;
    }
    return result;
}

}  // namespace brisquel::monitor
