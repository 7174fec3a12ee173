#include "driver/plugins/monitor/LanguageMonitor.h"

#include <algorithm>

#include "driver/formatter/Packets.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/PortDevice.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kClaimStep = 1000ms;
constexpr std::chrono::milliseconds kAfterWake = 3500ms;
constexpr std::chrono::milliseconds kDialogPass = 2000ms;
constexpr std::chrono::milliseconds kOutOfPaperPause = 250ms;
constexpr std::chrono::milliseconds kFlushStep = 101ms;
// Bounds of the waits at document end. The status thread leaves by itself once the printer
// reports the job done or after its idle passes; these only keep a printer that never
// answers from holding the port for ever.
constexpr std::chrono::milliseconds kFlushWaitLimit = 600000ms;
constexpr std::chrono::milliseconds kStatusEndLimit = 600000ms;
constexpr std::string_view kCommNotAvailCanceled = "CommNotAvailCanceled";

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

LanguageMonitor::LanguageMonitor(Options options) : options_(std::move(options)) {
    if (!options_.connect) {
        options_.connect = [](std::string_view portName) -> std::unique_ptr<PortConnection> {
            return PortDevice::ForPortName(portName);
        };
    }
}

LanguageMonitor::~LanguageMonitor() {
    CloseAll();
}

std::shared_ptr<MonitorPort> LanguageMonitor::Find(std::string_view portName) const {
    const std::string name = MonitorPort::NormalName(portName);
    std::lock_guard lock(listLock_);
    for (const auto& port : ports_) {
        if (port->Name() == name) return port;
    }
    return nullptr;
}

std::vector<std::string> LanguageMonitor::PortNames() const {
    std::lock_guard lock(listLock_);
    std::vector<std::string> names;
    for (const auto& port : ports_) names.push_back(port->Name());
    return names;
}

bool LanguageMonitor::OpenPortEx(std::string_view portName, std::string_view printerName,
                                 std::string* error) {
    if (Find(portName)) return true;
    auto connection = options_.connect(portName);
    if (!connection) {
        SetError(error, "not a port of the language monitor: \"" + std::string(portName) + "\"");
        return false;
    }
    SessionOptions session;
    session.clock = options_.clock;
    session.realWaitSlice = options_.realWaitSlice;
    session.presenter = options_.presenter;
    if (options_.jobDeleted) {
        session.hooks.deleteJob = [notify = options_.jobDeleted, name = MonitorPort::NormalName(portName)](
                                      std::uint32_t jobId) { notify(name, jobId); };
    }
    auto port = std::make_shared<MonitorPort>(portName, std::move(connection), std::move(session));
    port->SetJob(printerName, 0);
    {
        std::lock_guard lock(listLock_);
        // Another thread may have opened it meanwhile; the first one stays.
        for (const auto& other : ports_) {
            if (other->Name() == port->Name()) return true;
        }
        ports_.insert(ports_.begin(), port);
    }
    if (!port->Session().StartReader()) {
        // Out of threads: the port is not opened, and the daemon goes on serving the others.
        std::lock_guard lock(listLock_);
        std::erase(ports_, port);
        SetError(error, "no thread could be started to read the port");
        return false;
    }
    return true;
}

bool LanguageMonitor::ClosePort(std::string_view portName) {
    std::shared_ptr<MonitorPort> port;
    {
        const std::string name = MonitorPort::NormalName(portName);
        std::lock_guard lock(listLock_);
        const auto it =
            std::find_if(ports_.begin(), ports_.end(), [&](const auto& p) { return p->Name() == name; });
        if (it == ports_.end()) return false;
        port = *it;
        ports_.erase(it);
    }
    port->Session().Teardown();
    port->Connection().Close();
    return true;
}

void LanguageMonitor::CloseAll() {
    for (const std::string& name : PortNames()) ClosePort(name);
}

bool LanguageMonitor::StartDocPort(std::string_view portName, std::string_view printerName,
                                   std::uint32_t jobId, std::string_view documentName, std::string* error,
                                   bool* cancelled) {
    const auto port = Find(portName);
    if (!port) {
        SetError(error, "the port is not open: \"" + std::string(portName) + "\"");
        return false;
    }
    BidiSession& session = port->Session();
    // The start lock is held from the claim to the end of the start, and only then: a
    // transaction during another document's whole print is not held up by this one's wait.
    std::unique_lock starting(port->StartLock(), std::defer_lock);
    // Counted among the port's waiting jobs from its first look that finds the port taken.
    struct Waiting {
        MonitorPort& port;
        bool counted = false;
        void Count() {
            if (!counted) port.AddJobWaiting(1);
            counted = true;
        }
        ~Waiting() {
            if (counted) port.AddJobWaiting(-1);
        }
    } waiting{*port};
    for (;;) {
        starting.lock();
        {
            std::lock_guard lock(port->ClaimLock());
            if ((port->ClaimBitsLocked() & MonitorPort::kClaimDocument) == 0) {
                port->SetClaimBitsLocked(port->ClaimBitsLocked() | MonitorPort::kClaimDocument);
                port->JobStarts().Note(jobId);
                break;
            }
        }
        starting.unlock();
        waiting.Count();
        if (session.Closing()) {
            SetError(error, "the port is closing");
            return false;
        }
        session.Pause(kClaimStep);
    }
    if (OpenJobOnPort(*port, printerName, jobId, documentName, false, error, cancelled)) return true;
    std::lock_guard lock(port->ClaimLock());
    port->SetClaimBitsLocked(port->ClaimBitsLocked() & ~MonitorPort::kClaimDocument);
    return false;
}

bool LanguageMonitor::OpenJobOnPort(MonitorPort& port, std::string_view printerName, std::uint32_t jobId,
                                    std::string_view documentName, bool noStartPackets, std::string* error,
                                    bool* cancelled) {
    if (cancelled != nullptr) *cancelled = false;
    BidiSession& session = port.Session();
    std::string reason;
    PortError opened = port.Connection().Open(&reason);
    if (opened == PortError::Gone && documentName != kTransactionDocument) {
        const driver::PrinterSettings settings{std::string(printerName)};
        for (;;) {
            const std::uint32_t answer = options_.presenter != nullptr
                                             ? options_.presenter->ShowCommNotAvailDlg(printerName)
                                             : kCommNoAnswer;
            if (answer != kCommContinue && answer != kCommCancel) break;
            settings.WriteDword(kCommNotAvailCanceled, answer == kCommCancel ? 1 : 0);
            if (cancelled != nullptr) *cancelled = answer == kCommCancel;
            opened = port.Connection().Open(&reason);
            if (opened == PortError::None || answer == kCommCancel) break;
        }
    }
    if (opened != PortError::None) {
        SetError(error, reason.empty() ? "the printer cannot be reached" : reason);
        return false;
    }
    port.SetJob(printerName, jobId);
    port.SetQuestionsOnly(documentName == kTransactionDocument);

    session.Reset();
    port.ClearTail();
    if (!session.StartStatusThread(printerName, jobId)) {
        // The job still prints; it only goes without status reports.
        SetError(error, "the status thread did not start");
    }
    if (!noStartPackets) {
        session.Exchange(driver::WakePacket(true), nullptr);
        session.Pause(kAfterWake);
        session.Exchange(driver::StatusReportingPacket(true), nullptr);
    }
    return true;
}

bool LanguageMonitor::WritePort(std::string_view portName, std::span<const std::uint8_t> bytes,
                                std::size_t* written) {
    *written = 0;
    const auto port = Find(portName);
    if (!port) return false;
    BidiSession& session = port->Session();
    if (!session.StatusThreadRunning()) {
        port->CloseRawBeforeData();
        const PortResult result =
            port->Connection().Write(bytes, port->Timeouts().WriteDeadline(bytes.size()));
        session.Boundary().Feed(bytes.first(result.bytes));
        *written = result.bytes;
        return result.ok() || result.bytes > 0;
    }

    session.SetJobDataFlowing(true);
    // No raw write comes from here to the document's end: what raw writes left open ends now.
    port->CloseRawBeforeData();
    std::size_t done = 0;
    for (int pass = 0; pass < kWritePasses && done < bytes.size(); ++pass) {
        if (!session.StatusThreadRunning() || session.Aborted()) break;
        if (session.DialogOpen()) {
            session.Pause(kDialogPass);
            continue;
        }
        const auto piece = bytes.subspan(done, std::min(kWritePieceBytes, bytes.size() - done));
        const PortResult result = port->WriteToPort(piece);
        done += result.bytes;
        if (!result.ok()) {
            if (result.error == PortError::OutOfPaper) session.Pause(kOutOfPaperPause);
            break;
        }
    }
    session.Boundary().Feed(bytes.first(done));
    // A queue of this monitor always has its status channel on.
    if (const auto tail = TailOfWrite(bytes.first(done), false)) port->KeepTail(*tail);
    *written = done;
    return true;
}

bool LanguageMonitor::StreamEndedWhole(std::string_view portName) {
    const auto port = Find(portName);
    if (!port) return false;
    BidiSession& session = port->Session();
    return session.Boundary().Began() && !session.Aborted() && !NeedsFlush(port->LastTail(), false) &&
           session.Boundary().Completion().empty();
}

bool LanguageMonitor::EndDocPort(std::string_view portName, const std::function<void()>& written) {
    const auto port = Find(portName);
    if (!port) {
        if (written) written();
        return false;
    }
    bool told = false;
    const auto tell = [&] {
        if (written && !told) written();
        told = true;
    };
    BidiSession& session = port->Session();
    const bool began = session.Boundary().Began();
    if (session.StatusThreadRunning() && session.Reader().Active()) {
        // The flush ends the command the job stopped in, and no more: a byte past it would
        // reach the printer outside any packet. A job cut short after some of its data then
        // gets the print's end, as the formatter ends a document: without it the printer
        // stays inside the cut job and takes the next job's data as more of it.
        std::vector<std::uint8_t> completion = session.Boundary().Completion();
        if (began && NeedsFlush(port->LastTail(), session.Aborted())) {
            for (const auto& packet : {formatter::EndOfOutputPacket(), formatter::JobEndPacket()})
                completion.insert(completion.end(), packet.begin(), packet.end());
            session.RequestFlush(std::move(completion));
            session.Waits().WaitFor(kFlushWaitLimit, kFlushStep, [&] {
                return !session.FlushRequested() || !session.StatusThreadRunning() || session.Closing();
            });
        }
        tell();
        session.Exchange(driver::JobEndPacket(true), nullptr);
        // A document of questions printed nothing, so there is no job whose end to wait for:
        // a printer that holds a job of its own answers "still active" until that job prints,
        // and waiting for it kept every question about 20 s. Its status thread just stops.
        if (!port->QuestionsOnly()) {
            session.MarkJobEnded();
            session.Waits().WaitFor(kStatusEndLimit, kFlushStep,
                                    [&] { return !session.StatusThreadRunning() || session.Closing(); });
        }
    }
    tell();
    const driver::BidiPacket off = driver::StatusReportingPacket(false);
    port->Connection().Write(off.bytes(), port->Timeouts().WriteDeadline(off.bytes().size()));
    session.End();
    {
        std::lock_guard lock(port->ClaimLock());
        port->Connection().Close();
        port->SetClaimBitsLocked(port->ClaimBitsLocked() & ~MonitorPort::kClaimDocument);
    }
    return true;
}

}  // namespace brisquel::monitor
