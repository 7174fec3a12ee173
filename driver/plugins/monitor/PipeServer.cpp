#include "driver/plugins/monitor/PipeServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <system_error>
#include <thread>

#include "driver/plugins/common/DriverFiles.h"
#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/NotifierRelay.h"
#include "driver/plugins/monitor/PortRules.h"
#include "driver/plugins/monitor/WaitingConnections.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using driver::PipeReply;

constexpr std::chrono::milliseconds kAfterFailedWrite = 250ms;
constexpr std::chrono::milliseconds kDialogStep = 250ms;
constexpr std::chrono::milliseconds kAfterPiece = 50ms;
constexpr std::chrono::milliseconds kBeforeReplyPolls = 250ms;
constexpr std::chrono::milliseconds kReplyPollStep = 250ms;
constexpr std::chrono::milliseconds kReaderSettle = 50ms;
constexpr std::chrono::milliseconds kClaimSettle = 2000ms;
constexpr std::chrono::milliseconds kClaimSettleStep = 50ms;

// The reasons a port request is refused, one log line per user and reason in an interval.
constexpr std::string_view kNotAllowed = "the queue does not let it print";
constexpr std::string_view kNoRules = "the scheduler gave no answer about the queue";
constexpr std::string_view kShareTaken = "its share of the port's queue is taken";
constexpr std::string_view kQueueFull = "the port's queue has no place left";
constexpr std::string_view kExpired = "it waited for the port past its deadline";
constexpr std::string_view kNoDriverPacket = "the transaction is none of the driver's packets";
constexpr std::string_view kRunHoldsPrinter = "a disc job is running on the printer";
constexpr std::string_view kStartWaitsTaken = "too many of its transactions wait for their job's start";
constexpr std::string_view kHoldsJob = "the printer holds a job";
constexpr std::string_view kFileTooLarge = "the file is larger than a maintenance print";
constexpr std::string_view kNotReadable = "no file open for reading came with it";
constexpr std::string_view kJobWaits = "a spooler job waits for the port";
constexpr std::string_view kTurnTaken = "its last print kept others from the port, whose turn it is";

std::string UidText(const std::optional<ipc::PeerCredentials>& peer) {
    return "uid " + (peer ? std::to_string(peer->uid) : std::string("-1"));
}

uid_t UidOf(const std::optional<ipc::PeerCredentials>& peer) {
    return peer ? peer->uid : static_cast<uid_t>(-1);
}

void AnswerFailed(ipc::SeqPacketSocket& client, std::uint32_t result = driver::kPipeFailed) {
    client.Send(driver::EncodePipeReply(PipeReply{result, 0, {}}));
}

PipeReply Answer(std::uint32_t result, std::uint32_t value = 0) {
    return PipeReply{result, value, {}};
}

// Whether the descriptor lets its holder read: one opened only for writing, or only to name
// its file (O_PATH), gives its client no right to the file's bytes, so nothing about the file
// is looked at for him.
bool OpenForReading(const ipc::UniqueFd& file) {
    if (!file.valid()) return false;
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || (flags & O_PATH) != 0) return false;
    return (flags & O_ACCMODE) == O_RDONLY || (flags & O_ACCMODE) == O_RDWR;
}

// A file to print is a regular file opened for reading: anything else (a pipe, a socket, a
// device) could keep the print thread waiting for ever.
bool ReadableFile(const ipc::UniqueFd& file) {
    if (!OpenForReading(file)) return false;
    struct stat info {};
    return ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode);
}

// The size of an open regular file (a sparse one's too: what reading it gives); nothing for
// anything else.
std::optional<std::uint64_t> RegularFileSize(const ipc::UniqueFd& file) {
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool TakeClaim(MonitorPort& port) {
    std::lock_guard lock(port.ClaimLock());
    if (port.ClaimBitsLocked() & MonitorPort::kClaimDocument) return false;
    port.SetClaimBitsLocked(port.ClaimBitsLocked() | MonitorPort::kClaimDocument);
    return true;
}

// The claim for a file print. Outside a document the claim is held only for a moment (the
// reader's last read after a document's end, a single write): that is waited out, within
// kClaimSettle, so the print does not answer busy one moment and print the next. A document
// that holds the port (a status thread runs for it) makes the print busy at once.
bool TakeClaimForPrint(MonitorPort& port) {
    for (int step = 0; step * kClaimSettleStep.count() < kClaimSettle.count(); ++step) {
        if (TakeClaim(port)) return true;
        if (port.Session().StatusThreadRunning() || port.Session().Closing()) return false;
        port.Session().Pause(kClaimSettleStep);
    }
    return TakeClaim(port);
}

void ReleaseClaim(MonitorPort& port) {
    std::lock_guard lock(port.ClaimLock());
    port.SetClaimBitsLocked(port.ClaimBitsLocked() & ~MonitorPort::kClaimDocument);
}

// A request's bytes on their way to the port beside a document: the document's data waits
// until they are written (BidiSession::HoldDataBack); not held when the data flows already.
class DataHold {
public:
    explicit DataHold(BidiSession& session) : session_(session), held_(session.HoldDataBack()) {}
    ~DataHold() { Release(); }
    DataHold(const DataHold&) = delete;
    DataHold& operator=(const DataHold&) = delete;

    bool Held() const { return held_; }
    void Release() {
        if (held_) session_.ReleaseData();
        held_ = false;
    }

private:
    BidiSession& session_;
    bool held_;
};

}  // namespace

PipeServer::PipeServer(LanguageMonitor& monitor, std::string portName, Options options)
    : monitor_(monitor),
      portName_(std::move(portName)),
      options_(std::move(options)),
      refusals_("qovaslm: " + portName_),
      gate_(options_.claim, options_.trusted, answers_,
            [this](const std::optional<ipc::PeerCredentials>& peer, std::string_view reason,
                   const std::string& line) { LogRefusal(peer, reason, line); }),
      heldJobs_(monitor_, portName_, options_.claim != nullptr ? &options_.claim->Record() : nullptr),
      portRequests_(PortQueue::Limits{kPortSharePerUser, kMaxPortRequests, kTrustedPortRoom,
                                      options_.portRequestDeadline}),
      startWaits_(StartWaits::Limits{kStartWaitsPerJob, kStartWaitsPerUser, options_.jobStartWait},
                  StartWaits::Hooks{
                      .spoolerHolds = options_.jobWaiting,
                      .startedOrNever =
                          [this](std::uint32_t jobId) {
                              const auto port = monitor_.Find(portName_);
                              return !port || port->JobStarts().StartedOrNever(jobId);
                          },
                      .release = [this](PortRequest request,
                                        std::uint32_t jobId) { ReleaseWaited(std::move(request), jobId); },
                      .refuse =
                          [this](PortRequest request, std::uint32_t jobId, std::string_view reason) {
                              static_cast<void>(jobId);
                              RefuseBusy(std::move(request), reason);
                          },
                  }),
      printBounds_(
          options_.printFileBounds.value_or(PrintFileBounds::For(portName_, driver::DriverDataFolder()))) {}

PipeServer::~PipeServer() {
    Stop();
}

bool PipeServer::Trusted(const std::optional<ipc::PeerCredentials>& peer, std::span<const uid_t> trusted) {
    return peer && std::find(trusted.begin(), trusted.end(), peer->uid) != trusted.end();
}

std::uint32_t PipeServer::PortRefusal(const std::optional<ipc::PeerCredentials>& peer, std::uint32_t code) {
    if (Trusted(peer, options_.trusted)) return 0;
    const QueueAnswer answer =
        peer && options_.mayPrint ? options_.mayPrint(peer->uid) : QueueAnswer::Refused;
    if (answer == QueueAnswer::Allowed) return 0;
    // A scheduler that does not answer is no rule of the queue: the asker hears the busy reply
    // (ask again later), and the log says why.
    const std::string_view reason = answer == QueueAnswer::NoAnswer ? kNoRules : kNotAllowed;
    LogRefusal(
        peer, reason,
        "refused request " + std::to_string(code) + " of " + UidText(peer) + ": " + std::string(reason));
    return answer == QueueAnswer::NoAnswer ? driver::kPipeBusy : driver::kPipeFailed;
}

PipeServer::Reply PipeServer::Screen(const driver::PipeRequest& request,
                                     const std::optional<ipc::PeerCredentials>& peer, bool admissionMayCome) {
    if (const std::uint32_t refusal = PortRefusal(peer, request.code); refusal != 0) return Answer(refusal);
    Reply gated = gate_.Refusal(request, peer, admissionMayCome);
    if (gated && gated->result == driver::kPipeBusy) NoteUnserved(request, peer);
    return gated;
}

void PipeServer::NoteOnPort(std::uint32_t ofJob, PortRecord::Whose whose) {
    if (options_.claim != nullptr) options_.claim->NoteWrite(ofJob, whose);
}

PortRecord::Print PipeServer::BeginPrint() {
    return options_.claim != nullptr ? options_.claim->Record().Begin() : PortRecord::Print();
}

void PipeServer::NoteUnserved(const driver::PipeRequest& request,
                              const std::optional<ipc::PeerCredentials>& peer) {
    if (options_.claim != nullptr && request.code == driver::kPipeJobTransaction && gate_.FiltersAccount(peer))
        options_.claim->NoteUnserved(request.jobId);
}

void PipeServer::RefuseBusy(PortRequest request, std::string_view reason) {
    if (const auto parsed = driver::ParsePipeRequest(request.bytes)) {
        LogRefusal(request.peer, reason,
                   "refused request " + std::to_string(parsed->code) + " of " + UidText(request.peer) +
                       " naming job " + std::to_string(parsed->jobId) + ": " + std::string(reason));
        NoteUnserved(*parsed, request.peer);
    }
    AnswerFailed(request.client, driver::kPipeBusy);
}

void PipeServer::LogRefusal(const std::optional<ipc::PeerCredentials>& peer, std::string_view reason,
                            const std::string& line) {
    refusals_.Note(peer ? peer->uid : static_cast<uid_t>(-1), reason, "qovaslm: " + portName_ + ": " + line);
}

bool PipeServer::Start(std::string* error) {
    const auto path = driver::PipeClient::SocketPath(portName_);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::permissions(path.parent_path(), std::filesystem::perms(0755), ec);
    // Every local user may connect; what a request may do is decided by its peer's credentials.
    auto listener = ipc::SeqPacketListener::Listen(path, 0666, error);
    if (!listener) return false;
    listener_.emplace(std::move(*listener));
    stop_ = false;
    portThread_ = std::thread([this] { PortThread(); });
    startWaits_.Start();
    serveThread_ = std::thread([this] { ServeThread(); });
    return true;
}

void PipeServer::Stop() {
    stop_ = true;
    if (const auto port = monitor_.Find(portName_)) port->JobStarts().Wake();
    if (serveThread_.joinable()) serveThread_.join();
    startWaits_.Stop();  // what still waits for its job's start hears the busy reply
    heldJobs_.Stop();
    std::vector<PortRequest> left;
    {
        std::lock_guard lock(portMutex_);
        left = portRequests_.TakeAll();
        portPending_ -= left.size();
    }
    // A request still waiting is not served any more: its client hears the failure.
    for (PortRequest& request : left) AnswerFailed(request.client);
    portWake_.notify_all();
    if (portThread_.joinable()) portThread_.join();
    if (options_.relay != nullptr) options_.relay->WakeQuestions();
    {
        std::lock_guard lock(printMutex_);
        if (printThread_.joinable()) {
            // The file print ends its document; a printer that does not answer its end (or a
            // dialog nobody closes) must not hold the daemon: then the session is torn down.
            const auto until = std::chrono::steady_clock::now() + kStopGrace;
            while (printRunning_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(10ms);
            if (printRunning_) {
                if (const auto port = monitor_.Find(portName_)) port->Session().Teardown();
            }
            printThread_.join();
        }
    }
    listener_.reset();
    refusals_.Flush();
}

void PipeServer::ServeThread() {
    WaitingConnections waiting(kMaxWaiting, kMaxWaitingPerUser, kReceiveTimeout);
    while (!stop_) {
        std::vector<pollfd> fds{{listener_->fd(), POLLIN, 0}};
        waiting.AppendPollFds(fds);
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(kAcceptSlice.count()));
        // The requests that have come, in the order their connections came.
        for (auto& client : waiting.TakeReady(std::span(fds).subspan(1))) {
            if (stop_) break;
            Serve(std::move(client));
        }
        if (n > 0 && (fds[0].revents & POLLIN) != 0 && !stop_) waiting.AcceptFrom(*listener_, portName_);
        SweepPortRequests();
    }
}

void PipeServer::SweepPortRequests() {
    std::vector<PortRequest> expired;
    std::size_t abandoned = 0;
    {
        std::lock_guard lock(portMutex_);
        if (portRequests_.empty()) return;
        expired = portRequests_.TakeExpired();
        abandoned = portRequests_.TakeAbandoned().size();
        portPending_ -= expired.size() + abandoned;
    }
    for (PortRequest& request : expired) {
        LogRefusal(request.peer, kExpired,
                   "did not serve a request of " + UidText(request.peer) + ": " + std::string(kExpired));
        if (const auto parsed = driver::ParsePipeRequest(request.bytes)) NoteUnserved(*parsed, request.peer);
        AnswerFailed(request.client);
    }
}

void PipeServer::PortThread() {
    for (;;) {
        std::optional<PortRequest> request;
        {
            std::unique_lock lock(portMutex_);
            portWake_.wait(lock, [this] { return stop_ || !portRequests_.empty(); });
            if (stop_) return;
            request = portRequests_.Pop();
        }
        if (!request) continue;
        // A client that has gone hears no answer: what it asked never reaches the printer.
        if (PortQueue::ClientGone(request->client)) {
            --portPending_;
            continue;
        }
        ++portServed_;
        std::optional<ipc::SeqPacketSocket> client(std::move(request->client));
        // What had to wait for its job's start has waited (StartWaits): no wait here holds up
        // the port's other requests.
        const auto parsed = driver::ParsePipeRequest(request->bytes);
        const auto reply = parsed ? DispatchRequest(*parsed, std::move(request->file), request->peer, &client, false)
                                  : std::nullopt;
        if (reply && client) client->Send(driver::EncodePipeReply(*reply));
        --portPending_;
    }
}

bool PipeServer::UsesPort(std::span<const std::uint8_t> bytes) {
    const auto request = driver::ParsePipeRequest(bytes);
    if (!request) return false;
    switch (request->code) {
        case driver::kPipeWriteNow:
        case driver::kPipePrintFile:
        case driver::kPipeTransaction:
        case driver::kPipeJobTransaction:
        case driver::kPipeRead:
            return true;
        default:
            return false;
    }
}

void PipeServer::Serve(ipc::SeqPacketSocket socket) {
    std::optional<ipc::SeqPacketSocket> client(std::move(socket));
    const auto peer = client->Peer();
    ipc::UniqueFd file;
    bool truncated = false;
    auto bytes = client->Receive(driver::kMaxPipeMessageBytes, 0ms, &file, &truncated);
    // Nothing read, or more than one request can be: no answer.
    if (!bytes || bytes->empty() || truncated) return;
    if (UsesPort(*bytes)) {
        QueuePortRequest({std::move(*client), std::move(*bytes), std::move(file), peer});
        return;
    }
    const auto reply = Dispatch(*bytes, std::move(file), peer, &client);
    if (reply && client) client->Send(driver::EncodePipeReply(*reply));
}

void PipeServer::QueuePortRequest(PortRequest request) {
    const auto parsed = driver::ParsePipeRequest(request.bytes);
    if (!parsed) return;
    // The asker is judged before his request takes a place, so a user the queue refuses
    // holds none of them, and a request a run's hold on the printer refuses is answered at
    // once, never behind the port.
    if (const Reply screened = Screen(*parsed, request.peer, true)) {
        request.client.Send(driver::EncodePipeReply(*screened));
        return;
    }
    const bool trusted = Trusted(request.peer, options_.trusted);
    const uid_t user = request.peer ? request.peer->uid : static_cast<uid_t>(-1);
    // A label's filter's request goes before everything else a run holding the printer meets.
    const bool first = gate_.LabelsOwn(*parsed, request.peer);
    if (WaitsForStart(*parsed, request.peer)) {
        // It waits for its job's start beside the others, off the port's thread; a few at a time.
        const StartWaits::Parked parked = startWaits_.Park(request, parsed->jobId, user, first);
        if (parked == StartWaits::Parked::Yes) {
            ++jobStartWaits_;
            std::fprintf(stderr,
                         "qovaslm: %s: a transaction of job %u came before the job's start, and waits for it\n",
                         portName_.c_str(), parsed->jobId);
            return;
        }
        RefuseBusy(std::move(request), kStartWaitsTaken);
        return;
    }
    std::unique_lock lock(portMutex_);
    const PortQueue::Admission admission = portRequests_.Admits(user, trusted, first);
    if (admission == PortQueue::Admission::Queued) {
        portRequests_.Push(std::move(request), user, trusted, PortQueue::Clock::now(), first);
        ++portPending_;
        portWake_.notify_one();
        return;
    }
    lock.unlock();
    const std::string_view reason = admission == PortQueue::Admission::ShareTaken ? kShareTaken : kQueueFull;
    LogRefusal(request.peer, reason,
               "refused request " + std::to_string(parsed->code) + " of " + UidText(request.peer) + ": " +
                   std::string(reason));
    NoteUnserved(*parsed, request.peer);
    AnswerFailed(request.client);
}

bool PipeServer::WaitsForStart(const driver::PipeRequest& request,
                               const std::optional<ipc::PeerCredentials>& peer) {
    // Only the system's own users (the filter) make a transaction wait for a job: anyone else
    // naming some job would only hold the port's other requests.
    if (request.code != driver::kPipeJobTransaction || request.jobId == 0 || request.jobId == jobStartMissed_ ||
        !Trusted(peer, options_.trusted) || request.size <= 8 || !driver::IsDriverTransaction(request.data))
        return false;
    const auto port = monitor_.Find(portName_);
    return port && !port->JobStarts().Started(request.jobId);
}

void PipeServer::ReleaseWaited(PortRequest request, std::uint32_t jobId) {
    if (const auto port = monitor_.Find(portName_); port && !port->JobStarts().Started(jobId) && !stop_) {
        std::fprintf(stderr, "qovaslm: %s: job %u did not start on the port; its transactions go alone\n",
                     portName_.c_str(), jobId);
        jobStartMissed_ = jobId;
    }
    const auto parsed = driver::ParsePipeRequest(request.bytes);
    const bool trusted = Trusted(request.peer, options_.trusted);
    const uid_t user = request.peer ? request.peer->uid : static_cast<uid_t>(-1);
    const bool first = parsed && gate_.LabelsOwn(*parsed, request.peer);
    std::unique_lock lock(portMutex_);
    if (!stop_ && portRequests_.Admits(user, trusted, first) == PortQueue::Admission::Queued) {
        portRequests_.Push(std::move(request), user, trusted, PortQueue::Clock::now(), first);
        ++portPending_;
        portWake_.notify_one();
        return;
    }
    lock.unlock();
    LogRefusal(request.peer, kQueueFull,
               "refused a request of " + UidText(request.peer) + ": " + std::string(kQueueFull));
    if (parsed) NoteUnserved(*parsed, request.peer);
    AnswerFailed(request.client);
}

std::optional<PipeReply> PipeServer::Dispatch(std::span<const std::uint8_t> bytes, ipc::UniqueFd file,
                                              const std::optional<ipc::PeerCredentials>& peer,
                                              std::optional<ipc::SeqPacketSocket>* client) {
    // Only what parses is acted on: a request short of its fixed part, or with a name that
    // does not end, never reaches the port.
    const auto request = driver::ParsePipeRequest(bytes);
    if (!request) return std::nullopt;
    return DispatchRequest(*request, std::move(file), peer, client, true);
}

PipeServer::Reply PipeServer::DispatchRequest(const driver::PipeRequest& requested, ipc::UniqueFd file,
                                              const std::optional<ipc::PeerCredentials>& peer,
                                              std::optional<ipc::SeqPacketSocket>* client, bool mayWait) {
    const driver::PipeRequest* const request = &requested;
    switch (request->code) {
        case driver::kPipeWriteNow:
        case driver::kPipePrintFile:
        case driver::kPipeTransaction:
        case driver::kPipeJobTransaction:
        case driver::kPipeRead:
        case driver::kPipePrintCheck:
            // A filter's transaction that came before its job's start waits for the start
            // first: what it may do depends on whether that job is on the port.
            if (mayWait && request->code == driver::kPipeJobTransaction) {
                if (const auto port = monitor_.Find(portName_))
                    if (Reply refused = AwaitJobStart(*port, *request, peer)) return refused;
            }
            if (Reply screened = Screen(*request, peer, false)) return screened;
            break;
        default:
            break;
    }
    switch (request->code) {
        case driver::kPipeWriteNow:
            return WriteNow(*request, peer);
        case driver::kPipePrintFile:
            // A run owns the printer: a maintenance page now would be printed on one of its
            // discs, or hold up its labels.
            if (!request->bare && options_.claim != nullptr && options_.claim->Standing()) {
                LogRefusal(peer, kRunHoldsPrinter,
                           "refused a file print of " + UidText(peer) + ": " + std::string(kRunHoldsPrinter));
                return Answer(driver::kPipeBusy);
            }
            return PrintFile(*request, std::move(file), peer, client);
        case driver::kPipeTransaction:
        case driver::kPipeJobTransaction:
            return Transaction(*request, peer);
        case driver::kPipeRead:
            return Read(*request, peer);
        case driver::kPipeAskUser:
            return AskUser(*request, peer, client);
        case driver::kPipeCloseDialogs:
            return CloseDialogs(*request, peer);
        case driver::kPipePrintCheck:
            return PrintCheck(*request);
        default:
            return std::nullopt;
    }
}

PipeServer::Reply PipeServer::PrintCheck(const driver::PipeRequest& request) {
    // What a file print asked now would be refused for as the printer's being busy, without a
    // word to the port or the printer and without a line in the log: a run that holds the
    // printer, a job's data on its way or its document open on the port, a spooler job
    // waiting for it, another file print, or a printer that said a moment ago that it holds a
    // job.
    const auto port = monitor_.Find(portName_);
    if (!port) return Answer(driver::kPipeFailed);
    // The answer is about the port's own queue: one about another printer would say nothing
    // of whether that printer takes a file.
    if (!request.printerName.empty() && request.printerName != port->PrinterName())
        return Answer(driver::kPipeFailed);
    if (options_.claim != nullptr && options_.claim->Standing()) return Answer(driver::kPipeBusy);
    if (port->Session().JobDataFlowing() || port->JobsWaiting() > 0 || printRunning_)
        return Answer(driver::kPipeBusy);
    {
        std::lock_guard lock(port->ClaimLock());
        if ((port->ClaimBitsLocked() & MonitorPort::kClaimDocument) != 0) return Answer(driver::kPipeBusy);
    }
    const std::uint64_t heldSeen = heldJobSeenMs_;
    if (heldSeen != 0 &&
        port->Session().clock().NowMs() - heldSeen < static_cast<std::uint64_t>(kHeldJobRecall.count()))
        return Answer(driver::kPipeBusy);
    return Answer(driver::kPipeAccepted);
}

PipeServer::Reply PipeServer::BusyDuringPrint(const std::optional<ipc::PeerCredentials>& peer) {
    turns_.KeptAway(UidOf(peer));
    return Answer(driver::kPipeBusy);
}

PipeServer::Reply PipeServer::WriteNow(const driver::PipeRequest& request,
                                       const std::optional<ipc::PeerCredentials>& peer) {
    if (request.bare) return Answer(driver::kPipeAccepted);
    const auto port = monitor_.Find(portName_);
    if (!port) return Answer(driver::kPipeFailed);
    // The bytes go before the data of a document starting now, never into it.
    const DataHold hold(port->Session());
    if (!hold.Held()) return BusyDuringPrint(peer);
    // Judged again as it is written: a run that took the printer since gets no outside byte.
    const PortRecord::Print print = BeginPrint();
    if (Reply gated = gate_.Refusal(request, peer, false)) return gated;
    const PortResult written = port->WriteToPort(request.data);
    if (written.bytes > 0) NoteOnPort(0, gate_.Whose(request, peer));
    return Answer(written.ok() ? driver::kPipeAccepted : driver::kPipeFailed,
                  static_cast<std::uint32_t>(written.bytes));
}

PipeServer::Reply PipeServer::RefuseHeldJob(const std::optional<ipc::PeerCredentials>& peer) {
    LogRefusal(peer, kHoldsJob, "refused a file print of " + UidText(peer) + ": " + std::string(kHoldsJob));
    return Answer(driver::kPipeBusy);
}

PipeServer::Reply PipeServer::PrintFile(const driver::PipeRequest& request, ipc::UniqueFd file,
                                        const std::optional<ipc::PeerCredentials>& peer,
                                        std::optional<ipc::SeqPacketSocket>* client) {
    if (request.bare) return Answer(driver::kPipeAccepted);
    const auto port = monitor_.Find(portName_);
    if (!port) return Answer(driver::kPipeFailed);
    if (!OpenForReading(file)) {
        LogRefusal(peer, kNotReadable,
                   "refused a file print of " + UidText(peer) + ": " + std::string(kNotReadable));
        return Answer(driver::kPipeFailed);
    }
    // A file past the size bound is no maintenance print: refused before the port is touched.
    const std::optional<std::uint64_t> size = RegularFileSize(file);
    if (size && *size > printBounds_.maxBytes) {
        LogRefusal(peer, kFileTooLarge,
                   "refused a file print of " + UidText(peer) + ": " + std::string(kFileTooLarge) + " (" +
                       std::to_string(*size) + " bytes, at most " + std::to_string(printBounds_.maxBytes) +
                       ")");
        return Answer(driver::kPipeFailed);
    }
    // The printer said a moment ago that it holds a job: that answer stands, and costs the
    // port nothing.
    const std::uint64_t heldSeen = heldJobSeenMs_;
    if (heldSeen != 0 &&
        port->Session().clock().NowMs() - heldSeen < static_cast<std::uint64_t>(kHeldJobRecall.count()))
        return RefuseHeldJob(peer);
    // The port serves in turn: a spooler job waiting for it goes first, and a user whose last
    // print kept others from the port lets them have it for a while (PrintTurns).
    if (port->JobsWaiting() > 0) {
        LogRefusal(peer, kJobWaits,
                   "refused a file print of " + UidText(peer) + ": " + std::string(kJobWaits));
        return Answer(driver::kPipeBusy);
    }
    if (const std::uint64_t wait = turns_.WaitOf(UidOf(peer), port->Session().clock().NowMs()); wait > 0) {
        LogRefusal(peer, kTurnTaken,
                   "refused a file print of " + UidText(peer) + ": " + std::string(kTurnTaken) + " (" +
                       std::to_string((wait + 999) / 1000) + " s more)");
        return Answer(driver::kPipeBusy);
    }
    // A print under way from here on: a run that takes the printer meanwhile waits for it, or
    // has it stopped.
    PortRecord::Print print = BeginPrint();
    if (!TakeClaimForPrint(*port)) return BusyDuringPrint(peer);
    // The file is the one the client opened with its own rights and passed along; the daemon
    // never opens a path it was given.
    if (!ReadableFile(file) || printRunning_) {
        ReleaseClaim(*port);
        return Answer(driver::kPipeFailed);
    }
    const std::string printer = request.printerName.empty() ? port->PrinterName() : request.printerName;
    // A job the printer holds waits there for its disc, and the printer prints its jobs in the
    // order they came: a maintenance page sent now would be printed on that job's disc in
    // place of its label. The page is refused as the printer's being busy, as often as asked,
    // until the printer holds nothing. The question ends its own document, so the claim is
    // taken again for the print; no job starts on the port in between (a job's start takes
    // the start lock), so nothing can come between the answer and the print.
    std::unique_lock starting(port->StartLock());
    if (heldJobs_.Ask(*port, printer)) {
        heldJobSeenMs_ = std::max<std::uint64_t>(port->Session().clock().NowMs(), 1);
        return RefuseHeldJob(peer);
    }
    // A run took the printer while the printer was asked: not a byte of the file goes.
    if (print.Stopped() || (options_.claim != nullptr && options_.claim->Standing())) {
        LogRefusal(peer, kRunHoldsPrinter,
                   "refused a file print of " + UidText(peer) + ": " + std::string(kRunHoldsPrinter));
        return Answer(driver::kPipeBusy);
    }
    if (!TakeClaimForPrint(*port)) return Answer(driver::kPipeBusy);
    if (!monitor_.OpenJobOnPort(*port, printer, 0, request.path, false)) {
        ReleaseClaim(*port);
        return Answer(driver::kPipeFailed);
    }
    NoteOnPort(0, PortRecord::Whose::Outside);  // the command file's own document
    starting.unlock();
    // A client that hung up while the printer was asked and woken (the user cancelled the
    // wait) has the file print go undone: its job ends before a byte of the file is written,
    // so the printer holds nothing of it.
    if (client != nullptr && *client && PortQueue::ClientGone(**client)) {
        std::fprintf(stderr,
                     "qovaslm: %s: the client of a file print left before it printed: nothing printed\n",
                     portName_.c_str());
        port->KeepTail(kJobEndCommand);
        monitor_.EndDocPort(portName_);
        return std::nullopt;
    }

    std::lock_guard lock(printMutex_);
    if (printThread_.joinable()) printThread_.join();  // the last one has ended
    printRunning_ = true;
    // The print's data flows from its start: a request served after this answer must not put
    // its packet into the file's stream before the thread's first write.
    port->Session().SetJobDataFlowing(true);
    std::promise<void> started;
    auto running = started.get_future();
    const uid_t uid = UidOf(peer);
    turns_.Started(uid, port->Session().clock().NowMs());
    try {
        printThread_ = std::thread([this, file = std::move(file), port, started = std::move(started), uid,
                                    bytes = size.value_or(0), print = std::move(print)]() mutable {
            started.set_value();
            PrintFileThread(std::move(file), port, uid, bytes, std::move(print));
        });
    } catch (const std::system_error&) {
        // Out of threads: the job just opened ends at once, and the daemon goes on.
        printRunning_ = false;
        turns_.Ended(port->Session().clock().NowMs());
        port->Session().SetJobDataFlowing(false);
        std::fprintf(stderr, "qovaslm: %s: no thread could be started to print a file\n", portName_.c_str());
        monitor_.EndDocPort(portName_);  // releases the claim
        return Answer(driver::kPipeFailed);
    }
    if (running.wait_for(kPrintFileStartLimit) != std::future_status::ready)
        return Answer(driver::kPipeFailed);
    return Answer(driver::kPipeAccepted);
}

void PipeServer::PrintFileThread(ipc::UniqueFd file, std::shared_ptr<MonitorPort> port, uid_t uid,
                                 std::uint64_t size, PortRecord::Print print) {
    BidiSession& session = port->Session();
    Clock& clock = session.clock();
    const std::uint64_t startMs = clock.NowMs();
    const auto timeBound = printBounds_.TimeFor(size);
    const auto boundMs = static_cast<std::uint64_t>(timeBound.count());
    const std::string who = "a file print of uid " + std::to_string(static_cast<long long>(uid));
    std::fprintf(stderr, "qovaslm: %s: %s started: %llu bytes, for at most %lld s\n", portName_.c_str(),
                 who.c_str(), static_cast<unsigned long long>(size),
                 static_cast<long long>(std::chrono::ceil<std::chrono::seconds>(timeBound).count()));
    answersKept_.Take();
    // What the printer says of its state now, so the system's own questions have an answer
    // while this print holds the port.
    const driver::BidiPacket stateQuestion = driver::GetItemPacket(driver::items::kPrinterState);
    if (driver::BidiPacket state; session.Exchange(stateQuestion, &state))
        answers_.Keep(stateQuestion.bytes(), state.bytes(), clock.NowMs());
    session.Exchange(driver::JobStartPacket(true), nullptr);
    const std::uint32_t jobId = port->JobId();
    const auto overTime = [&] { return clock.NowMs() - startMs >= boundMs; };
    const auto ending = [&] { return stop_ || session.Closing() || session.JobCancelled(jobId); };
    // A run took the printer while this print ran, and its wait for the print is over: the
    // print ends between commands, the one it is in completed.
    const auto stopped = [&] { return print.Stopped(); };
    auto leaving = [&] { return ending() || overTime() || stopped(); };

    std::uint64_t sent = 0;  // to the printer
    // Writes `bytes` at the print's pace until they are written or `until` holds; how many went.
    const auto send = [&](std::span<const std::uint8_t> bytes, const auto& until) {
        std::size_t done = 0;
        while (done < bytes.size() && !until() && !session.PortGone()) {
            while (session.DialogOpen() && !until()) session.Pause(kDialogStep);
            std::size_t written = 0;
            const bool ok = monitor_.WritePort(portName_, bytes.subspan(done), &written);
            if (written > 0) NoteOnPort(0, PortRecord::Whose::Outside);
            done += written;
            if (!ok) session.Pause(kAfterFailedWrite);
        }
        sent += done;
        return done;
    };
    // What the print may still send: within the size bound, and as much as the port takes at
    // the bound's pace in the time left. No command goes that would end past it, so that a
    // command cut short is always completed within the bounds.
    const auto room = [&] {
        const std::uint64_t bySize = printBounds_.maxBytes - std::min(sent, printBounds_.maxBytes);
        const std::uint64_t elapsed = clock.NowMs() - startMs;
        const std::uint64_t byTime =
            (boundMs - std::min(elapsed, boundMs)) * printBounds_.bytesPerSecond / 1000;
        return std::min(bySize, byTime);
    };

    std::vector<std::uint8_t> piece(kPrintPieceBytes);
    std::vector<std::uint8_t> held;  // read and not sent: a command whose head is not whole yet
    bool first = true;
    bool tooLarge = false;
    bool tooLong = false;
    bool readFailed = false;
    bool whole = false;
    std::uint64_t fromFile = 0;  // read of the file
    while (!leaving()) {
        const ssize_t got = ::read(file.get(), piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        readFailed = got < 0;
        whole = got == 0;
        if (got <= 0) break;  // the end of the file, or a read failure
        // A file that grew past the size bound since it was asked: nothing of it goes past.
        fromFile += static_cast<std::uint64_t>(got);
        if (fromFile > printBounds_.maxBytes) {
            tooLarge = true;
            break;
        }
        held.insert(held.end(), piece.begin(), piece.begin() + got);
        const StreamBoundary::Fit fit = session.Boundary().Fitting(held, room());
        const std::size_t done = send(std::span<const std::uint8_t>(held).first(fit.bytes), leaving);
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(done));
        if (fit.tooLong) {
            tooLong = true;
            break;
        }
        session.Pause(kAfterPiece);
        if (first) session.Pause(kAfterPiece);
        first = false;
    }
    // Why it ends, looked at before the document's end takes its own time.
    const char* end = tooLong                       ? "a command in it would run past the print's bounds"
                      : whole && !held.empty()      ? "the file ended inside a command, which was left out"
                      : whole                       ? "the whole file was sent"
                      : tooLarge                    ? "the file grew past the size bound"
                      : readFailed                  ? "the file could not be read"
                      : stop_ || session.Closing()  ? "the daemon stopped"
                      : session.JobCancelled(jobId) ? "the printer cancelled it"
                      : stopped()                   ? "a disc run took the printer: stopped between commands"
                      : overTime()                  ? "it ran past its time bound"
                                                    : "it was ended";
    // A command the file cut short is completed here, at the print's pace: it fit the bounds
    // when it began. A printer that takes nothing until the bound has the rest sent at the
    // document's end, as any job cut short.
    const std::vector<std::uint8_t> completion = session.Boundary().Completion();
    std::size_t completed = 0;
    if (!ending()) completed = stopped() ? send(completion, ending) : send(completion, leaving);
    const std::uint64_t sendingMs = clock.NowMs() - startMs;
    file = {};
    // Releases the claim; the print's last byte is written once the document's flush is.
    monitor_.EndDocPort(portName_, [&print] { print.End(); });
    session.SetJobDataFlowing(false);
    std::string more;
    if (completed > 0) more += ", " + std::to_string(completed) + " of them completing a command";
    // The replies have no place for an answer's age: the log tells it, once a print.
    if (const auto [answered, oldestMs] = answersKept_.Take(); answered > 0)
        more += "; " + std::to_string(answered) +
                " question(s) answered with the printer's answers read at most " + std::to_string(oldestMs) +
                " ms before";
    std::fprintf(stderr, "qovaslm: %s: %s ended: %s (%llu bytes sent in %llu ms%s)\n", portName_.c_str(),
                 who.c_str(), end, static_cast<unsigned long long>(sent),
                 static_cast<unsigned long long>(sendingMs), more.c_str());
    turns_.Ended(clock.NowMs());
    printRunning_ = false;
}

PipeServer::Reply PipeServer::AwaitJobStart(MonitorPort& port, const driver::PipeRequest& request,
                                            const std::optional<ipc::PeerCredentials>& peer) {
    if (!WaitsForStart(request, peer)) return std::nullopt;
    if (options_.jobWaiting && !options_.jobWaiting(request.jobId)) {
        LogRefusal(peer, StartWaits::kNotHeld,
                   "refused request " + std::to_string(request.code) + " of " + UidText(peer) + " naming job " +
                       std::to_string(request.jobId) + ": " + std::string(StartWaits::kNotHeld));
        NoteUnserved(request, peer);
        return Answer(driver::kPipeBusy);
    }
    ++jobStartWaits_;
    std::fprintf(stderr,
                 "qovaslm: %s: a transaction of job %u came before the job's start, and waits for it\n",
                 portName_.c_str(), request.jobId);
    if (!port.JobStarts().WaitFor(request.jobId, options_.jobStartWait, stop_) && !stop_) {
        std::fprintf(stderr, "qovaslm: %s: job %u did not start on the port; its transactions go alone\n",
                     portName_.c_str(), request.jobId);
        jobStartMissed_ = request.jobId;
    }
    return std::nullopt;
}

PipeServer::Reply PipeServer::Transaction(const driver::PipeRequest& request,
                                          const std::optional<ipc::PeerCredentials>& peer) {
    if (request.size < 8) return std::nullopt;
    if (request.size == 8) return Answer(driver::kPipeReplyData);
    const auto port = monitor_.Find(portName_);
    if (!port) return Answer(driver::kPipeNoSession);
    if (request.data.empty()) return Answer(driver::kPipeNoReply);
    if (!driver::IsDriverTransaction(request.data)) {
        // The first bytes say which packet it was, without copying a caller's whole request.
        std::string head;
        for (std::size_t i = 0; i < std::min<std::size_t>(request.data.size(), 16); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", request.data[i]);
            head += hex;
        }
        LogRefusal(peer, kNoDriverPacket,
                   "refused a transaction of " + UidText(peer) + " that is none of the driver's packets (" +
                       std::to_string(request.data.size()) + " bytes:" + head + ")");
        return Answer(driver::kPipeFailed);
    }
    BidiSession& session = port->Session();
    // A file print holds the port for a while (its start and end too): the system's own users
    // still hear what the printer last said (the printer's own answer, as the reply always
    // carries it; its age goes to the log, the reply having no place for it).
    if (printRunning_ && Trusted(peer, options_.trusted)) {
        if (const auto kept = answers_.Find(request.data)) {
            const std::uint64_t now = session.clock().NowMs();
            answersKept_.Note(now - std::min(kept->readMs, now));
            std::vector<std::uint8_t> packet = kept->packet;
            packet.resize(std::min<std::size_t>(packet.size(), request.size - 4));
            return PipeReply{driver::kPipeReplyData, 0, std::move(packet)};
        }
    }
    // The packet goes before the data of a document starting now (whose start it waits for
    // below), never into it: the data is cut into pieces anywhere in its commands, and a
    // packet between two of them would be printed as a part of the label while its own
    // reply never came. Once the data flows, the port is busy.
    DataHold hold(session);
    if (!hold.Held()) {
        NoteUnserved(request, peer);
        return BusyDuringPrint(peer);
    }
    // Judged again as it goes to the port: a run that took the printer since gets no outside
    // packet; one that takes it while the packet goes waits for it.
    PortRecord::Print print = BeginPrint();
    if (Reply gated = gate_.Refusal(request, peer, false)) return gated;

    const bool opened = TakeClaim(*port);
    if (!opened) {
        // A job holds the port: once it has started, its session takes the reply.
        const std::lock_guard started(port->StartLock());
    }
    if (opened) {
        const std::string printer = request.printerName.empty() ? port->PrinterName() : request.printerName;
        if (!monitor_.OpenJobOnPort(*port, printer, 0, LanguageMonitor::kTransactionDocument, true)) {
            ReleaseClaim(*port);
            return Answer(driver::kPipeNotReachable);
        }
    }

    Reply reply;
    const PortResult result = port->WriteToPort(request.data);
    // A job's own transaction is part of its document; any other packet comes between.
    if (result.bytes > 0)
        NoteOnPort(request.code == driver::kPipeJobTransaction ? request.jobId : 0, gate_.Whose(request, peer));
    print.End();
    const bool written = result.ok();
    hold.Release();  // the data may follow the packet now, while the reply is waited for
    if (!written) {
        reply = Answer(driver::kPipeFailed);
    } else {
        // The reply is taken as soon as it is queued, within the time the printer always had:
        // the first look after kBeforeReplyPolls, the last of kReplyPolls looks kReplyPollStep
        // apart. Nothing the printer sees changes; only this side notices the reply sooner.
        std::vector<std::uint8_t> packet(kMaxReplyPacketBytes);
        const std::size_t size =
            session.WaitData(packet, kBeforeReplyPolls + (kReplyPolls - 1) * kReplyPollStep, kReplyPollStep);
        if (size == 0) {
            reply = Answer(driver::kPipeNoReply);
        } else {
            packet.resize(size);
            answers_.Keep(request.data, packet, session.clock().NowMs());
            // The whole answer (result and packet) is cut to the client's reply size.
            packet.resize(std::min<std::size_t>(size, request.size - 4));
            reply = PipeReply{driver::kPipeReplyData, 0, std::move(packet)};
        }
    }

    if (opened) {
        // The job "ends" with the job-end command, so its end does not flush the printer.
        port->KeepTail(kJobEndCommand);
        monitor_.EndDocPort(portName_);
    }
    return reply;
}

PipeServer::Reply PipeServer::Read(const driver::PipeRequest& request,
                                   const std::optional<ipc::PeerCredentials>& peer) {
    if (request.size == 0) return Answer(driver::kPipeReplyData);
    const auto port = monitor_.Find(portName_);
    if (!port) return Answer(driver::kPipeNoSession);
    BidiSession& session = port->Session();
    if (session.JobDataFlowing()) return BusyDuringPrint(peer);
    // The read ends a session of its own on the port: judged again as it begins.
    const PortRecord::Print print = BeginPrint();
    if (Reply gated = gate_.Refusal(request, peer, false)) return gated;

    const bool activated = !session.Reader().Active();
    if (activated) {
        session.Reader().SetActive(true);
        session.Pause(kReaderSettle);
    }
    // The reply datagram holds the result and at most the largest queued packet.
    std::vector<std::uint8_t> packet(std::min<std::size_t>(request.size, PacketQueues::kDataBytes));
    const std::size_t size = session.PopData(packet);
    Reply reply = Answer(driver::kPipeNoReply);
    if (size > 0) {
        packet.resize(size);
        reply = PipeReply{driver::kPipeReplyData, 0, std::move(packet)};
    }
    if (activated) {
        session.EndPrinterSession();
        NoteOnPort(0, gate_.Whose(request, peer));
    }
    return reply;
}

PipeServer::Reply PipeServer::AskUser(const driver::PipeRequest& request,
                                      const std::optional<ipc::PeerCredentials>& peer,
                                      std::optional<ipc::SeqPacketSocket>* client) {
    const auto nobody =
        PipeReply{driver::kPipeReplyData, static_cast<std::uint32_t>(driver::kNobodyToAsk), {}};
    NotifierRelay* relay = options_.relay;
    if (relay == nullptr) return nobody;
    // The system's own users (the filter) ask the job's user; anyone else only himself (the
    // device library, the UI plug-in), so nobody puts questions on another user's desktop.
    std::optional<uid_t> user;
    if (Trusted(peer, options_.trusted)) {
        user = relay->JobOwner(request.printerName, request.jobId);
    } else if (peer) {
        user = peer->uid;
    }
    if (!user || !relay->Registered(*user)) return nobody;
    if (client == nullptr || !*client) {
        const std::int32_t answer =
            relay->Ask(*user, request.dialogId, request.printerName, request.jobId, &stop_);
        return PipeReply{driver::kPipeReplyData, static_cast<std::uint32_t>(answer), {}};
    }
    // A person answers: the relay keeps the connection and answers on it; the port stays served.
    if (!relay->AskFor(*user, request.dialogId, request.printerName, request.jobId, **client)) return nobody;
    client->reset();
    return std::nullopt;
}

PipeServer::Reply PipeServer::CloseDialogs(const driver::PipeRequest& request,
                                           const std::optional<ipc::PeerCredentials>& peer) {
    if (options_.relay == nullptr) return Answer(driver::kPipeAccepted, 0);
    // A cancel deletes the job behind the dialog: another user's dialogs are not his to end.
    std::optional<uid_t> onlyUser;
    if (!Trusted(peer, options_.trusted)) {
        if (!peer) return Answer(driver::kPipeAccepted, 0);
        onlyUser = peer->uid;
    }
    std::string printer = request.printerName;
    if (printer.empty()) {
        if (const auto port = monitor_.Find(portName_)) printer = port->PrinterName();
    }
    return Answer(driver::kPipeAccepted, options_.relay->EndPrinterDialogs(
                                             printer, static_cast<std::int32_t>(request.size), onlyUser));
}

}  // namespace brisquel::monitor
