#include "driver/plugins/monitor/JobServer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/monitor/WaitingConnections.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kAcceptSlice = 200ms;
// While a job is served: how soon a backend that came meanwhile is looked at after its end.
constexpr std::chrono::milliseconds kBusySlice = 20ms;
constexpr std::chrono::milliseconds kStartTimeout = 5000ms;
constexpr std::size_t kMaxWaiting = 16;
constexpr int kReceiveSliceMs = 200;
constexpr std::chrono::milliseconds kToldWait = 2000ms;
constexpr std::string_view kOtherUser = "a peer of another user";
constexpr std::string_view kBackendGone = "a job whose backend went away";
constexpr std::string_view kTooMany = "more jobs at once than a backend sends";
constexpr std::string_view kSecondStart = "a second start of a job that waits or runs";
constexpr std::string_view kNotRun = "a job the spooler does not run now";

// The job's start, when it is the first message waiting on a connection just ready.
std::optional<JobRequest> ReadStart(ipc::SeqPacketSocket& client) {
    bool truncated = false;
    auto bytes = client.Receive(kMaxJobMessageBytes, 0ms, nullptr, &truncated);
    if (!bytes || truncated) return std::nullopt;
    auto start = ParseJobRequest(*bytes);
    if (!start || start->kind != JobMessageKind::Start) return std::nullopt;
    return start;
}

// The printer's word on a label's print as its session ended: not printed when the job was
// aborted or deleted at the printer (a jam, a cancel), whatever else the session heard.
PortClaim::PrintOutcome PrintOutcomeOf(bool aborted, MonitorPort& port) {
    if (aborted || port.JobDeleted()) return PortClaim::PrintOutcome::NotPrinted;
    switch (port.Session().Word()) {
        case BidiSession::PrintWord::Printed:
            return PortClaim::PrintOutcome::Printed;
        case BidiSession::PrintWord::NotPrinted:
            return PortClaim::PrintOutcome::NotPrinted;
        case BidiSession::PrintWord::None:
            break;
    }
    return PortClaim::PrintOutcome::Unheard;
}

double SecondsOf(std::chrono::milliseconds d) {
    return static_cast<double>(d.count()) / 1000.0;
}

}  // namespace

std::filesystem::path JobServer::SocketPath(std::string_view portName) {
    auto path = driver::PipeClient::SocketPath(portName);
    path += ".job";
    return path;
}

JobServer::JobServer(LanguageMonitor& monitor, std::string portName)
    : monitor_(monitor), portName_(std::move(portName)), refusals_("qovaslm: " + portName_) {}

JobServer::~JobServer() {
    Stop();
}

bool JobServer::Start(std::string* error) {
    const auto path = SocketPath(portName_);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // Anyone may connect; who is served is decided by the peer's credentials.
    auto listener = ipc::SeqPacketListener::Listen(path, 0666, error);
    if (!listener) return false;
    listener_.emplace(std::move(*listener));
    stop_ = false;
    serving_ = true;
    thread_ = std::thread([this] {
        Serve();
        serving_ = false;
    });
    return true;
}

void JobServer::Stop(std::chrono::milliseconds grace) {
    stop_ = true;
    if (thread_.joinable()) {
        const auto until = std::chrono::steady_clock::now() + grace;
        while (serving_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
        if (serving_) {
            if (const auto port = monitor_.Find(portName_)) port->Session().Teardown();
        }
        thread_.join();
    }
    listener_.reset();
    refusals_.Flush();
}

bool JobServer::PeerAllowed(const ipc::PeerCredentials& peer) const {
    // The spooler runs our backend as root; its own user runs the filters, which read
    // untrusted documents, and may start no job.
    return peer.uid == 0 || peer.uid == ::geteuid();
}

void JobServer::Serve() {
    // A backend that connects and says nothing waits beside the others; a job whose start has
    // come waits beside the others for its turn on the port (StartedJobs), and is served on a
    // thread of its own: meanwhile this one goes on draining the socket's backlog, turning
    // away whom it does not serve, dropping the jobs whose backends went away and sending back
    // the jobs a run holding the printer does not want, so a flood of connects never leaves
    // the next job's backend without room, and no job that waits costs the port anything.
    WaitingConnections waiting(kMaxWaiting, kMaxWaiting, kStartTimeout);
    StartedJobs started;
    std::list<Telling> telling;
    const auto admit = [this](const ipc::PeerCredentials& peer) {
        if (PeerAllowed(peer)) return true;
        refusals_.Note(peer.uid, kOtherUser,
                       "qovaslm: " + portName_ + ": refused a job from uid " + std::to_string(peer.uid) +
                           ", " + std::string(kOtherUser));
        return false;
    };
    const auto isLabel = [this](std::uint32_t jobId) { return claim_->IsLabel(jobId); };
    std::atomic<bool> serving{false};
    std::thread jobs;
    OnPort onPort;
    while (!stop_) {
        const bool free = !serving;
        if (free && jobs.joinable()) jobs.join();
        if (free) onPort.reset();
        std::vector<pollfd> fds{{listener_->fd(), POLLIN, 0}};
        waiting.AppendPollFds(fds);
        const std::size_t startedAt = fds.size();
        started.AppendPollFds(fds);
        const std::size_t tellingAt = fds.size();
        for (const Telling& t : telling) fds.push_back({t.client.fd(), POLLIN | POLLRDHUP, 0});
        const auto slice = free ? kAcceptSlice : kBusySlice;
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(slice.count()));
        if (stop_) break;
        const std::span all(fds);
        for (const StartedJob& job : started.TakeGone(all.subspan(startedAt, tellingAt - startedAt)))
            NoteGone(job);
        for (auto& client : waiting.TakeReady(all.subspan(1, startedAt - 1)))
            TakeStart(std::move(client), started, onPort);
        FinishTelling(telling, all.subspan(tellingAt));

        const bool claimed = claim_ != nullptr && claim_->Standing();
        if (claimed) {
            // The jobs the run does not want go back to the spooler as their wait for a name
            // ends, side by side: none of them holds the port or the run's next label.
            for (StartedJob& job : started.TakeWhere([&](const StartedJob& j) {
                     return !claim_->IsLabel(j.start.jobId) &&
                            claim_->AdmitNow(j.start.jobId, j.since, j.start.user) ==
                                PortClaim::Admission::SendBack;
                 }))
                SendBackWaiting(std::move(job), telling);
        }
        if (!serving) {
            labelWaitingSince_ = 0;
            std::optional<StartedJob> next;
            while ((next = started.Next(claimed ? std::function<bool(std::uint32_t)>(isLabel) : nullptr)) &&
                   StartedJobs::Gone(next->client))
                NoteGone(*next);
            if (next && !stop_) {
                if (jobs.joinable()) jobs.join();  // it has ended its job
                onPort.emplace(next->start.printer, next->start.jobId);
                serving = true;
                jobs = std::thread([this, &serving, job = std::move(*next)]() mutable {
                    ServeJob(job);
                    serving = false;
                });
            }
        } else if (claimed && started.Any(isLabel)) {
            if (labelWaitingSince_ == 0)
                labelWaitingSince_ = std::chrono::steady_clock::now().time_since_epoch().count();
        } else {
            labelWaitingSince_ = 0;
        }
        if (n > 0 && (fds[0].revents & POLLIN) != 0 && !stop_)
            waiting.AcceptFrom(*listener_, portName_, admit);
    }
    if (jobs.joinable()) jobs.join();
    // Those told already wait at the spooler: they stay on record for the run's end.
    for (Telling& t : telling)
        if (sendBackHook_) sendBackHook_(t.start, SendBack::Told);
}

void JobServer::TakeStart(ipc::SeqPacketSocket client, StartedJobs& started, const OnPort& onPort) {
    const auto peer = client.Peer();
    auto start = ReadStart(client);
    if (!peer || !start) return;  // garbage, or gone before it said anything: nothing touched
    const std::uint32_t jobId = start->jobId;
    const std::string printer = start->printer;
    const std::string who = "job " + std::to_string(jobId) + " of process " + std::to_string(peer->pid) +
                            " (uid " + std::to_string(peer->uid) + ")";
    // A job has one start: another one naming it while it waits or runs is refused, whoever
    // sent which, so the job is never started on the port twice.
    if (started.Holds(printer, jobId) || onPort == OnPort(std::in_place, printer, jobId)) {
        client.Send(EncodeJobReply(JobReply{JobResult::Failed, 0, 0}));
        refusals_.Note(peer->uid, kSecondStart,
                       "qovaslm: queue " + printer + ": refused " + who + ", " + std::string(kSecondStart));
        return;
    }
    // Only the spooler says which job runs: a start naming a job it does not run on that
    // queue now, or a run's second start, never waits for the port.
    if (startCheck_) {
        const StartCheck check = startCheck_(*start);
        if (check.verdict != StartVerdict::Accepted) {
            const bool noAnswer = check.verdict == StartVerdict::NoAnswer;
            client.Send(
                EncodeJobReply(JobReply{noAnswer ? JobResult::NotReachable : JobResult::Failed, 0, 0}));
            refusals_.Note(peer->uid, kNotRun,
                           "qovaslm: queue " + printer + ": refused " + who + ": " + check.why);
            return;
        }
    }
    if (started.HasRoomFor(peer->pid)) {
        started.Push(StartedJob{std::move(client), std::move(*start), peer->pid, peer->uid,
                                std::chrono::steady_clock::now()});
        if (const auto port = monitor_.Find(portName_)) port->JobStarts().Came(jobId);
        return;
    }
    client.Send(EncodeJobReply(JobReply{JobResult::Failed, 0, 0}));
    refusals_.Note(peer->uid, kTooMany,
                   "qovaslm: queue " + printer + ": refused job " + std::to_string(jobId) + " of process " +
                       std::to_string(peer->pid) + " (uid " + std::to_string(peer->uid) + "), " +
                       std::string(kTooMany));
}

void JobServer::NoteGone(const StartedJob& job) {
    refusals_.Note(job.user, kBackendGone,
                   "qovaslm: queue " + job.start.printer + ": job " + std::to_string(job.start.jobId) +
                       " dropped before it started: its backend went away");
}

void JobServer::SendBackWaiting(StartedJob job, std::list<Telling>& telling) {
    if (sendBackHook_) sendBackHook_(job.start, SendBack::Keeping);
    // Its filter's questions to the printer need not wait for its start any more.
    if (const auto port = monitor_.Find(portName_)) port->JobStarts().NeverStarts(job.start.jobId);
    if (StartedJobs::Gone(job.client) ||
        !job.client.Send(EncodeJobReply(JobReply{JobResult::SentBack, 0, 0}))) {
        // Its backend is gone (the job was cancelled while it waited for its name).
        claim_->Unsend(job.start.jobId);
        if (sendBackHook_) sendBackHook_(job.start, SendBack::Gone);
        return;
    }
    // Its backend reports why the job waits and hangs up; the job is held only after that,
    // so that report stands first among the job's messages at the scheduler.
    telling.push_back(
        Telling{std::move(job.client), std::move(job.start), std::chrono::steady_clock::now() + kToldWait});
}

void JobServer::FinishTelling(std::list<Telling>& telling, std::span<const pollfd> theirs) {
    const auto now = std::chrono::steady_clock::now();
    std::size_t at = 0;
    for (auto it = telling.begin(); it != telling.end(); ++at) {
        if ((at < theirs.size() && theirs[at].revents != 0) || now >= it->until) {
            if (sendBackHook_) sendBackHook_(it->start, SendBack::Told);
            std::fprintf(stderr,
                         "qovaslm: queue %s: job %u waits at the spooler until the run on the printer ends\n",
                         it->start.printer.c_str(), it->start.jobId);
            it = telling.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<JobRequest> JobServer::Next(ipc::SeqPacketSocket& client, std::uint32_t jobId, bool label,
                                          bool began, const PortRecord::Print& print) {
    const auto since = std::chrono::steady_clock::now();
    while (!stop_) {
        if (print.Stopped()) {
            std::fprintf(stderr,
                         "qovaslm: %s: job %u is ended: a disc run took the printer and its wait for the "
                         "job is over\n",
                         portName_.c_str(), jobId);
            return std::nullopt;
        }
        const auto now = std::chrono::steady_clock::now();
        if (began && now - since >= bounds_.dataWait) {
            std::fprintf(stderr, "qovaslm: %s: job %u sent nothing for %.1f s: it is ended\n",
                         portName_.c_str(), jobId, SecondsOf(bounds_.dataWait));
            return std::nullopt;
        }
        const auto labelWaits = std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(labelWaitingSince_.load()));
        if (!label && labelWaitingSince_ != 0 && now - labelWaits >= bounds_.labelTurn) {
            std::fprintf(
                stderr,
                "qovaslm: %s: job %u is ended: a label of the run on the printer waited %.1f s behind it\n",
                portName_.c_str(), jobId, SecondsOf(bounds_.labelTurn));
            return std::nullopt;
        }
        pollfd p{client.fd(), POLLIN, 0};
        const int n = ::poll(&p, 1, kReceiveSliceMs);
        if (n == 0 || (n < 0 && errno == EINTR)) continue;
        if (n < 0) return std::nullopt;
        bool truncated = false;
        auto bytes = client.Receive(kMaxJobMessageBytes, 0ms, nullptr, &truncated);
        if (!bytes || truncated) return std::nullopt;
        return ParseJobRequest(*bytes);
    }
    return std::nullopt;
}

std::uint32_t JobServer::PortReasons(MonitorPort& port) {
    BidiSession& session = port.Session();
    std::uint32_t reasons = 0;
    const StatusPopupRecord record = session.Record();
    if (record.DialogOpen()) {
        if (record.dialogId == kPaperOutDialog || record.dialogId == kPaperOut2Dialog)
            reasons |= kReasonMediaEmpty;
        if (record.dialogId == kPaperJamDialog) reasons |= kReasonMediaJam;
    }
    if (port.CoverOpen()) reasons |= kReasonCoverOpen;
    if (session.PortGone()) reasons |= kReasonOffline;
    return reasons;
}

JobReply JobServer::Reply(JobResult result, std::uint32_t accepted, MonitorPort* port) const {
    JobReply reply{result, accepted, 0};
    if (port != nullptr) {
        reply.reasons = PortReasons(*port);
        if (port->JobDeleted()) reply.reasons |= kReasonJobDeleted;
    }
    return reply;
}

void JobServer::CompleteCommand() {
    const auto port = monitor_.Find(portName_);
    if (!port) return;
    const std::vector<std::uint8_t> completion = port->Session().Boundary().Completion();
    for (std::size_t done = 0; done < completion.size();) {
        std::size_t written = 0;
        if (!monitor_.WritePort(portName_, std::span(completion).subspan(done), &written) || written == 0)
            return;
        done += written;
    }
}

void JobServer::ServeJob(StartedJob& job) {
    ipc::SeqPacketSocket& client = job.client;
    const std::optional<JobRequest> start = job.start;
    // While a run holds the printer, only its labels reach it: any other job goes back to the
    // spooler, which keeps it until the run has ended.
    // A job let through while no run holds the printer is a print under way until its last
    // byte: a run that takes the printer meanwhile waits for it, or stops it.
    PortRecord::Print print;
    if (claim_ != nullptr &&
        claim_->Admit(start->jobId, stop_, &print, start->user) == PortClaim::Admission::SendBack) {
        if (sendBackHook_) sendBackHook_(*start, SendBack::Keeping);
        // Its filter's questions to the printer need not wait for its start any more.
        if (const auto port = monitor_.Find(portName_)) port->JobStarts().NeverStarts(start->jobId);
        if (!client.Send(EncodeJobReply(JobReply{JobResult::SentBack, 0, 0}))) {
            // Its backend is gone (the job was cancelled while it waited for its name).
            claim_->Unsend(start->jobId);
            if (sendBackHook_) sendBackHook_(*start, SendBack::Gone);
            return;
        }
        // Its backend reports why the job waits and hangs up; the job is held only after that,
        // so that report stands first among the job's messages at the scheduler.
        for (const auto until = std::chrono::steady_clock::now() + kToldWait;
             !stop_ && std::chrono::steady_clock::now() < until;) {
            pollfd p{client.fd(), POLLIN, 0};
            if (::poll(&p, 1, kReceiveSliceMs) != 0) break;
        }
        if (sendBackHook_) sendBackHook_(*start, SendBack::Told);
        std::fprintf(stderr,
                     "qovaslm: queue %s: job %u waits at the spooler until the run on the printer ends\n",
                     start->printer.c_str(), start->jobId);
        return;
    }
    // How the job's document ended, for the claim's fed reply, told before the document's end
    // goes to the printer (a run asks as soon as the printer holds the print) and so before
    // its backend hears its last reply: cut short on every way out but the one where its
    // backend ended it after the whole of its data.
    struct FedEnd {
        PortClaim* claim;
        std::uint32_t jobId;
        bool told = false;
        void Note(bool whole) {
            if (claim != nullptr && !told) claim->NoteEnd(jobId, whole);
            told = true;
        }
        ~FedEnd() { Note(false); }
    } fedEnd{claim_, start->jobId};
    // A job whose backend has gone is never started on the port.
    if (StartedJobs::Gone(client)) {
        NoteGone(job);
        return;
    }
    const bool label = claim_ != nullptr && claim_->IsLabel(start->jobId);
    if (jobHook_) jobHook_(*start, true);
    struct JobEnd {
        const std::function<void(const JobRequest&, bool)>& hook;
        const JobRequest& start;
        ~JobEnd() {
            if (hook) hook(start, false);
        }
    } jobEnd{jobHook_, *start};

    std::string error;
    bool cancelled = false;
    const auto begun = std::chrono::steady_clock::now();
    if (!monitor_.StartDocPort(portName_, start->printer, start->jobId, start->title, &error, &cancelled)) {
        std::fprintf(stderr, "qovaslm: queue %s: %s: job %u not started: %s\n", start->printer.c_str(),
                     portName_.c_str(), start->jobId, error.c_str());
        JobReply reply{cancelled ? JobResult::Cancelled : JobResult::NotReachable, 0,
                       cancelled ? 0u : kReasonOffline};
        if (!monitor_.Find(portName_)) reply = {JobResult::Failed, 0, 0};
        client.Send(EncodeJobReply(reply));
        return;
    }
    std::fprintf(stderr, "qovaslm: queue %s: job %u started on the port (%lld ms)\n", start->printer.c_str(),
                 start->jobId,
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - begun)
                                            .count()));
    // Another job's document now comes between any label on its way and its end. The job
    // socket serves one job at a time, so no other job's data reaches the port before this
    // one's end.
    if (claim_ != nullptr)
        claim_->NoteWrite(start->jobId, label ? PortRecord::Whose::Run : PortRecord::Whose::Outside);
    const auto lastByte = [&print] { print.End(); };
    const auto port = monitor_.Find(portName_);
    if (!port || !client.Send(EncodeJobReply(Reply(JobResult::Ok, 0, port.get())))) {
        fedEnd.Note(false);
        monitor_.EndDocPort(portName_, lastByte);
        return;
    }

    bool began = false;  // its first data came
    for (;;) {
        auto request = Next(client, start->jobId, label, began, print);
        // A run took the printer and its wait for this job is over: not a byte more of its
        // data, the command it stopped in completed at once.
        const bool stopped = (!request || request->kind == JobMessageKind::Data) && print.Stopped();
        if (stopped) {
            if (request)
                std::fprintf(stderr, "qovaslm: %s: job %u is ended: a disc run took the printer\n",
                             portName_.c_str(), start->jobId);
            CompleteCommand();
        }
        if (!request || request->kind == JobMessageKind::Start || stopped) {
            // Gone, garbage, silent past its bound, stopped, or the server stops: the job ends
            // as one cut short, which the printer gets flushed. A backend still there hears
            // that its job was deleted (its next message finds the reply waiting), so it ends
            // the job as cancelled rather than failing, which would stop the queue.
            fedEnd.Note(false);
            monitor_.EndDocPort(portName_, lastByte);
            if (!stop_) client.Send(EncodeJobReply(JobReply{JobResult::Cancelled, 0, kReasonJobDeleted}));
            return;
        }
        if (request->kind == JobMessageKind::End) {
            // An aborted job (cancelled in the scheduler, or deleted by the printer) ends as a
            // job cut short: the flush completes whatever command the printer is inside and
            // ends the printer's job, so that it takes the job-end exchange and the next job as
            // commands again, and the next job's data as a job of its own.
            const bool aborted = (request->endFlags & kJobEndAborted) != 0;
            if (aborted)
                std::fprintf(stderr, "qovaslm: %s: job %u aborted\n", portName_.c_str(), port->JobId());
            fedEnd.Note(!aborted && !port->JobDeleted() && monitor_.StreamEndedWhole(portName_));
            // A label's session lasts until the printer's word on its print (it holds the
            // label until the disc is printed), which the claim keeps before the backend
            // hears the end: so the spooler ends the job only once the word is known.
            if (label) port->Session().HoldUntilPrinted(!aborted);
            monitor_.EndDocPort(portName_, lastByte);
            if (label && claim_ != nullptr) claim_->NotePrint(start->jobId, PrintOutcomeOf(aborted, *port));
            client.Send(EncodeJobReply(
                Reply(port->JobDeleted() ? JobResult::Cancelled : JobResult::Ok, 0, port.get())));
            return;
        }
        began = true;
        // The spooler's part: offer the rest again for as long as the port takes some of it.
        // A call that takes nothing (a status dialog is open, the printer stalled) hands the
        // answer back to the backend, which shows the reasons and offers the rest itself.
        std::size_t written = 0;
        bool ok = true;
        while (ok && written < request->data.size()) {
            std::size_t taken = 0;
            ok = monitor_.WritePort(portName_, std::span(request->data).subspan(written), &taken);
            written += taken;
            if (taken == 0) break;
        }
        if (!client.Send(EncodeJobReply(Reply(ok ? JobResult::Ok : JobResult::Failed,
                                              static_cast<std::uint32_t>(written), port.get())))) {
            fedEnd.Note(false);
            monitor_.EndDocPort(portName_, lastByte);
            return;
        }
    }
}

}  // namespace brisquel::monitor
