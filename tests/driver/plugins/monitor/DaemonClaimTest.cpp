// A run's hold on the printer through the daemon (in this process, on the system clock), with
// the real backend program and the virtual printer behind a socket port: only the run's labels
// reach the printer, every other job goes back to the spooler and is released there once the
// run lets the printer go (or its connection closes), and command files are refused meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "ChildRun.h"
#include "ClaimClient.h"
#include "FakePorts.h"
#include "JobStreams.h"
#include "SilentJobs.h"
#include "UserFlood.h"
#include "driver/formatter/Packets.h"
#include "driver/plugins/common/OperatorGroupFile.h"
#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/PortClaimMessage.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/JobFeeder.h"
#include "driver/plugins/monitor/MonitorDaemon.h"
#include "driver/plugins/monitor/RefusalLog.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "sim/printer/socket/SocketPrinter.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NullSpooler.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor::claimtest {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using driver::ClaimCode;
using testing::ChildRun;
using testing::Eventually;

constexpr const char* kPrinter = "Disc Printer";
// The fed reply for a label that went to the printer and ended whole, and cut short.
constexpr std::uint32_t kFedWhole = driver::kFedToPrinter | driver::kFedTellsEnd | driver::kFedEndedWhole;
constexpr std::uint32_t kFedCut = driver::kFedToPrinter | driver::kFedTellsEnd | driver::kFedCutShort;
// The scheduler has no job of this id or above.
constexpr int kUnknownJobs = 900000;

// The scheduler's side: the one queue, its jobs (all of user "ann", each running its backend
// until it is held), and the jobs a backend handed back, held until released with the status
// the backend gave them. Holding a job stops its backend, as the scheduler does.
class HoldingSpooler final : public test::NullSpooler {
public:
    std::vector<spooler::PrinterInfo> printers;

    std::optional<std::vector<spooler::PrinterInfo>> ListPrinters(std::string*) override { return printers; }
    spooler::JobLookup GetJob(int jobId, spooler::JobInfo* job, std::string*) override {
        std::lock_guard lock(mutex_);
        if (jobId >= kUnknownJobs) return spooler::JobLookup::Unknown;
        *job = spooler::JobInfo();
        job->id = jobId;
        job->queue = kPrinter;
        job->owner = "ann";
        job->state = pending_.contains(jobId) ? spooler::JobState::Pending : spooler::JobState::Processing;
        // The scheduler tells when it began to process a job in whole seconds: every run here
        // begins in the same one.
        job->processingSince = std::chrono::sys_seconds(std::chrono::seconds(1000));
        if (held_.contains(jobId)) {
            job->state = spooler::JobState::Held;
            job->holdUntil = "indefinite";
            job->printerMessage = kSentBackStatus;
        }
        return spooler::JobLookup::Found;
    }
    bool HoldJob(int jobId, std::string*) override {
        std::lock_guard lock(mutex_);
        if (backend_ > 0 && jobId == backendJob_) ::kill(backend_, SIGTERM);
        return true;
    }
    void Running(pid_t backend, int jobId = 0) {
        std::lock_guard lock(mutex_);
        backend_ = backend;
        backendJob_ = jobId;
    }
    bool ReleaseJob(int jobId, std::string*) override {
        std::lock_guard lock(mutex_);
        if (held_.erase(jobId) == 0) return false;
        released_.push_back(jobId);
        return true;
    }
    void Hold(int jobId) {
        std::lock_guard lock(mutex_);
        held_.insert(jobId);
    }
    // The job waits at the scheduler: it does not run yet.
    void Pending(int jobId) {
        std::lock_guard lock(mutex_);
        pending_.insert(jobId);
    }
    std::vector<int> Released() const {
        std::lock_guard lock(mutex_);
        return released_;
    }

private:
    mutable std::mutex mutex_;
    pid_t backend_ = -1;
    int backendJob_ = 0;
    std::set<int> held_;
    std::set<int> pending_;
    std::vector<int> released_;
};

class DaemonClaimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        socketPath_ = root_ / "p";
        port_ = "qovas:" + socketPath_.string();
        spooler::PrinterInfo queue;
        queue.name = kPrinter;
        queue.deviceUri = port_;
        spooler_->printers.push_back(queue);
        ASSERT_TRUE(socketPrinter_.Listen(socketPath_));
        socketPrinter_.Start();
        // A job not named within a second is not the run's.
        daemon_ = std::make_unique<MonitorDaemon>(spooler_, LanguageMonitor::Options{},
                                                  MonitorDaemon::DefaultTrustedUids(), 1000ms);
        std::string error;
        ASSERT_TRUE(daemon_->Start(&error)) << error;
        const Bytes stream = testing::CommandStream(256 << 10, 3);
        job_ = root_ / "job.prn";
        std::ofstream(job_, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        stream_ = stream;
    }
    void TearDown() override {
        daemon_.reset();
        socketPrinter_.Stop();
    }

    // The daemon again, with the group of its operators (its log's rates start afresh).
    void Restart(const std::string& operatorGroup) {
        daemon_.reset();
        daemon_ = std::make_unique<MonitorDaemon>(spooler_, LanguageMonitor::Options{},
                                                  MonitorDaemon::DefaultTrustedUids(), 1000ms, operatorGroup);
        std::string error;
        ASSERT_TRUE(daemon_->Start(&error)) << error;
    }

    // Job `jobId` through the backend: its exit code.
    int PrintJob(std::uint32_t jobId) {
        ChildRun backend(
            test::BuildDir() / "bin" / "qovas", {std::to_string(jobId), "ann", "doc", "1", "", job_.string()},
            {"DEVICE_URI=" + port_, std::string("PRINTER=") + kPrinter}, -1, root_ / "backend.err");
        EXPECT_TRUE(backend.Started());
        spooler_->Running(backend.pid(), static_cast<int>(jobId));
        const int status = backend.Wait();
        spooler_->Running(-1);
        // The scheduler holds a job its backend handed back.
        if (status == kBackendHold) spooler_->Hold(static_cast<int>(jobId));
        return status;
    }

    // The daemon again with `bounds` on its jobs.
    void RestartWith(JobServer::Bounds bounds) {
        daemon_.reset();
        daemon_ = std::make_unique<MonitorDaemon>(spooler_, LanguageMonitor::Options{},
                                                  MonitorDaemon::DefaultTrustedUids(), 1000ms);
        daemon_->SetJobBounds(bounds);
        std::string error;
        ASSERT_TRUE(daemon_->Start(&error)) << error;
    }
    // A job started on a connection of the test's own, as a backend starts it: the connection,
    // once the daemon has started the job on the port.
    std::optional<ipc::SeqPacketSocket> OpenJob(std::uint32_t jobId) {
        auto socket = ipc::SeqPacketSocket::Connect(JobServer::SocketPath(port_));
        if (!socket) return std::nullopt;
        JobRequest start{.kind = JobMessageKind::Start, .jobId = jobId, .printer = kPrinter};
        if (!socket->Send(*EncodeJobRequest(start))) return std::nullopt;
        const auto reply = socket->Receive(64, 60s);
        if (!reply || ParseJobReply(*reply)->result != JobResult::Ok) return std::nullopt;
        return socket;
    }
    // The daemon's last word on a job it ended: deleted, then the connection closed.
    static bool HeardDeletedAndClosed(ipc::SeqPacketSocket& socket) {
        const auto reply = socket.Receive(64, 60s);
        if (!reply) return false;
        const auto parsed = ParseJobReply(*reply);
        return parsed && parsed->result == JobResult::Cancelled &&
               (parsed->reasons & kReasonJobDeleted) != 0 && !socket.Receive(64, 60s);
    }
    // How many jobs the printer was woken for (each job's start wakes it).
    std::size_t Wakes() const {
        const auto wake = driver::WakePacket(true);
        const Bytes bytes(wake.bytes().begin(), wake.bytes().end());
        std::size_t count = 0;
        for (const auto& p : printer_.Received()) count += Bytes(p.bytes().begin(), p.bytes().end()) == bytes;
        return count;
    }

    // The printer held for a run, as the device library takes it: once the daemon says the
    // printer may hold something not the run's, the run asks again until it is seen empty (the
    // virtual printer holds nothing here), so that its first label goes alone.
    ipc::SeqPacketSocket Claim() {
        auto socket = ipc::SeqPacketSocket::Connect(driver::ClaimSocketPath(port_));
        EXPECT_TRUE(socket);
        EXPECT_EQ(Ask(*socket, ClaimCode::Claim), driver::kClaimTaken);
        EXPECT_TRUE(Eventually([&] { return Ask(*socket, ClaimCode::Holds) == driver::kHoldsTells; }, 30s));
        return std::move(*socket);
    }
    // Another user's raw writes of `page`'s first `sent` bytes, 4000 at a time, once the daemon
    // has seen the printer empty and the question that saw it has left the port: a page cut
    // into raw writes would take that question's closing packets as more of its data. What the
    // printer read before is forgotten; returns once it has read the writes.
    void WriteRawOnceSeenEmpty(const Bytes& page, std::size_t sent) {
        printer_.SetJobActiveAnswers(0);
        {
            auto probe = Claim();
            Ask(probe, ClaimCode::Release);
        }
        ASSERT_TRUE(Eventually([&] { return !DocumentOpen(); }, 30s));
        kept_.Clear();
        for (std::size_t at = 0; at < sent; at += 4000) {
            const auto piece = std::span(page).subspan(at, std::min<std::size_t>(4000, sent - at));
            ASSERT_EQ(
                Pipe({driver::kPipeWriteNow, 0, kPrinter, "", Bytes(piece.begin(), piece.end()), false}),
                driver::kPipeAccepted);
        }
        // The printer reads the writes as one stream, whatever connection each came on.
        ASSERT_TRUE(Eventually([&] { return kept_.Bytes().size() >= sent; }, 30s));
    }
    // Whether a document (a label, or the daemon's own questions) has the port open.
    bool DocumentOpen() const {
        const auto port = daemon_->Monitor().Find(port_);
        if (!port) return false;
        std::lock_guard lock(port->ClaimLock());
        return (port->ClaimBitsLocked() & MonitorPort::kClaimDocument) != 0;
    }
    // One request on the pipe socket: the reply's result (0 when none came).
    std::uint32_t Pipe(const driver::PipeRequest& request) const {
        auto socket = ipc::SeqPacketSocket::Connect(driver::PipeClient::SocketPath(port_));
        if (!socket || !socket->Send(*driver::EncodePipeRequest(request))) return 0;
        const auto reply = socket->Receive(4096, 60s);
        return reply ? driver::ParsePipeReply(*reply)->result : 0;
    }
    // Lets `user` through the test's folders down to the port's sockets.
    void OpenFoldersToOthers() const {
        for (auto folder = driver::PipeClient::SocketPath(port_).parent_path();
             folder.string().starts_with(root_.path().string()); folder = folder.parent_path())
            std::filesystem::permissions(folder, std::filesystem::perms::others_exec,
                                         std::filesystem::perm_options::add);
    }
    // The reply's value (its code for a claim or a release); of the fed reply, the bits of the
    // document and its course: the printer's word on the print is FedPrint's.
    static std::uint32_t Ask(ipc::SeqPacketSocket& socket, ClaimCode code, std::uint32_t value = 0) {
        const std::uint32_t answer = AskWhole(socket, code, value);
        return code == ClaimCode::Fed && answer < 0xFFFFFFFEu ? answer & ~kPrintBits : answer;
    }
    static std::uint32_t AskWhole(ipc::SeqPacketSocket& socket, ClaimCode code, std::uint32_t value = 0) {
        socket.Send(driver::EncodeClaimMessage({static_cast<std::uint32_t>(code), value, 1}));
        const auto reply = socket.Receive(16, 10s);
        if (!reply) return 0xFFFFFFFFu;
        const auto message = driver::ParseClaimMessage(*reply);
        return message
                   ? (code == ClaimCode::Claim || code == ClaimCode::Release ? message->code : message->value)
                   : 0xFFFFFFFEu;
    }
    // The fed reply's word on the print of job `jobId`.
    static std::uint32_t FedPrint(ipc::SeqPacketSocket& socket, std::uint32_t jobId) {
        return AskWhole(socket, ClaimCode::Fed, jobId) & kPrintBits;
    }
    static constexpr std::uint32_t kPrintBits =
        driver::kFedTellsPrint | driver::kFedPrinted | driver::kFedNotPrinted | driver::kFedPrintUnheard;

    test::TempRoot root_;
    std::filesystem::path socketPath_, job_;
    std::string port_;
    Bytes stream_;
    std::shared_ptr<HoldingSpooler> spooler_ = std::make_shared<HoldingSpooler>();
    sim::StatusPrinter printer_;
    testing::KeptStream kept_;
    sim::SocketPrinter socketPrinter_{printer_, kept_.Handlers()};
    std::unique_ptr<MonitorDaemon> daemon_;
};

TEST_F(DaemonClaimTest, OnlyTheRunsLabelsReachThePrinterAndTheRestPrintsAfterTheRun) {
    auto run = Claim();
    Ask(run, ClaimCode::Label, 7);
    EXPECT_EQ(PrintJob(7), kBackendOk);
    EXPECT_TRUE(kept_.Bytes() == stream_);
    EXPECT_EQ(Ask(run, ClaimCode::Fed, 7), kFedWhole);
    // The printer said it holds no job after the label's end: it printed it.
    EXPECT_EQ(FedPrint(run, 7), driver::kFedTellsPrint | driver::kFedPrinted);

    // A print from elsewhere: back to the spooler, nothing of it at the printer.
    EXPECT_EQ(PrintJob(8), kBackendHold);
    EXPECT_EQ(kept_.Bytes().size(), stream_.size());
    EXPECT_EQ(Ask(run, ClaimCode::Fed, 8), 0u);
    EXPECT_TRUE(spooler_->Released().empty());

    EXPECT_EQ(Ask(run, ClaimCode::Release), driver::kClaimOk);
    ASSERT_TRUE(Eventually([&] { return spooler_->Released() == std::vector<int>{8}; }, 10s));
    // Released, it prints as any job.
    EXPECT_EQ(PrintJob(8), kBackendOk);
    EXPECT_EQ(kept_.Bytes().size(), 2 * stream_.size());
}

// A started job whose data stops keeps the port only for its bound: it is ended as a job cut
// short, and its client, still there, hears that its job was deleted.
TEST_F(DaemonClaimTest, AStartedJobThatSendsNothingIsEndedAtItsBoundAndTheNextJobPrints) {
    RestartWith({.dataWait = 1500ms, .labelTurn = 60s});
    auto silent = OpenJob(5);
    ASSERT_TRUE(silent);
    const Bytes first(stream_.begin(), stream_.begin() + 4096);
    ASSERT_TRUE(silent->Send(*EncodeJobRequest({.kind = JobMessageKind::Data, .data = first})));
    ASSERT_TRUE(silent->Receive(64, 60s));
    EXPECT_EQ(PrintJob(6), kBackendOk);
    EXPECT_TRUE(HeardDeletedAndClosed(*silent));
}

// The filters ahead of a backend may take any time to make a job's first bytes: the bound on
// a started job's silence counts from its first data, so a job whose data comes after the
// bound has passed prints whole.
TEST_F(DaemonClaimTest, AJobWhoseFirstDataComesAfterItsBoundPrints) {
    RestartWith({.dataWait = 1000ms, .labelTurn = 60s});
    auto slow = OpenJob(5);
    ASSERT_TRUE(slow);
    std::this_thread::sleep_for(2500ms);  // its filters are still at work
    for (std::size_t at = 0; at < stream_.size(); at += kMaxJobDataBytes) {
        const Bytes piece(
            stream_.begin() + static_cast<std::ptrdiff_t>(at),
            stream_.begin() + static_cast<std::ptrdiff_t>(std::min(stream_.size(), at + kMaxJobDataBytes)));
        ASSERT_TRUE(slow->Send(*EncodeJobRequest({.kind = JobMessageKind::Data, .data = piece})));
        const auto reply = slow->Receive(64, 60s);
        ASSERT_TRUE(reply);
        ASSERT_EQ(ParseJobReply(*reply)->result, JobResult::Ok);
        ASSERT_EQ(ParseJobReply(*reply)->accepted, piece.size());
    }
    ASSERT_TRUE(slow->Send(*EncodeJobRequest({.kind = JobMessageKind::End})));
    const auto end = slow->Receive(64, 60s);
    ASSERT_TRUE(end);
    EXPECT_EQ(ParseJobReply(*end)->result, JobResult::Ok);
    EXPECT_TRUE(kept_.Bytes() == stream_);
}

// How each label's document ended, as the fed reply tells it: whole only when its backend
// ended it after the print's end command; cut short when its data stopped inside a command or
// before the print's end, its backend aborted it or went away, or it fell silent; neither
// while it is on its way. A job cut short is ended at the printer with the print's end, so
// the next label's data reaches the printer as a job of its own.
TEST_F(DaemonClaimTest, TheFedReplyTellsHowEachLabelsDocumentEnded) {
    enum class Ending { End, Aborted, Silent, Gone, None };
    struct Row {
        const char* name;
        std::size_t bytes;  // of the stream, from its start
        Ending ending;
        std::uint32_t fed;
    };
    const std::size_t all = stream_.size();
    const std::size_t beforeItsEnd = all - kJobEndCommand.size();
    const Row rows[] = {
        {"ended whole", all, Ending::End, kFedWhole},
        {"ended between commands before the print's end", beforeItsEnd, Ending::End, kFedCut},
        {"ended inside a command", 4096, Ending::End, kFedCut},
        {"aborted by its backend", 4096, Ending::Aborted, kFedCut},
        {"cut for silence", 4096, Ending::Silent, kFedCut},
        {"backend gone mid-command", 4096, Ending::Gone, kFedCut},
        {"still on its way", 4096, Ending::None, driver::kFedToPrinter | driver::kFedTellsEnd},
    };
    RestartWith({.dataWait = 1500ms, .labelTurn = 60s});
    auto run = Claim();
    std::uint32_t jobId = 20;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kept_.Clear();
        const std::uint32_t label = jobId++;
        Ask(run, ClaimCode::Label, label);
        auto job = OpenJob(label);
        ASSERT_TRUE(job);
        for (std::size_t at = 0; at < row.bytes; at += kMaxJobDataBytes) {
            const auto piece = std::span(stream_).subspan(at, std::min(row.bytes - at, kMaxJobDataBytes));
            ASSERT_TRUE(job->Send(*EncodeJobRequest(
                {.kind = JobMessageKind::Data, .data = Bytes(piece.begin(), piece.end())})));
            const auto reply = job->Receive(64, 60s);
            ASSERT_TRUE(reply);
            ASSERT_EQ(ParseJobReply(*reply)->accepted, piece.size());
        }
        switch (row.ending) {
            case Ending::End:
            case Ending::Aborted:
                ASSERT_TRUE(job->Send(
                    *EncodeJobRequest({.kind = JobMessageKind::End,
                                       .endFlags = row.ending == Ending::Aborted ? kJobEndAborted : 0u})));
                ASSERT_TRUE(job->Receive(64, 60s));
                break;
            case Ending::Silent:
                EXPECT_TRUE(HeardDeletedAndClosed(*job));
                break;
            case Ending::Gone:
                job.reset();
                break;
            case Ending::None:
                EXPECT_EQ(Ask(run, ClaimCode::Fed, label), row.fed);
                job.reset();  // it ends now, so that the next row's job has the port
                break;
        }
        if (row.fed == kFedWhole) {
            EXPECT_TRUE(Eventually([&] { return Ask(run, ClaimCode::Fed, label) == kFedWhole; }, 20s))
                << std::hex << Ask(run, ClaimCode::Fed, label);
            EXPECT_TRUE(kept_.Bytes() == stream_);
            continue;
        }
        // The cut job's last command completed, then the print's end: the next label is a job
        // of its own, whole. The fed reply says cut short by the time the printer has the
        // print's end (a run asks as soon as the printer holds the print).
        const Bytes end = [] {
            Bytes bytes;
            for (const auto& packet : {formatter::EndOfOutputPacket(), formatter::JobEndPacket()})
                bytes.insert(bytes.end(), packet.begin(), packet.end());
            return bytes;
        }();
        const auto endsWithEnd = [&] {
            const Bytes kept = kept_.Bytes();
            return kept.size() >= end.size() &&
                   std::equal(end.begin(), end.end(), kept.end() - static_cast<std::ptrdiff_t>(end.size()));
        };
        ASSERT_TRUE(Eventually(endsWithEnd, 20s));
        EXPECT_EQ(Ask(run, ClaimCode::Fed, label), kFedCut) << std::hex << Ask(run, ClaimCode::Fed, label);
        const Bytes cut = kept_.Bytes();
        ASSERT_GE(cut.size(), row.bytes + end.size());
        EXPECT_TRUE(std::equal(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(row.bytes),
                               cut.begin()));
        const std::size_t completed = row.bytes < 8 + 60000 ? 8 + 60000 : row.bytes;
        EXPECT_EQ(cut.size(), completed + end.size());
        const std::uint32_t next = jobId++;
        Ask(run, ClaimCode::Label, next);
        kept_.Clear();
        EXPECT_EQ(PrintJob(next), kBackendOk);
        EXPECT_TRUE(kept_.Bytes() == stream_);
        EXPECT_EQ(Ask(run, ClaimCode::Fed, next), kFedWhole);
    }
    // A job the run never had fed is none of these.
    EXPECT_EQ(Ask(run, ClaimCode::Fed, 999), 0u);
}

// Which job starts is the spooler's word and the peer's uid, never the start's: a start
// naming a job the spooler does not run now, a second start of the job on the port, and any
// start of the spooler's own user (whom the filters run as) are refused, each with a line in
// the log; the real job prints, and the printer is woken for it alone.
TEST_F(DaemonClaimTest, OnlyAJobTheSpoolerRunsStartsOnceAndTheSpoolersUserStartsNone) {
    const std::size_t wakes = Wakes();
    const auto startOn = [&](ipc::SeqPacketSocket& socket, std::uint32_t jobId) -> std::optional<JobResult> {
        JobRequest start{.kind = JobMessageKind::Start, .jobId = jobId, .printer = kPrinter};
        if (!socket.Send(*EncodeJobRequest(start))) return std::nullopt;
        const auto reply = socket.Receive(64, 60s);
        if (!reply) return std::nullopt;
        return ParseJobReply(*reply)->result;
    };
    ::testing::internal::CaptureStderr();
    spooler_->Pending(8);
    auto notRun = ipc::SeqPacketSocket::Connect(JobServer::SocketPath(port_));
    ASSERT_TRUE(notRun);
    EXPECT_EQ(startOn(*notRun, 8), JobResult::Failed);

    auto real = OpenJob(5);
    ASSERT_TRUE(real);
    auto second = ipc::SeqPacketSocket::Connect(JobServer::SocketPath(port_));
    ASSERT_TRUE(second);
    EXPECT_EQ(startOn(*second, 5), JobResult::Failed);

    const passwd* lp = ::geteuid() == 0 ? ::getpwnam("lp") : nullptr;
    if (lp != nullptr) {
        const auto path = JobServer::SocketPath(port_);
        // Passable for lp from the test's folder down to the socket (it lies below it).
        for (auto folder = path.parent_path(); folder.string().starts_with(root_.path().string());
             folder = folder.parent_path())
            std::filesystem::permissions(folder, std::filesystem::perms::others_exec,
                                         std::filesystem::perm_options::add);
        const test::ChildRun asLp = test::RunInChild(
            [&]() -> std::string {
                auto socket = ipc::SeqPacketSocket::Connect(path);
                if (!socket) return "no connection";
                JobRequest start{
                    .kind = JobMessageKind::Start, .jobId = 6, .printer = kPrinter, .user = "lp"};
                socket->Send(*EncodeJobRequest(start));
                return socket->Receive(64, 30s) ? "answered" : "closed";
            },
            "lp");
        EXPECT_EQ(asLp.text, "closed");
    }

    for (std::size_t at = 0; at < stream_.size(); at += kMaxJobDataBytes) {
        const Bytes piece(
            stream_.begin() + static_cast<std::ptrdiff_t>(at),
            stream_.begin() + static_cast<std::ptrdiff_t>(std::min(stream_.size(), at + kMaxJobDataBytes)));
        ASSERT_TRUE(real->Send(*EncodeJobRequest({.kind = JobMessageKind::Data, .data = piece})));
        ASSERT_TRUE(real->Receive(64, 60s));
    }
    ASSERT_TRUE(real->Send(*EncodeJobRequest({.kind = JobMessageKind::End})));
    const auto end = real->Receive(64, 60s);
    ASSERT_TRUE(end);
    EXPECT_EQ(ParseJobReply(*end)->result, JobResult::Ok);
    EXPECT_TRUE(kept_.Bytes() == stream_);
    EXPECT_EQ(Wakes(), wakes + 1);
    daemon_.reset();  // its log's rates flushed
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("refused job 8 of process " + std::to_string(::getpid())), std::string::npos) << log;
    EXPECT_NE(log.find("the spooler does not run job 8 now"), std::string::npos) << log;
    EXPECT_NE(log.find("refused job 5 of process " + std::to_string(::getpid()) + " (uid " +
                       std::to_string(::geteuid()) + "), a second start of a job that waits or runs"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("job 8 started on the port"), std::string::npos) << log;
    EXPECT_EQ(log.find("job 6 started on the port"), std::string::npos) << log;
    if (lp != nullptr) {
        EXPECT_NE(log.find("refused a job from uid " + std::to_string(lp->pw_uid)), std::string::npos) << log;
    }
}

// Twenty jobs queue behind a job on the port, each from a process of its own that exits
// right after its start, and two of a client that hangs up later (its third at once is
// refused): none of them is ever started on the port (the printer is woken for the job on it
// and the next real one only), and the next real job prints at once.
TEST_F(DaemonClaimTest, JobsWhoseClientsWentAwayWhileTheyQueuedNeverReachThePort) {
    auto holder = OpenJob(5);
    ASSERT_TRUE(holder);
    const std::size_t wakes = Wakes();
    {
        testing::SilentJobs dead(JobServer::SocketPath(port_), 100, 20, false);
        ASSERT_TRUE(dead.Sent());
    }
    {
        // One client has at most two jobs waiting: its third is refused at once.
        std::vector<ipc::SeqPacketSocket> mine;
        for (int i = 0; i < 3; ++i) {
            auto socket = ipc::SeqPacketSocket::Connect(JobServer::SocketPath(port_));
            ASSERT_TRUE(socket);
            mine.push_back(std::move(*socket));
        }
        for (std::uint32_t i = 0; i < 3; ++i) {
            JobRequest start{.kind = JobMessageKind::Start, .jobId = 200 + i, .printer = kPrinter};
            ASSERT_TRUE(mine[i].Send(*EncodeJobRequest(start)));
        }
        const auto refused = mine[2].Receive(64, 60s);
        ASSERT_TRUE(refused);
        EXPECT_EQ(ParseJobReply(*refused)->result, JobResult::Failed);
    }  // and the two waiting go away too
    ASSERT_TRUE(holder->Send(*EncodeJobRequest({.kind = JobMessageKind::End})));
    ASSERT_TRUE(holder->Receive(64, 60s));
    EXPECT_EQ(PrintJob(6), kBackendOk);
    EXPECT_TRUE(kept_.Bytes() == stream_);
    EXPECT_EQ(Wakes(), wakes + 1);
    auto run = Claim();
    for (std::uint32_t job : {100u, 119u, 200u, 201u}) EXPECT_EQ(Ask(run, ClaimCode::Fed, job), 0u) << job;
}

// While a run holds the printer, a job that started before it and sends nothing keeps the port
// only its turn once a label waits, and twenty jobs that are no labels, each held open by a
// process of its own, wait beside each other and go back to the spooler: the label prints
// and none of theirs reaches the printer.
TEST_F(DaemonClaimTest, JobsHeldOpenCostARunsLabelNoMoreThanItsTurn) {
    RestartWith({.dataWait = 60s, .labelTurn = 1500ms});
    auto before = OpenJob(5);
    ASSERT_TRUE(before);
    testing::SilentJobs open(JobServer::SocketPath(port_), 100, 20, true);
    ASSERT_TRUE(open.Sent());
    auto run = Claim();
    Ask(run, ClaimCode::Label, 7);
    EXPECT_EQ(PrintJob(7), kBackendOk);
    EXPECT_TRUE(kept_.Bytes() == stream_);
    EXPECT_TRUE(HeardDeletedAndClosed(*before));
    EXPECT_EQ(Ask(run, ClaimCode::Fed, 7), kFedWhole);
    for (std::uint32_t job = 100; job < 120; ++job) EXPECT_EQ(Ask(run, ClaimCode::Fed, job), 0u) << job;

    open.Leave();
}

// A job the scheduler runs again once its start's document has ended (a retry, a release after
// a hold) starts again, though its new run began within the same second as the last.
TEST_F(DaemonClaimTest, AJobRetriedWithinTheSameSecondPrintsAgain) {
    EXPECT_EQ(PrintJob(5), kBackendOk);
    EXPECT_EQ(PrintJob(5), kBackendOk);
    EXPECT_EQ(kept_.Bytes().size(), 2 * stream_.size());
}

// What the fed reply says of a label when something else reached the port between its
// admission and its end: the run's own raw write or item question in that time marks it
// disturbed (the run may write; the printer then holds more than the label); the same before
// the label's admission or after its end, the label's own transaction, and a write the run's
// hold refused (lp's) do not.
TEST_F(DaemonClaimTest, TheFedReplySaysDisturbedWhenAnotherWriteCameBetweenALabelsStartAndItsEnd) {
    const auto pipe = [this](const driver::PipeRequest& request) -> std::uint32_t {
        auto socket = ipc::SeqPacketSocket::Connect(driver::PipeClient::SocketPath(port_));
        if (!socket || !socket->Send(*driver::EncodePipeRequest(request))) return 0;
        const auto reply = socket->Receive(4096, 60s);
        return reply ? driver::ParsePipeReply(*reply)->result : 0;
    };
    const driver::BidiPacket get = driver::GetItemPacket(0x0011);
    const Bytes itemGet(get.bytes().begin(), get.bytes().end());
    const passwd* lp = ::geteuid() == 0 ? ::getpwnam("lp") : nullptr;
    if (lp != nullptr) {
        for (auto folder = driver::PipeClient::SocketPath(port_).parent_path();
             folder.string().starts_with(root_.path().string()); folder = folder.parent_path())
            std::filesystem::permissions(folder, std::filesystem::perms::others_exec,
                                         std::filesystem::perm_options::add);
    }
    enum class When { BeforeAdmission, During, AfterEnd };
    struct Row {
        const char* name;
        When when;
        std::function<std::uint32_t(std::uint32_t label)> act;  // the pipe's reply
        std::uint32_t reply;
        bool disturbed;
    };
    const auto rawWrite = [&](std::uint32_t) {
        return pipe({driver::kPipeWriteNow, 0, kPrinter, "", {1, 2, 3}, false});
    };
    const auto question = [&](std::uint32_t) {
        return pipe({driver::kPipeTransaction, 64, kPrinter, "", itemGet, false});
    };
    const auto ownTransaction = [&](std::uint32_t label) {
        return pipe({driver::kPipeJobTransaction, 64, kPrinter, "", itemGet, false, 0, label});
    };
    const auto lpWrite = [&](std::uint32_t) -> std::uint32_t {
        if (lp == nullptr) return driver::kPipeBusy;
        const test::ChildRun asLp = test::RunInChild(
            [&] {
                return std::to_string(pipe({driver::kPipeWriteNow, 0, kPrinter, "", {1, 2, 3}, false}));
            },
            "lp");
        return static_cast<std::uint32_t>(std::stoul("0" + asLp.text));
    };
    const Row rows[] = {
        {"the run's raw write during the label", When::During, rawWrite, driver::kPipeAccepted, true},
        {"the run's item question during the label", When::During, question, driver::kPipeReplyData, true},
        {"a transaction of the label's own job", When::During, ownTransaction, driver::kPipeReplyData, false},
        {"the run's raw write before the label's admission", When::BeforeAdmission, rawWrite,
         driver::kPipeAccepted, false},
        {"the run's raw write after the label's end", When::AfterEnd, rawWrite, driver::kPipeAccepted, false},
        {"lp's raw write during the label, refused", When::During, lpWrite, driver::kPipeBusy, false},
    };
    auto run = Claim();
    std::uint32_t label = 30;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ++label;
        Ask(run, ClaimCode::Label, label);
        if (row.when == When::BeforeAdmission) {
            EXPECT_EQ(row.act(label), row.reply);
        }
        auto job = OpenJob(label);
        ASSERT_TRUE(job);
        if (row.when == When::During) {
            EXPECT_EQ(row.act(label), row.reply);
        }
        for (std::size_t at = 0; at < stream_.size(); at += kMaxJobDataBytes) {
            const auto piece =
                std::span(stream_).subspan(at, std::min(stream_.size() - at, kMaxJobDataBytes));
            ASSERT_TRUE(job->Send(*EncodeJobRequest(
                {.kind = JobMessageKind::Data, .data = Bytes(piece.begin(), piece.end())})));
            ASSERT_TRUE(job->Receive(64, 60s));
        }
        ASSERT_TRUE(job->Send(*EncodeJobRequest({.kind = JobMessageKind::End})));
        ASSERT_TRUE(job->Receive(64, 60s));
        if (row.when == When::AfterEnd) {
            EXPECT_EQ(row.act(label), row.reply);
        }
        EXPECT_EQ(Ask(run, ClaimCode::Fed, label), kFedWhole | (row.disturbed ? driver::kFedDisturbed : 0u))
            << std::hex << Ask(run, ClaimCode::Fed, label);
    }
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// What a run taking the printer learns of what it holds, for each kind of request admitted
// before the claim, with the printer holding what it was sent (it answers the job status query
// "still active"): the claim's reply says something not the run's may be there, and whether a
// print under way ended while the claim waited or was stopped between commands (with a log
// line); no byte of it reaches the printer after the reply; the holds question says the same
// until the printer is emptied, then that it holds nothing, and the run's label goes whole
// and alone.
TEST_F(DaemonClaimTest, TheClaimSaysWhatThePrinterMayHoldAndNoPrintGoesOnAfterIt) {
    const auto file = root_ / "page.out";
    {
        const Bytes page = testing::CommandStream(600 << 10, 9);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    }
    const Bytes page = testing::CommandStream(4000, 4);
    const driver::BidiPacket get = driver::GetItemPacket(0x0011);
    const Bytes itemGet(get.bytes().begin(), get.bytes().end());
    std::optional<ipc::SeqPacketSocket> job;
    std::jthread ender;
    // A job on the port with `bytes` of its data sent (a piece ending inside a command, or all).
    const auto startJob = [&](std::uint32_t jobId, std::size_t bytes) {
        job = OpenJob(jobId);
        ASSERT_TRUE(job);
        for (std::size_t at = 0; at < bytes; at += kMaxJobDataBytes) {
            const auto piece = std::span(stream_).subspan(at, std::min(bytes - at, kMaxJobDataBytes));
            ASSERT_TRUE(job->Send(*EncodeJobRequest(
                {.kind = JobMessageKind::Data, .data = Bytes(piece.begin(), piece.end())})));
            ASSERT_TRUE(job->Receive(64, 60s));
        }
    };
    struct Row {
        const char* name;
        std::function<void()> admit;  // before the claim
        std::uint32_t holds;          // the claim's reply value
        std::string line;             // what the log says of it
    };
    constexpr std::uint32_t kOutside = driver::kHoldsTells | driver::kHoldsOutside;
    const Row rows[] = {
        {"a raw write of a page",
         [&] {
             EXPECT_EQ(Pipe({driver::kPipeWriteNow, 0, kPrinter, "", page, false}), driver::kPipeAccepted);
         },
         kOutside, ""},
        {"a transaction",
         [&] {
             EXPECT_EQ(Pipe({driver::kPipeTransaction, 64, kPrinter, "", itemGet, false}),
                       driver::kPipeReplyData);
         },
         kOutside, ""},
        {"a command file under way",
         [&] {
             // The printer's answer about a held job, given for the row before, may still stand
             // (busy, for 10 s) on a loaded machine: the file is sent again until taken.
             std::uint32_t sent = driver::kPipeBusy;
             const auto until = std::chrono::steady_clock::now() + 30s;
             while ((sent = driver::PipeClient(port_).SendFile(kPrinter, file)) == driver::kPipeBusy &&
                    std::chrono::steady_clock::now() < until)
                 std::this_thread::sleep_for(250ms);
             EXPECT_EQ(sent, driver::kPipeAccepted);
             ASSERT_TRUE(Eventually([&] { return !kept_.Bytes().empty(); }, 20s));
         },
         kOutside | driver::kHoldsStoppedPrint, "stopped a print under way between commands"},
        {"a print job's document under way", [&] { startJob(5, 4096); },
         kOutside | driver::kHoldsStoppedPrint, "stopped a print under way between commands"},
        {"a print job's document that ends while the claim waits",
         [&] {
             startJob(6, stream_.size());
             ender = std::jthread([&] {
                 std::this_thread::sleep_for(200ms);
                 job->Send(*EncodeJobRequest({.kind = JobMessageKind::End}));
             });
         },
         kOutside | driver::kHoldsWaitedForPrint, "ms for a print under way to end"},
    };
    std::uint32_t label = 40;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart("lpadmin");  // a daemon that has seen the printer empty, and its log's rates afresh
        printer_.SetJobActiveAnswers(0);
        {
            auto probe = Claim();
            Ask(probe, ClaimCode::Release);
        }
        kept_.Clear();
        ::testing::internal::CaptureStderr();
        row.admit();
        printer_.SetJobActiveAnswers(1 << 20);
        auto run = ipc::SeqPacketSocket::Connect(driver::ClaimSocketPath(port_));
        ASSERT_TRUE(run);
        run->Send(driver::EncodeClaimMessage({static_cast<std::uint32_t>(ClaimCode::Claim), 0, 1}));
        const auto reply = run->Receive(16, 10s);
        const std::size_t atClaim = kept_.Bytes().size();
        ASSERT_TRUE(reply);
        const auto taken = driver::ParseClaimMessage(*reply);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->code, driver::kClaimTaken);
        EXPECT_EQ(taken->value, row.holds) << std::hex << taken->value;
        if (ender.joinable()) ender.join();
        if (job) {
            // Its backend hears how it ended: the stopped one that the job was deleted.
            const auto end = job->Receive(64, 60s);
            ASSERT_TRUE(end);
            EXPECT_EQ(ParseJobReply(*end)->result,
                      (row.holds & driver::kHoldsStoppedPrint) != 0 ? JobResult::Cancelled : JobResult::Ok);
            job.reset();
        }
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(kept_.Bytes().size(), atClaim) << "a byte of it reached the printer after the claim";
        EXPECT_EQ(Ask(*run, ClaimCode::Holds) & driver::kHoldsOutside, driver::kHoldsOutside);

        // The run has the unit discard what the printer holds: then it holds nothing.
        printer_.SetJobActiveAnswers(0);
        EXPECT_TRUE(Eventually([&] { return Ask(*run, ClaimCode::Holds) == driver::kHoldsTells; }, 30s));
        kept_.Clear();
        Ask(*run, ClaimCode::Label, ++label);
        EXPECT_EQ(PrintJob(label), kBackendOk);
        EXPECT_TRUE(kept_.Bytes() == stream_);
        EXPECT_EQ(Ask(*run, ClaimCode::Fed, label), kFedWhole)
            << std::hex << Ask(*run, ClaimCode::Fed, label);
        run.reset();
        daemon_.reset();  // its log's rates flushed
        const std::string log = ::testing::internal::GetCapturedStderr();
        if (!row.line.empty()) {
            EXPECT_EQ(Occurrences(log, row.line), 1u) << log;
        }
    }
}

// A daemon that has just started knows nothing of what the printer holds: the claim asks the
// printer before it replies, and its "done" means empty, so that a run nobody disturbed hears
// nothing of prints from elsewhere; a printer that holds a job, or a write from elsewhere the
// daemon saw, still makes the reply say it may hold one. The question's document has ended
// when the reply comes, so nothing the run writes next can fall into it.
TEST_F(DaemonClaimTest, AFreshDaemonAsksThePrinterBeforeItAnswersTheClaim) {
    struct Row {
        const char* name;
        bool outsideWrite;  // a page written raw before the claim
        int activeAnswers;  // the printer's "still active" answers before "done"
        std::uint32_t holds;
    };
    constexpr std::uint32_t kOutside = driver::kHoldsTells | driver::kHoldsOutside;
    const Row rows[] = {
        {"the printer empty", false, 0, driver::kHoldsTells},
        {"the printer holding a job", false, 1 << 20, kOutside},
        {"a write from elsewhere seen, the printer empty", true, 0, kOutside},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart("lpadmin");  // a daemon that has just started
        printer_.SetJobActiveAnswers(row.activeAnswers);
        if (row.outsideWrite) {
            EXPECT_EQ(Pipe({driver::kPipeWriteNow, 0, kPrinter, "", testing::CommandStream(4000, 4), false}),
                      driver::kPipeAccepted);
        }
        auto run = ipc::SeqPacketSocket::Connect(driver::ClaimSocketPath(port_));
        ASSERT_TRUE(run);
        run->Send(driver::EncodeClaimMessage({static_cast<std::uint32_t>(ClaimCode::Claim), 0, 1}));
        const auto reply = run->Receive(16, 10s);
        ASSERT_TRUE(reply);
        if (!row.outsideWrite) {
            EXPECT_FALSE(DocumentOpen()) << "the claim was answered while its question was on the port";
        }
        const auto taken = driver::ParseClaimMessage(*reply);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->code, driver::kClaimTaken);
        EXPECT_EQ(taken->value, row.holds) << std::hex << taken->value;
        Ask(*run, ClaimCode::Release);
    }
    printer_.SetJobActiveAnswers(0);
}

// A print the printer holds from before the run is ahead of the run's first label: unless the
// run has it cleared and the printer is seen empty, the label's fed reply says it was not
// alone.
TEST_F(DaemonClaimTest, APrintHeldAheadOfTheLabelMakesItNotAlone) {
    printer_.SetJobActiveAnswers(1 << 20);
    EXPECT_EQ(Pipe({driver::kPipeWriteNow, 0, kPrinter, "", testing::CommandStream(4000, 4), false}),
              driver::kPipeAccepted);
    auto run = ipc::SeqPacketSocket::Connect(driver::ClaimSocketPath(port_));
    ASSERT_TRUE(run);
    EXPECT_EQ(Ask(*run, ClaimCode::Claim), driver::kClaimTaken);
    Ask(*run, ClaimCode::Label, 7);
    std::jthread backend([&] { EXPECT_EQ(PrintJob(7), kBackendOk); });
    EXPECT_TRUE(Eventually([&] { return (Ask(*run, ClaimCode::Fed, 7) & kFedWhole) == kFedWhole; }, 60s));
    EXPECT_EQ(Ask(*run, ClaimCode::Fed, 7), kFedWhole | driver::kFedDisturbed);
    // While the printer holds it, its word on the print is awaited; it comes as the printer
    // says it holds nothing more.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(FedPrint(*run, 7), driver::kFedTellsPrint);
    printer_.SetJobActiveAnswers(0);  // the label's document ends once the printer has printed
    EXPECT_TRUE(
        Eventually([&] { return FedPrint(*run, 7) == (driver::kFedTellsPrint | driver::kFedPrinted); }, 60s));
}

// Raw writes of someone else's page, the last before the run takes the printer, leave the
// printer inside a command of it: the claim closes the page as a job of its own (the command
// completed with zeros, the print's end, the job end) before anything of the run's, logged
// once; the printer then holds it, the run has it cleared, and its label goes alone and whole.
TEST_F(DaemonClaimTest, RawWritesCutMidPageByTheClaimAreClosedAsAJobOfTheirOwn) {
    const Bytes page = testing::CommandStream(200000, 5);
    constexpr std::size_t kSent = 100000;  // inside the second swath's data, which ends at 120016
    ASSERT_NO_FATAL_FAILURE(WriteRawOnceSeenEmpty(page, kSent));
    ASSERT_TRUE(kept_.Bytes() == Bytes(page.begin(), page.begin() + kSent));
    ::testing::internal::CaptureStderr();

    auto run = ipc::SeqPacketSocket::Connect(driver::ClaimSocketPath(port_));
    ASSERT_TRUE(run);
    run->Send(driver::EncodeClaimMessage({static_cast<std::uint32_t>(ClaimCode::Claim), 0, 1}));
    const auto reply = run->Receive(16, 10s);
    ASSERT_TRUE(reply);
    const auto taken = driver::ParseClaimMessage(*reply);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->code, driver::kClaimTaken);
    EXPECT_EQ(taken->value, driver::kHoldsTells | driver::kHoldsOutside) << std::hex << taken->value;
    Bytes closed(page.begin(), page.begin() + kSent);
    closed.resize(120016, 0);
    for (const auto& packet : {formatter::EndOfOutputPacket(), formatter::JobEndPacket()})
        closed.insert(closed.end(), packet.begin(), packet.end());
    EXPECT_TRUE(kept_.Bytes() == closed) << kept_.Bytes().size() << " bytes, not " << closed.size();

    // The unit discards what the printer holds (it says "done" here): then it holds nothing.
    EXPECT_TRUE(Eventually([&] { return Ask(*run, ClaimCode::Holds) == driver::kHoldsTells; }, 30s));
    kept_.Clear();
    Ask(*run, ClaimCode::Label, 41);
    EXPECT_EQ(PrintJob(41), kBackendOk);
    EXPECT_TRUE(kept_.Bytes() == stream_);
    EXPECT_EQ(Ask(*run, ClaimCode::Fed, 41), kFedWhole) << std::hex << Ask(*run, ClaimCode::Fed, 41);
    run.reset();
    daemon_.reset();  // its log's rates flushed
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Occurrences(log, "closed raw writes that had left the printer inside a job"), 1u) << log;
}

// Raw writes of someone else's page, then a print job before any run: where the writes left
// the printer inside a command or a job, the page is closed as a job of its own before the
// job's data (the command ended where the printer ends it, whatever else it read as its data
// meanwhile, the print's end and the job end), logged once; the job's stream then reaches the
// printer whole and read as commands, and a run taking the printer later finds nothing of the
// page left to close: no byte of it or of its closing reaches the printer again.
TEST_F(DaemonClaimTest, RawWritesLeftOpenAreClosedBeforeAJobsDataAndNeverAgain) {
    const Bytes page = testing::CommandStream(200000, 5);  // swaths' data end at 60008, 120016, 180024
    const Bytes closing = [] {
        Bytes bytes;
        for (const auto& packet : {formatter::EndOfOutputPacket(), formatter::JobEndPacket()})
            bytes.insert(bytes.end(), packet.begin(), packet.end());
        return bytes;
    }();
    struct Row {
        const char* name;
        std::size_t sent;     // of the page, in raw writes of 4000 bytes at most
        std::size_t itemEnd;  // where the printer's item it stopped in ends
        bool closed;
    };
    const Row rows[] = {
        {"inside a swath's data", 100000, 120016, true},
        {"between the swaths of the page", 120016, 120016, true},
        {"after the page's job end", page.size(), page.size(), false},
    };
    std::uint32_t jobId = 60;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Restart("lpadmin");  // its log's rates afresh
        ASSERT_NO_FATAL_FAILURE(WriteRawOnceSeenEmpty(page, row.sent));
        ::testing::internal::CaptureStderr();

        EXPECT_EQ(PrintJob(++jobId), kBackendOk);
        // The page as far as it went, what the printer read as the rest of its item, the
        // page's closing packets (when it was left open), then the job's stream whole.
        const Bytes kept = kept_.Bytes();
        const std::size_t expected = row.itemEnd + (row.closed ? closing.size() : 0) + stream_.size();
        // The streams' swath packets carry no check byte, which the printer tells each time.
        const auto outsideAnyPacket = [&] {
            std::vector<std::string> outside;
            for (const std::string& error : kept_.Errors())
                if (error.find("outside any packet") != std::string::npos) outside.push_back(error);
            return outside;
        };
        const auto errors = outsideAnyPacket();
        ASSERT_EQ(kept.size(), expected) << (errors.empty() ? "" : errors.front());
        EXPECT_TRUE(
            std::equal(page.begin(), page.begin() + static_cast<std::ptrdiff_t>(row.sent), kept.begin()));
        EXPECT_TRUE(std::equal(stream_.begin(), stream_.end(),
                               kept.end() - static_cast<std::ptrdiff_t>(stream_.size())));
        if (row.closed) {
            EXPECT_TRUE(std::equal(closing.begin(), closing.end(),
                                   kept.begin() + static_cast<std::ptrdiff_t>(row.itemEnd)));
        }
        EXPECT_TRUE(errors.empty()) << errors.front();

        // A run takes the printer: nothing of the page is left to close.
        auto run = ipc::SeqPacketSocket::Connect(driver::ClaimSocketPath(port_));
        ASSERT_TRUE(run);
        EXPECT_EQ(Ask(*run, ClaimCode::Claim), driver::kClaimTaken);
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(kept_.Bytes().size(), expected) << "the claim wrote to the printer";
        EXPECT_TRUE(outsideAnyPacket().empty()) << outsideAnyPacket().front();
        run.reset();
        daemon_.reset();  // its log's rates flushed
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Occurrences(log, "were closed as a job cut short before job"), row.closed ? 1u : 0u) << log;
        EXPECT_EQ(Occurrences(log, "closed raw writes that had left the printer inside a job"), 0u) << log;
    }
}

// Raw writes of someone else's page stopped inside a swath's data, then a print job started on
// the port, its start's packets read by the printer as more of that data, and stopped by a run
// taking the printer before any data of its own: the claim ends the swath where the printer
// ends it (zeros up to there, no further), then the page's print end and job end, and nothing
// of the page or the job reaches the printer after that.
TEST_F(DaemonClaimTest, TheClaimEndsARawCommandWhereThePrinterEndsItWhateverCameBetween) {
    const Bytes page = testing::CommandStream(200000, 5);
    constexpr std::size_t kSent = 100000, kSwathEnd = 120016;
    ASSERT_NO_FATAL_FAILURE(WriteRawOnceSeenEmpty(page, kSent));
    auto job = OpenJob(70);
    ASSERT_TRUE(job);
    ASSERT_GT(kept_.Bytes().size(), kSent) << "the job's start reached the printer";

    auto run = ipc::SeqPacketSocket::Connect(driver::ClaimSocketPath(port_));
    ASSERT_TRUE(run);
    EXPECT_EQ(Ask(*run, ClaimCode::Claim), driver::kClaimTaken);
    EXPECT_TRUE(HeardDeletedAndClosed(*job));
    Bytes ends;
    for (const auto& packet : {formatter::EndOfOutputPacket(), formatter::JobEndPacket()})
        ends.insert(ends.end(), packet.begin(), packet.end());
    // The printer reads the closing in its own time.
    EXPECT_TRUE(Eventually([&] { return kept_.Bytes().size() >= kSwathEnd + ends.size(); }, 30s));
    Bytes closed(page.begin(), page.begin() + kSent);
    const Bytes kept = kept_.Bytes();
    ASSERT_GE(kept.size(), kSwathEnd);
    closed.insert(closed.end(), kept.begin() + kSent, kept.begin() + kSwathEnd);
    closed.insert(closed.end(), ends.begin(), ends.end());
    EXPECT_TRUE(kept == closed) << kept.size() << " bytes, not " << closed.size();
    for (const std::string& error : kept_.Errors())
        EXPECT_EQ(error.find("outside any packet"), std::string::npos) << error;
}

// The filters' account naming jobs no run names, on 64 connections as fast as they are
// answered, while the run's label is on the port: each is answered busy at once (the scheduler
// holds no such job, or the account's places for jobs still to start are taken), none is
// closed unanswered, with a few log lines; the label's filter, of the same account, is served
// meanwhile, its requests never behind theirs nor dropped among them.
TEST_F(DaemonClaimTest, TransactionsNamingUnknownJobsDoNotHoldUpALabelsRequests) {
    const passwd* lp = ::geteuid() == 0 ? ::getpwnam("lp") : nullptr;
    if (lp == nullptr) GTEST_SKIP() << "needs root and the user lp (the filters' account)";
    OpenFoldersToOthers();
    const driver::BidiPacket get = driver::GetItemPacket(0x0011);
    const Bytes itemGet(get.bytes().begin(), get.bytes().end());
    auto run = Claim();
    Ask(run, ClaimCode::Label, 7);
    auto label = OpenJob(7);
    ASSERT_TRUE(label);
    ::testing::internal::CaptureStderr();
    std::vector<Bytes> unknown;
    for (std::uint32_t job = kUnknownJobs; job < kUnknownJobs + 64 * 32; ++job)
        unknown.push_back(*driver::EncodePipeRequest(
            {driver::kPipeJobTransaction, 64, kPrinter, "", itemGet, false, 0, job}));
    testing::UserFlood flood(lp->pw_uid, driver::PipeClient::SocketPath(port_), unknown, 64, 4s, 10s);
    ASSERT_TRUE(flood.Started());
    std::this_thread::sleep_for(500ms);
    // The label's filter asks, one request after another, as it does before its page.
    constexpr int kAsks = 20;
    const test::ChildRun filter = test::RunInChild(
        [&]() -> std::string {
            std::string heard;
            for (int i = 0; i < kAsks; ++i) {
                const auto begun = std::chrono::steady_clock::now();
                std::vector<std::uint8_t> reply;
                const std::uint32_t result =
                    driver::PipeClient(port_).Transact(kPrinter, itemGet, reply, 60, 7);
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - begun);
                heard += std::to_string(result) + " " + std::to_string(took.count()) + "\n";
            }
            return heard;
        },
        "lp", 120s);
    const auto flooded = flood.Wait();
    ASSERT_TRUE(flooded);
    std::istringstream heard(filter.text);
    int asks = 0;
    for (unsigned result = 0; heard >> result; ++asks) {
        long long ms = 0;
        heard >> ms;
        EXPECT_EQ(result, driver::kPipeReplyData) << filter.text;
        EXPECT_LT(ms, 5000) << "the label's request waited behind the others";
    }
    EXPECT_EQ(asks, kAsks) << filter.text;
    // Every request of the flood was answered busy: none reached the printer, none was
    // dropped unanswered.
    EXPECT_GE(flooded->sent, 64);
    EXPECT_EQ(flooded->busy, flooded->sent);
    EXPECT_EQ(flooded->closed, 0);
    EXPECT_EQ(flooded->unanswered, 0);
    ASSERT_TRUE(label->Send(*EncodeJobRequest({.kind = JobMessageKind::End})));
    ASSERT_TRUE(label->Receive(64, 60s));
    EXPECT_EQ(Ask(run, ClaimCode::Fed, 7) & driver::kFedUnserved, 0u);
    daemon_.reset();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_LE(Occurrences(log, "refused request 1015 of uid " + std::to_string(lp->pw_uid)), 3u) << log;
}

TEST_F(DaemonClaimTest, AKilledRunLeavesThePrinterFreeAndWhatWaitedIsReleased) {
    {
        auto run = Claim();
        EXPECT_EQ(PrintJob(9), kBackendHold);
    }  // the connection closes as the process that held it dies
    ASSERT_TRUE(Eventually([&] { return spooler_->Released() == std::vector<int>{9}; }, 10s));
    EXPECT_EQ(PrintJob(10), kBackendOk);
    EXPECT_TRUE(kept_.Bytes() == stream_);
}

TEST_F(DaemonClaimTest, ACommandFileIsRefusedWithOneLogLineWhileARunHoldsThePrinter) {
    const auto page = root_ / "cln4.out";
    {
        const Bytes file = testing::CommandStream(6000, 5, 1000);
        std::ofstream(page, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    driver::PipeClient client(port_);
    {
        auto run = Claim();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(client.SendFile(kPrinter, page), driver::kPipeBusy);
        const std::string log = ::testing::internal::GetCapturedStderr();
        const std::string line = "qovaslm: " + port_ + ": refused a file print of uid " +
                                 std::to_string(::geteuid()) + ": a disc job is running on the printer\n";
        std::size_t lines = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++lines;
        EXPECT_EQ(lines, 1u) << log;
        EXPECT_EQ(log.find("refused a file print", log.find(line) + line.size()), std::string::npos) << log;
        EXPECT_TRUE(kept_.Bytes().empty());
        EXPECT_EQ(Ask(run, ClaimCode::Release), driver::kClaimOk);
    }
    EXPECT_EQ(client.SendFile(kPrinter, page), driver::kPipeAccepted);
    EXPECT_TRUE(Eventually([&] { return !kept_.Bytes().empty(); }, 20s));
}

// Who may hold the printer, against the daemon's own claim socket: root and a member of the
// operator group take the claim; the spooler's user (trusted on the pipe socket, and the
// filters' account), a user the queue lets print who is none of these and any other user are
// refused at once, each with one line; eight idle connections of any kind, or a client that
// leaves its replies unread, keep nobody from the printer. In every row the operator's claim
// that follows is answered within a second: taken, or told who holds the printer.
TEST_F(DaemonClaimTest, OnlyRootAndOperatorsTakeTheClaimAndNoClientKeepsTheOperatorWaiting) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as other users";
    struct User {
        uid_t uid;
        gid_t gid;
    };
    const auto user = [](const char* name) -> std::optional<User> {
        const passwd* entry = ::getpwnam(name);
        if (entry == nullptr) return std::nullopt;
        return User{entry->pw_uid, entry->pw_gid};
    };
    // lp is trusted by default (the filters run as lp); nobody's own group is the operators' in
    // this test; the queue lets daemon print; bin is no one's.
    const auto root = user("root"), trusted = user("lp"), member = user("nobody"), printing = user("daemon"),
               stranger = user("bin");
    const group* operators = ::getgrgid(member ? member->gid : 0);
    if (!trusted || !member || !printing || !stranger || operators == nullptr)
        GTEST_SKIP() << "needs the users lp, nobody, daemon and bin";
    const std::string operatorGroup = operators->gr_name;
    spooler_->printers[0].allowedUsers = {"root", "daemon"};
    const auto socket = driver::ClaimSocketPath(port_);
    for (auto folder = socket.parent_path(); folder != root_.path().parent_path();
         folder = folder.parent_path())
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);

    enum class Then { Taken, Refused, Idle };
    struct Row {
        const char* name;
        User who;
        testing::ClaimScript script;
        Then then;
        std::string line;  // what the log says once of it
    };
    const auto refusedLine = [&](const User& u) {
        return "refused uid " + std::to_string(u.uid) +
               " a claim of the printer: not root or an operator (group " + operatorGroup + ")";
    };
    const auto tookLine = [](const User& u) {
        return "uid " + std::to_string(u.uid) + " took the printer for a run";
    };
    const auto idleLine = [](const User& u) {
        return "closed the idle connection of uid " + std::to_string(u.uid) + " to make room for another";
    };
    const testing::ClaimScript claims{1, true, 0}, idle{8, false, 0}, deaf{1, true, 1000};
    const Row rows[] = {
        {"root", *root, claims, Then::Taken, tookLine(*root)},
        {"the filters' account, a trusted user", *trusted, claims, Then::Refused, refusedLine(*trusted)},
        {"an operator", *member, claims, Then::Taken, tookLine(*member)},
        {"a user the queue lets print", *printing, claims, Then::Refused, refusedLine(*printing)},
        {"a refused user", *stranger, claims, Then::Refused, refusedLine(*stranger)},
        {"eight idle of root", *root, idle, Then::Idle, idleLine(*root)},
        {"eight idle of the filters' account", *trusted, idle, Then::Refused, refusedLine(*trusted)},
        {"eight idle of an operator", *member, idle, Then::Idle, idleLine(*member)},
        {"eight idle of a user the queue lets print", *printing, idle, Then::Refused, refusedLine(*printing)},
        {"eight idle of a refused user", *stranger, idle, Then::Refused, refusedLine(*stranger)},
        {"1,000 replies unread", *root, deaf, Then::Taken,
         "closed a connection of uid " + std::to_string(root->uid) + ": it does not read the replies"},
    };
    std::ostringstream figures;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::testing::internal::CaptureStderr();
        Restart(operatorGroup);
        testing::ClaimClient actor(row.who.uid, row.who.gid, socket, row.script);
        ASSERT_TRUE(actor.Started());
        const auto heard = actor.Heard();
        ASSERT_TRUE(heard);
        if (row.script.claims) {
            ASSERT_TRUE(heard->replied);
            if (row.then == Then::Taken) {
                EXPECT_EQ(heard->code, driver::kClaimTaken);
                EXPECT_EQ(heard->id, 1u);  // the reply names its request
            } else {
                EXPECT_EQ(heard->code, driver::kClaimRefused);
                EXPECT_EQ(heard->value, driver::kRefusedNotOperator);
                EXPECT_EQ(heard->id, driver::kClaimConnectionId);
            }
        }
        EXPECT_EQ(heard->dropped, row.script.unread > 0);
        // The actor still holds the printer unless it was refused or dropped.
        const bool holds = row.then == Then::Taken && row.script.unread == 0;

        testing::ClaimClient operatorRun(member->uid, member->gid, socket, claims);
        const auto answer = operatorRun.Heard();
        actor.Leave();
        operatorRun.Leave();
        daemon_.reset();
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(answer && answer->replied);
        EXPECT_EQ(answer->code, holds ? driver::kClaimHeldByAnother : driver::kClaimTaken);
        if (holds) {
            EXPECT_EQ(answer->value, row.who.uid);
        }
        EXPECT_LT(answer->replyMicros, 1000000) << "the operator waited";
        figures << row.name << ": " << answer->replyMicros / 1000.0 << " ms; ";
        EXPECT_EQ(Occurrences(log, row.line), 1u) << log;
        // Nobody else took the printer, and nobody else was refused.
        EXPECT_EQ(Occurrences(log, "took the printer for a run"),
                  (row.then == Then::Taken ? 1u : 0u) + (holds ? 0u : 1u))
            << log;
        EXPECT_EQ(Occurrences(log, ": refused uid"), row.then == Then::Refused ? 1u : 0u) << log;
    }
    std::printf("the operator's claim answered in: %s\n", figures.str().c_str());
}

// The daemon in a child process that sees `groupFile` as the system's group database (its own
// mount namespace, the file bound over /etc/group), so that a test makes a user a member of a
// group as a site's `adduser NAME GROUP` does, without touching the machine's database.
class DaemonSeeingGroups {
public:
    DaemonSeeingGroups(const std::filesystem::path& groupFile,
                       const std::function<std::unique_ptr<MonitorDaemon>()>& make) {
        int ready[2], stay[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        if (::pipe2(stay, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(stay[1]);
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(groupFile.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
                ::_exit(2);
            {
                const auto daemon = make();
                std::string error;
                if (!daemon->Start(&error)) ::_exit(3);
                if (::write(ready[1], "1", 1) != 1) ::_exit(4);
                char c;
                while (::read(stay[0], &c, 1) < 0 && errno == EINTR) {
                }
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stay[0]);
        ready_ = ready[0];
        stay_ = stay[1];
    }
    ~DaemonSeeingGroups() {
        if (stay_ >= 0) ::close(stay_);
        if (ready_ >= 0) ::close(ready_);
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // Whether the daemon serves (within 30 s).
    bool Serving() const {
        pollfd p{ready_, POLLIN, 0};
        char c = 0;
        return pid_ > 0 && ::poll(&p, 1, 30000) == 1 && ::read(ready_, &c, 1) == 1;
    }

private:
    pid_t pid_ = -1;
    int ready_ = -1, stay_ = -1;
};

// Operators are the members of the operator group through their own group or a group they
// were added to; the group here is one user's own group, with another user added to it among
// 20,000 other names (an entry far larger than any fixed buffer). Each takes the claim; a user
// in neither way is refused.
// The refusal's reply has no room for the group: the daemon publishes the one it uses, so that
// a refused user's advice names it.
TEST_F(DaemonClaimTest, TheDaemonPublishesTheOperatorGroupItUses) {
    EXPECT_EQ(driver::PublishedOperatorGroup(), "lpadmin");
    for (const char* group : {"printops", ""}) {
        SCOPED_TRACE(group);
        Restart(group);
        EXPECT_EQ(driver::PublishedOperatorGroup(), group);
        EXPECT_EQ(std::filesystem::status(driver::OperatorGroupFilePath()).permissions(),
                  std::filesystem::perms(0644));
    }
}

TEST_F(DaemonClaimTest, AnOperatorThroughHisOwnGroupOrAnAddedOneTakesTheClaim) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a mount namespace and connect as other users";
    struct Account {
        uid_t uid;
        gid_t gid;
        std::string name;
    };
    const auto account = [](const char* name) -> std::optional<Account> {
        const passwd* entry = ::getpwnam(name);
        if (entry == nullptr) return std::nullopt;
        return Account{entry->pw_uid, entry->pw_gid, entry->pw_name};
    };
    const auto own = account("daemon"), added = account("bin"), neither = account("sys");
    if (!own || !added || !neither || own->gid == added->gid || own->gid == neither->gid)
        GTEST_SKIP() << "needs the users daemon, bin and sys with groups of their own";
    const group* operators = ::getgrgid(own->gid);
    ASSERT_NE(operators, nullptr);
    const std::string operatorGroup = operators->gr_name;
    const gid_t operatorGid = operators->gr_gid;
    struct Row {
        const char* name;
        uid_t uid;
        gid_t gid;
        std::uint32_t code;
    };
    const Row rows[] = {
        {"through his own group", own->uid, own->gid, driver::kClaimTaken},
        {"through a group he was added to", added->uid, added->gid, driver::kClaimTaken},
        {"in neither way", neither->uid, neither->gid, driver::kClaimRefused},
    };

    // The system's groups, with the added user listed last in the operator group.
    const auto groupFile = root_ / "group";
    {
        std::ifstream in("/etc/group");
        std::ofstream out(groupFile);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with(operatorGroup + ":")) {
                line = operatorGroup + ":x:" + std::to_string(operatorGid) + ":";
                for (int i = 0; i < 20000; ++i) line += "member" + std::to_string(i) + ",";
                line += added->name;
            }
            out << line << "\n";
        }
    }
    std::filesystem::permissions(groupFile, std::filesystem::perms(0644));
    const auto socket = driver::ClaimSocketPath(port_);
    for (auto folder = socket.parent_path(); folder != root_.path().parent_path();
         folder = folder.parent_path())
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);

    daemon_.reset();
    DaemonSeeingGroups seeing(groupFile, [&] {
        return std::make_unique<MonitorDaemon>(spooler_, LanguageMonitor::Options{},
                                               MonitorDaemon::DefaultTrustedUids(), 1000ms, operatorGroup);
    });
    ASSERT_TRUE(seeing.Serving());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::ClaimClient user(row.uid, row.gid, socket, {1, true, 0});
        ASSERT_TRUE(user.Started());
        const auto heard = user.Heard();
        ASSERT_TRUE(heard && heard->replied);
        EXPECT_EQ(heard->code, row.code);
        user.Leave();
    }
}

// A user who takes the claim and hangs up a thousand times costs the log a few lines: the first
// of each kind, and at the end the count of those not written.
TEST_F(DaemonClaimTest, AThousandTakesAndHangUpsAddAFewLogLines) {
    constexpr int kTakes = 1000;
    ::testing::internal::CaptureStderr();
    int taken = 0;
    for (int i = 0; i < kTakes; ++i) {
        auto socket = ipc::SeqPacketSocket::Connect(driver::ClaimSocketPath(port_));
        ASSERT_TRUE(socket);
        if (Ask(*socket, ClaimCode::Claim) == driver::kClaimTaken) ++taken;
    }
    daemon_.reset();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken, kTakes);
    std::size_t lines = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("took the printer") != std::string::npos ||
            line.find("let the printer go") != std::string::npos ||
            line.find("more lines of uid") != std::string::npos)
            ++lines;
    // Two lines per interval the flood lasts, and two counts at the end.
    EXPECT_GE(lines, 2u) << log;
    EXPECT_LE(lines, 8u) << log;
    EXPECT_EQ(Occurrences(log, "more lines of uid " + std::to_string(::geteuid()) + " not written"), 2u)
        << log;
    std::printf("%d takes and hang-ups: %zu log lines\n", kTakes, lines);
}

}  // namespace
}  // namespace brisquel::monitor::claimtest
