#include "driver/plugins/monitor/JobFeeder.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "common/Clock.h"
#include "driver/plugins/common/Cartridges.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/monitor/JobServer.h"
#include "driver/plugins/monitor/MonitorDaemon.h"
#include "platform/ipc/ConnectWaiting.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;

constexpr int kReplySliceMs = 200;
constexpr std::chrono::milliseconds kOfflinePause = 1000ms;
constexpr std::chrono::milliseconds kControlReply = 30000ms;
// How long the backend waits for the daemon to take its connection: a third of the time a
// run gives a label to be taken by the printer, so a label still goes well within it.
constexpr std::chrono::milliseconds kConnectWait = 60000ms;
// How long a job sent back waits for the scheduler to hold it before it goes back by itself.
constexpr std::chrono::milliseconds kHoldWait = 10000ms;
constexpr std::chrono::milliseconds kAbortPoll = 20ms;

bool PeerIsDaemon(const ipc::SeqPacketSocket& socket) {
    const auto peer = socket.Peer();
    return peer && (peer->uid == 0 || peer->uid == ::geteuid());
}

// Reads until `buffer` is full, the input ends, or some is read and no more is there yet;
// nullopt on a read error. What the filters have made goes on at once: the daemon ends a job
// whose data stops for its bound, so a slow filter's first bytes must not wait for more.
std::optional<std::size_t> Fill(int fd, std::span<std::uint8_t> buffer, const std::atomic<bool>& abort) {
    std::size_t filled = 0;
    while (filled < buffer.size() && !abort) {
        if (filled > 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0) break;
        }
        const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return std::nullopt;
        }
    }
    return filled;
}

// Text for one line of the scheduler's log: every control byte (a line break would start a
// line of its own, which the scheduler reads as a message) shown as '?'.
std::string LogText(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) text += byte < 0x20 || byte == 0x7F ? '?' : static_cast<char>(byte);
    return text;
}

// The daemon's reply to the request just sent; nullopt when it went away.
// Waits for the daemon's reply; with `abort`, gives up once that flag is set.
std::optional<JobReply> AwaitReply(ipc::SeqPacketSocket& socket, const std::atomic<bool>* abort = nullptr) {
    for (;;) {
        // A reply already there counts: the scheduler may stop a job it was just handed back for.
        const bool aborted = abort && abort->load();
        pollfd p{socket.fd(), POLLIN, 0};
        const int n = ::poll(&p, 1, aborted ? 0 : kReplySliceMs);
        if (aborted && n <= 0) return std::nullopt;
        if (n == 0 || (n < 0 && errno == EINTR)) continue;  // the daemon may wait for the port
        if (n < 0) return std::nullopt;
        const auto reply = socket.Receive(64, 0ms);
        if (!reply) return std::nullopt;
        return ParseJobReply(*reply);
    }
}

// A reply the daemon left before it closed the connection (it ended the job on its side and
// said why), when one is there; nullopt otherwise.
std::optional<JobReply> LastWord(ipc::SeqPacketSocket& socket) {
    pollfd p{socket.fd(), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) return std::nullopt;
    const auto reply = socket.Receive(64, 0ms);
    if (!reply) return std::nullopt;
    return ParseJobReply(*reply);
}

// A data message sent from where the piece lies in the input buffer: the header and the piece
// go out as one message, with no copy of the piece made for it.
// With `abort` set meanwhile, nullopt: the daemon may wait long for the printer (a dialog, a
// printer gone), which a cancelled job need not.
std::optional<JobReply> TransactData(ipc::SeqPacketSocket& socket, std::span<const std::uint8_t> piece,
                                     const std::atomic<bool>& abort) {
    const auto header = JobDataHeader();
    const std::span<const std::uint8_t> parts[2] = {header, piece};
    if (piece.empty() || piece.size() > kMaxJobDataBytes) return std::nullopt;
    if (!socket.SendParts(parts)) return LastWord(socket);
    return AwaitReply(socket, &abort);
}

// The control socket's reply, waited for in slices that look at `abort`.
std::optional<std::vector<std::uint8_t>> ControlReply(ipc::SeqPacketSocket& control, std::size_t capacity,
                                                      const std::atomic<bool>& abort) {
    for (const auto until = std::chrono::steady_clock::now() + kControlReply;
         !abort && std::chrono::steady_clock::now() < until;) {
        pollfd p{control.fd(), POLLIN, 0};
        const int n = ::poll(&p, 1, kReplySliceMs);
        if (n == 0 || (n < 0 && errno == EINTR)) continue;
        if (n < 0) return std::nullopt;
        return control.Receive(capacity, 0ms);
    }
    return std::nullopt;
}

}  // namespace

std::optional<ipc::SeqPacketSocket> JobFeeder::Connect(const std::string& portName, int* exitCode) {
    const auto path = JobServer::SocketPath(portName);
    // One wait for the whole connect: a daemon whose queues of connections are full (another
    // user's flood) is waited for, well within the time a run gives its label.
    const std::uint64_t deadline = SystemClock().NowMs() + static_cast<std::uint64_t>(kConnectWait.count());
    const auto left = [deadline] {
        const std::uint64_t now = SystemClock().NowMs();
        return std::chrono::milliseconds(deadline > now ? deadline - now : 0);
    };
    int number = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto socket = ipc::ConnectWaiting(path, left(), SystemClock(), &abort_, &number);
        if (socket) {
            if (PeerIsDaemon(*socket)) return socket;
            report_("ERROR: the port's socket is not served by the monitor daemon");
            *exitCode = kBackendFailed;
            return std::nullopt;
        }
        if (attempt > 0 || number == EAGAIN || abort_) break;
        // Not open yet: ask the daemon to open the port of our queue.
        auto control =
            ipc::ConnectWaiting(MonitorDaemon::ControlSocketPath(), left(), SystemClock(), &abort_, &number);
        if (!control || !PeerIsDaemon(*control)) break;
        const std::span<const std::uint8_t> name(reinterpret_cast<const std::uint8_t*>(portName.data()),
                                                 portName.size());
        if (!control->Send(name)) break;
        const auto reply = ControlReply(*control, 4 + MonitorDaemon::kMaxRefusalBytes, abort_);
        if (!reply || reply->size() < 4) break;
        if ((*reply)[0] == MonitorDaemon::kControlRefused) {
            report_("ERROR: the monitor daemon refuses the port " + portName + ": " +
                    LogText(std::span(*reply).subspan(4)));
            *exitCode = kBackendFailed;
            return std::nullopt;
        }
        if ((*reply)[0] != MonitorDaemon::kControlOpen) {
            report_("ERROR: the monitor daemon has no queue with the port " + portName);
            *exitCode = kBackendFailed;
            return std::nullopt;
        }
    }
    if (abort_) {
        *exitCode = kBackendCancel;
        return std::nullopt;
    }
    *exitCode = kBackendRetry;
    if (number == EAGAIN) {
        // It is there, but took no connection of ours in all that time.
        report_("INFO: the printer monitor is busy; the job is tried again later");
        return std::nullopt;
    }
    report_("DEBUG: no job socket at " + path.string());
    report_("INFO: the printer monitor is not running");
    ShowReasons(kReasonOffline);
    return std::nullopt;
}

std::optional<JobReply> JobFeeder::Transact(ipc::SeqPacketSocket& socket, const JobRequest& request,
                                            bool untilAbort) {
    const auto bytes = EncodeJobRequest(request);
    if (!bytes) return std::nullopt;
    if (!socket.Send(*bytes)) return LastWord(socket);
    return AwaitReply(socket, untilAbort ? &abort_ : nullptr);
}

void JobFeeder::ShowReasons(std::uint32_t reasons) {
    reasons &= ~kReasonJobDeleted;
    for (const std::string& keyword : ReasonKeywords(reasons & ~shown_)) report_("STATE: +" + keyword);
    for (const std::string& keyword : ReasonKeywords(shown_ & ~reasons)) report_("STATE: -" + keyword);
    shown_ = reasons;
}

int JobFeeder::End(ipc::SeqPacketSocket& socket, const JobFeed& feed, bool aborted) {
    JobRequest end;
    end.kind = JobMessageKind::End;
    end.endFlags = aborted ? kJobEndAborted : 0;
    if (aborted) {
        // The daemon ends the job on the port by itself; that may wait for the user (a jammed
        // printer), which the scheduler need not.
        if (const auto bytes = EncodeJobRequest(end)) socket.Send(*bytes);
        return kBackendCancel;
    }
    // The daemon answers once the printer took the job's end; the scheduler's SIGTERM ends
    // the wait, the daemon ending the job on its side as for an abort.
    const auto reply = Transact(socket, end, true);
    if (!reply && abort_) return kBackendCancel;
    if (!reply) {
        report_("ERROR: the monitor daemon went away at the job's end");
        return kBackendFailed;
    }
    ShowReasons(0);
    if (const auto levels = MarkerLevels(feed.printer)) report_("ATTR: " + *levels);
    if (reply->result == JobResult::Cancelled || (reply->reasons & kReasonJobDeleted)) return kBackendCancel;
    return reply->result == JobResult::Ok ? kBackendOk : kBackendFailed;
}

int JobFeeder::Run(const JobFeed& feed, int inputFd, bool rewindable) {
    int exitCode = kBackendFailed;
    auto socket = Connect(feed.portName, &exitCode);
    if (!socket) return exitCode;

    JobRequest start;
    start.kind = JobMessageKind::Start;
    start.jobId = feed.jobId;
    start.printer = feed.printer;
    start.user = feed.user.substr(0, kMaxJobTextBytes);
    start.title = feed.title.substr(0, kMaxJobTextBytes);
    // A job cancelled while the daemon decides whether it may start goes at once: it leaves
    // the job socket, so the daemon knows it waits nowhere.
    const auto started = Transact(*socket, start, true);
    if (!started && abort_) return kBackendCancel;
    if (!started) {
        report_("ERROR: the monitor daemon refused the job");
        return kBackendFailed;
    }
    ShowReasons(started->reasons);
    switch (started->result) {
        case JobResult::Ok:
            break;
        case JobResult::NotReachable:
            report_("INFO: the printer cannot be reached");
            return kBackendRetry;
        case JobResult::Cancelled:
            report_("INFO: printing was cancelled");
            return kBackendCancel;
        case JobResult::Failed:
            report_("ERROR: the monitor daemon could not start the job");
            return kBackendFailed;
        case JobResult::SentBack:
            // Not one byte of the document is read. The status goes first among the job's
            // messages, at the level the scheduler lets no later message replace (a filter
            // stopped midway may report an error of its own); then we hang up, and only then
            // does the daemon have the scheduler hold the job, which stops its filters and us
            // at once (SIGTERM). Should the hold not come, the job is handed back all the same.
            report_("ERROR: " + std::string(kSentBackStatus));
            socket.reset();
            for (const auto until = std::chrono::steady_clock::now() + kHoldWait;
                 !abort_ && std::chrono::steady_clock::now() < until;)
                std::this_thread::sleep_for(kAbortPoll);
            return kBackendHold;
    }

    std::vector<std::uint8_t> buffer(kMaxJobDataBytes);
    const int copies = rewindable ? std::max(1, feed.copies) : 1;
    for (int copy = 0; copy < copies; ++copy) {
        if (copy > 0 && ::lseek(inputFd, 0, SEEK_SET) != 0) break;
        for (;;) {
            const auto filled = Fill(inputFd, buffer, abort_);
            if (abort_) return End(*socket, feed, true);
            if (!filled) {
                report_("ERROR: cannot read the job's data");
                End(*socket, feed, true);
                return kBackendFailed;
            }
            if (*filled == 0) break;
            std::size_t offset = 0;
            while (offset < *filled) {
                if (abort_) return End(*socket, feed, true);
                const auto reply =
                    TransactData(*socket, std::span(buffer).subspan(offset, *filled - offset), abort_);
                if (!reply && abort_) return End(*socket, feed, true);
                const bool deleted = reply && (reply->reasons & kReasonJobDeleted) != 0;
                if (!deleted &&
                    (!reply || reply->result != JobResult::Ok || reply->accepted > *filled - offset)) {
                    report_("ERROR: the monitor daemon failed the job's data");
                    return kBackendFailed;
                }
                ShowReasons(reply->reasons);
                if (deleted) {
                    report_("INFO: the printer cancelled the job");
                    End(*socket, feed, true);
                    return kBackendCancel;
                }
                offset += reply->accepted;
                // Nothing taken from a printer that is not there: give it a moment.
                if (reply->accepted == 0 && (reply->reasons & kReasonOffline))
                    for (const auto until = std::chrono::steady_clock::now() + kOfflinePause;
                         !abort_ && std::chrono::steady_clock::now() < until;)
                        std::this_thread::sleep_for(kAbortPoll);
            }
        }
    }
    return End(*socket, feed, false);
}

std::optional<std::string> JobFeeder::MarkerLevels(const std::string& printer) {
    const driver::PrinterSettings settings(printer);
    std::uint32_t left = 0, right = 0;
    if (!settings.ReadCartridges(&left, &right)) return std::nullopt;
    driver::InkCounters counters{};
    if (!settings.ReadInkCounters(counters)) return std::nullopt;
    std::string line;
    for (const std::uint32_t type : {left, right}) {
        const std::uint32_t capacity = driver::CartridgeCapacity(type);
        for (const std::size_t index : driver::InkCounterIndexes(type)) {
            int level = -1;  // unknown
            if (capacity != 0) {
                const std::uint64_t used = std::min<std::uint64_t>(counters[index], capacity);
                level = static_cast<int>(100 - used * 100 / capacity);
            }
            if (!line.empty()) line += ',';
            line += std::to_string(level);
        }
    }
    if (line.empty()) return std::nullopt;
    return "marker-levels=" + line;
}

}  // namespace brisquel::monitor
