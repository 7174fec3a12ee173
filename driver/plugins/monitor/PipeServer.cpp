#include "driver/plugins/monitor/PipeServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "driver/plugins/common/DriverFiles.h"
#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/NotifierRelay.h"
#include "driver/plugins/monitor/PipeServerParts.h"
#include "driver/plugins/monitor/PortRules.h"
#include "driver/plugins/monitor/WaitingConnections.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using driver::PipeReply;
using namespace pipeparts;

constexpr std::chrono::milliseconds kBeforeReplyPolls = 250ms;
constexpr std::chrono::milliseconds kReplyPollStep = 250ms;
constexpr std::chrono::milliseconds kReaderSettle = 50ms;

// The reasons a port request is refused, one log line per user and reason in an interval.
constexpr std::string_view kNotAllowed = "the queue does not let it print";
constexpr std::string_view kNoRules = "the scheduler gave no answer about the queue";
constexpr std::string_view kShareTaken = "its share of the port's queue is taken";
constexpr std::string_view kQueueFull = "the port's queue has no place left";
constexpr std::string_view kExpired = "it waited for the port past its deadline";
constexpr std::string_view kNoDriverPacket = "the transaction is none of the driver's packets";
constexpr std::string_view kStartWaitsTaken = "too many of its transactions wait for their job's start";
constexpr std::string_view kWaitsForStart = "a transaction waits for its job's start";
constexpr std::string_view kNeverStarted = "a job its transactions waited for did not start";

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
      requestLines_("qovaslm: " + portName_, {}, RefusalLog::kInterval, "such lines"),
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
    // Only the filter's own packets count: a packet the gate never lets through during a run
    // (an item set) is one the filter goes on without.
    if (options_.claim != nullptr && request.code == driver::kPipeJobTransaction &&
        gate_.FiltersAccount(peer) && RunGate::FilterPacket(request.data))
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

void PipeServer::NoteWaitsForStart(const std::optional<ipc::PeerCredentials>& peer, std::uint32_t jobId) {
    requestLines_.Note(peer ? peer->uid : static_cast<uid_t>(-1), kWaitsForStart,
                       "qovaslm: " + portName_ + ": a transaction of job " + std::to_string(jobId) +
                           " came before the job's start, and waits for it");
}

void PipeServer::NoteNeverStarted(const std::optional<ipc::PeerCredentials>& peer, std::uint32_t jobId) {
    requestLines_.Note(peer ? peer->uid : static_cast<uid_t>(-1), kNeverStarted,
                       "qovaslm: " + portName_ + ": job " + std::to_string(jobId) +
                           " did not start on the port; its transactions go alone");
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
    requestLines_.Flush();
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
        const auto reply =
            parsed ? DispatchRequest(*parsed, std::move(request->file), request->peer, &client, false)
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
        // One whose job's start the spooler's backend has already sent is that job's filter's
        // (the spooler runs the job now), so the account's other requests, a flood of them
        // naming jobs that never start included, never take its place.
        const auto port = monitor_.Find(portName_);
        const bool startCame = port && port->JobStarts().StartCame(parsed->jobId);
        const StartWaits::Parked parked = startWaits_.Park(request, parsed->jobId, user, first || startCame);
        if (parked == StartWaits::Parked::Yes) {
            ++jobStartWaits_;
            NoteWaitsForStart(request.peer, parsed->jobId);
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
    if (request.code != driver::kPipeJobTransaction || request.jobId == 0 ||
        request.jobId == jobStartMissed_ || !Trusted(peer, options_.trusted) || request.size <= 8 ||
        !driver::IsDriverTransaction(request.data))
        return false;
    const auto port = monitor_.Find(portName_);
    return port && !port->JobStarts().Started(request.jobId);
}

void PipeServer::ReleaseWaited(PortRequest request, std::uint32_t jobId) {
    if (const auto port = monitor_.Find(portName_); port && !port->JobStarts().Started(jobId) && !stop_) {
        NoteNeverStarted(request.peer, jobId);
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
    const PortResult written = port->WriteRawToPort(request.data);
    if (written.bytes > 0 && options_.claim != nullptr)
        options_.claim->NoteRawWrite(std::span(request.data).first(written.bytes),
                                     gate_.Whose(request, peer));
    return Answer(written.ok() ? driver::kPipeAccepted : driver::kPipeFailed,
                  static_cast<std::uint32_t>(written.bytes));
}

std::size_t PipeServer::CloseRawStream() {
    if (options_.claim == nullptr) return 0;
    const auto port = monitor_.Find(portName_);
    if (!port) return 0;
    // Between documents only: the claim has waited for the prints under way.
    const DataHold hold(port->Session());
    if (!hold.Held()) return 0;
    const std::vector<std::uint8_t> closing = options_.claim->Record().CloseRaw();
    if (closing.empty()) return 0;
    const PortResult written = port->WriteToPort(closing);
    // What the printer now holds is the outside's, whether or not all of it went.
    NoteOnPort(0, PortRecord::Whose::Outside);
    return written.bytes;
}

PipeServer::Reply PipeServer::AwaitJobStart(MonitorPort& port, const driver::PipeRequest& request,
                                            const std::optional<ipc::PeerCredentials>& peer) {
    if (!WaitsForStart(request, peer)) return std::nullopt;
    if (options_.jobWaiting && !options_.jobWaiting(request.jobId)) {
        LogRefusal(peer, StartWaits::kNotHeld,
                   "refused request " + std::to_string(request.code) + " of " + UidText(peer) +
                       " naming job " + std::to_string(request.jobId) + ": " +
                       std::string(StartWaits::kNotHeld));
        NoteUnserved(request, peer);
        return Answer(driver::kPipeBusy);
    }
    ++jobStartWaits_;
    NoteWaitsForStart(peer, request.jobId);
    if (!port.JobStarts().WaitFor(request.jobId, options_.jobStartWait, stop_) && !stop_) {
        NoteNeverStarted(peer, request.jobId);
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
        NoteOnPort(request.code == driver::kPipeJobTransaction ? request.jobId : 0,
                   gate_.Whose(request, peer));
    // A label's filter that asked again after a busy answer is served now.
    if (result.ok() && options_.claim != nullptr && gate_.LabelsOwn(request, peer))
        options_.claim->NoteServed(request.jobId);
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
