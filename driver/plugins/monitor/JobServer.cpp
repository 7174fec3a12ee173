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

}  // namespace

std::filesystem::path JobServer::SocketPath(std::string_view portName) {
    auto path = driver::PipeClient::SocketPath(portName);
    path += ".job";
    return path;
}

JobServer::JobServer(LanguageMonitor& monitor, std::string portName, std::vector<uid_t> allowedUids)
    : monitor_(monitor),
      portName_(std::move(portName)),
      allowedUids_(std::move(allowedUids)),
      refusals_("qovaslm: " + portName_) {}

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
    return peer.uid == 0 || peer.uid == ::geteuid() ||
           std::find(allowedUids_.begin(), allowedUids_.end(), peer.uid) != allowedUids_.end();
}

void JobServer::Serve() {
    // A backend that connects and says nothing waits beside the others; a job is served once
    // its start message is there, on a thread of its own: meanwhile this one goes on draining
    // the socket's backlog and turning away whom it does not serve, so a flood of connects
    // never leaves the next job's backend without room.
    WaitingConnections waiting(kMaxWaiting, kMaxWaiting, kStartTimeout);
    const auto admit = [this](const ipc::PeerCredentials& peer) {
        if (PeerAllowed(peer)) return true;
        refusals_.Note(peer.uid, kOtherUser,
                       "qovaslm: " + portName_ + ": refused a job from uid " + std::to_string(peer.uid) +
                           ", " + std::string(kOtherUser));
        return false;
    };
    std::atomic<bool> serving{false};
    std::thread jobs;
    while (!stop_) {
        const bool free = !serving;
        if (free && jobs.joinable()) jobs.join();
        std::vector<pollfd> fds{{listener_->fd(), POLLIN, 0}};
        if (free) waiting.AppendPollFds(fds);
        const auto slice = free ? kAcceptSlice : kBusySlice;
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(slice.count()));
        if (free) {
            auto ready = waiting.TakeReady(std::span(fds).subspan(1));
            if (!ready.empty() && !stop_) {
                serving = true;
                jobs = std::thread([this, &serving, ready = std::move(ready)]() mutable {
                    for (auto& client : ready) {
                        if (stop_) break;
                        ServeJob(client);
                    }
                    serving = false;
                });
            }
        }
        if (n > 0 && (fds[0].revents & POLLIN) != 0 && !stop_)
            waiting.AcceptFrom(*listener_, portName_, admit);
    }
    if (jobs.joinable()) jobs.join();
}

std::optional<JobRequest> JobServer::Next(ipc::SeqPacketSocket& client) {
    while (!stop_) {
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

void JobServer::ServeJob(ipc::SeqPacketSocket& client) {
    auto start = Next(client);
    if (!start || start->kind != JobMessageKind::Start) return;  // nothing touched yet
    // While a run holds the printer, only its labels reach it: any other job goes back to the
    // spooler, which keeps it until the run has ended.
    if (claim_ != nullptr && claim_->Admit(start->jobId, stop_) == PortClaim::Admission::SendBack) {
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
    const auto port = monitor_.Find(portName_);
    if (!port || !client.Send(EncodeJobReply(Reply(JobResult::Ok, 0, port.get())))) {
        monitor_.EndDocPort(portName_);
        return;
    }

    for (;;) {
        auto request = Next(client);
        if (!request || request->kind == JobMessageKind::Start) {
            // Gone, garbage, or the server stops: the job ends as one cut short, which the
            // printer gets flushed.
            monitor_.EndDocPort(portName_);
            return;
        }
        if (request->kind == JobMessageKind::End) {
            // An aborted job (cancelled in the scheduler, or deleted by the printer) ends as a
            // job cut short: the flush completes whatever command the printer is inside, so
            // that it takes the job-end exchange and the next job as commands again.
            if (request->endFlags & kJobEndAborted)
                std::fprintf(stderr, "qovaslm: %s: job %u aborted\n", portName_.c_str(), port->JobId());
            monitor_.EndDocPort(portName_);
            client.Send(EncodeJobReply(
                Reply(port->JobDeleted() ? JobResult::Cancelled : JobResult::Ok, 0, port.get())));
            return;
        }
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
            monitor_.EndDocPort(portName_);
            return;
        }
    }
}

}  // namespace brisquel::monitor
