// The daemon (in this process, on the system clock) and the real backend program with the
// virtual printer behind a socket port: whole jobs, a paper-out that holds the job, a jam that
// cancels it, a printer that is not there, and peers that break the protocol.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

#include "ChildRun.h"
#include "ConnectFlood.h"
#include "FakePorts.h"
#include "JobStreams.h"
#include "UserFlood.h"
#include "devicectl/printer/PrinterClaim.h"
#include "driver/formatter/Packets.h"
#include "driver/plugins/common/NotifierMessage.h"
#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/JobFeeder.h"
#include "driver/plugins/monitor/JobServer.h"
#include "driver/plugins/monitor/MonitorDaemon.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "platform/spooler/CupsSpooler.h"
#include "sim/printer/socket/SocketPrinter.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NullSpooler.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::ChildRun;
using testing::Lines;

constexpr const char* kPrinter = "Disc Printer";

class QueueList final : public brisquel::test::NullSpooler {
public:
    std::vector<spooler::PrinterInfo> printers;
    std::optional<spooler::PrinterInfo> rules;    // the queues' users, as the scheduler gives them
    std::shared_ptr<spooler::Spooler> rulesFrom;  // a scheduler asked for them instead

    std::optional<std::vector<spooler::PrinterInfo>> ListPrinters(std::string*) override { return printers; }
    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view queue, std::string* error) override {
        return rulesFrom ? rulesFrom->GetPrinter(queue, error) : rules;
    }
    // Every job runs on the test's queue (the daemon takes only such a job's start).
    spooler::JobLookup GetJob(int jobId, spooler::JobInfo* job, std::string*) override {
        *job = spooler::JobInfo();
        job->id = jobId;
        job->queue = kPrinter;
        job->state = spooler::JobState::Processing;
        return spooler::JobLookup::Found;
    }
};

spooler::PrinterInfo Queue(std::string name, std::string deviceUri) {
    spooler::PrinterInfo info;
    info.name = std::move(name);
    info.deviceUri = std::move(deviceUri);
    return info;
}

// Joins a feeding thread on every way out of a test, after stopping the backend it feeds.
class Joined {
public:
    Joined(std::thread thread, ChildRun& backend) : thread_(std::move(thread)), backend_(backend) {}
    ~Joined() {
        backend_.Signal(SIGKILL);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
    ChildRun& backend_;
};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        socketPath_ = root_ / "p";  // short: the port name is part of the job socket's path
        port_ = "qovas:" + socketPath_.string();
        queues_->printers.push_back(Queue(kPrinter, port_));
        queues_->printers.push_back(Queue("Other", "usb://Maker/Model"));
        ASSERT_TRUE(socketPrinter_.Listen(socketPath_));
        socketPrinter_.Start();
        daemon_ = std::make_unique<MonitorDaemon>(queues_, LanguageMonitor::Options{}, Trusted());
        std::string error;
        ASSERT_TRUE(daemon_->Start(&error)) << error;
        ASSERT_EQ(daemon_->OpenPorts().size(), 1u);
        control_ = std::thread([this] {
            while (!stop_) daemon_->ServeControl(50ms);
        });
    }
    // The users the daemon trusts.
    virtual std::vector<uid_t> Trusted() const { return MonitorDaemon::DefaultTrustedUids(); }

    void TearDown() override {
        stop_ = true;
        if (control_.joinable()) control_.join();
        daemon_.reset();
        socketPrinter_.Stop();
    }

    std::unique_ptr<ChildRun> Backend(int inputFd, const std::vector<std::string>& file = {}) {
        std::vector<std::string> args = {"42", "ann", "label", "1", ""};
        args.insert(args.end(), file.begin(), file.end());
        auto run = std::make_unique<ChildRun>(
            test::BuildDir() / "bin" / "qovas", args,
            std::vector<std::string>{"DEVICE_URI=" + port_, std::string("PRINTER=") + kPrinter}, inputFd,
            root_ / "backend.err");
        EXPECT_TRUE(run->Started());
        return run;
    }
    std::vector<std::string> BackendLines() const { return Lines(root_ / "backend.err"); }

    // What the host sent on the status side, job status queries left out.
    std::vector<Bytes> Packets() const {
        std::vector<Bytes> out;
        const Bytes query = Of(driver::JobStatusQueryPacket());
        for (const auto& p : printer_.Received()) {
            Bytes b(p.bytes().begin(), p.bytes().end());
            if (b != query) out.push_back(std::move(b));
        }
        return out;
    }
    static Bytes Of(const driver::BidiPacket& p) { return {p.bytes().begin(), p.bytes().end()}; }

    std::shared_ptr<MonitorPort> Port() { return daemon_->Monitor().Find(port_); }

    // A job sent through the backend reaches the printer whole.
    void ExpectAJobPrints() {
        const Bytes stream = testing::CommandStream(1 << 20, 4);
        const auto job = root_ / "job.prn";
        std::ofstream(job, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
        auto backend = Backend(-1, {job.string()});
        EXPECT_EQ(backend->Wait(), kBackendOk);
        EXPECT_TRUE(kept_.Bytes() == stream);
    }

    test::TempRoot root_;
    std::filesystem::path socketPath_;
    std::string port_;
    // Shared with the daemon's thread that asks for the queues' users, which may outlive the test.
    std::shared_ptr<QueueList> queues_ = std::make_shared<QueueList>();
    sim::StatusPrinter printer_;
    testing::KeptStream kept_;
    sim::SocketPrinter socketPrinter_{printer_, kept_.Handlers()};
    std::unique_ptr<MonitorDaemon> daemon_;
    std::atomic<bool> stop_{false};
    std::thread control_;
};

// Feeds the backend's standard input from a thread, in pieces, so that the test can act
// between pages.
class Feed {
public:
    Feed() { EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0); }
    ~Feed() {
        CloseWrite();
        if (fds_[0] >= 0) ::close(fds_[0]);
    }
    int ReadEnd() const { return fds_[0]; }
    // False once the reader has gone.
    bool Write(std::span<const std::uint8_t> bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fds_[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    void CloseWrite() {
        if (fds_[1] >= 0) ::close(fds_[1]);
        fds_[1] = -1;
    }
    void CloseRead() {
        ::close(fds_[0]);
        fds_[0] = -1;
    }

private:
    int fds_[2] = {-1, -1};
};

TEST_F(DaemonTest, ATwentyMegabyteJobArrivesByteIdenticalBetweenItsStartAndEndPackets) {
    const Bytes stream = testing::CommandStream(20 << 20);
    const auto file = root_ / "job.prn";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    auto backend = Backend(-1, {file.string()});
    EXPECT_EQ(backend->Wait(), kBackendOk);
    EXPECT_TRUE(kept_.Bytes() == stream) << socketPrinter_.CommandBytes() << " of " << stream.size();
    EXPECT_EQ(Packets(),
              (std::vector<Bytes>{Of(driver::WakePacket(true)), Of(driver::StatusReportingPacket(true)),
                                  Of(driver::JobEndPacket(true)), Of(driver::StatusReportingPacket(false)),
                                  Of(driver::SessionEndPacket())}));
    EXPECT_FALSE(Port()->Claimed());
}

TEST_F(DaemonTest, PaperOutHoldsTheJobAndTheBackendOffersTheRestAgain) {
    const Bytes stream = testing::CommandStream(3 << 20, 2);
    const std::size_t page = 1 << 20;
    Feed feed;
    auto backend = Backend(feed.ReadEnd());
    feed.CloseRead();
    ASSERT_TRUE(feed.Write(std::span<const std::uint8_t>(stream).first(page)));
    ASSERT_TRUE(testing::Eventually([&] { return socketPrinter_.CommandBytes() >= page - 4096; }));
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::PaperOut));
    ASSERT_TRUE(testing::Eventually([&] { return Port()->Session().DialogId() == kPaperOutDialog; }));
    Joined writer(std::thread([&] {
                      feed.Write(std::span<const std::uint8_t>(stream).subspan(page));
                      feed.CloseWrite();
                  }),
                  *backend);
    // The first reply after the dialog opened may take a whole write call (4 passes of 2 s).
    ASSERT_TRUE(
        testing::Eventually([&] { return Contains(BackendLines(), "STATE: +media-empty-error"); }, 30s));
    const std::size_t held = socketPrinter_.CommandBytes();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(socketPrinter_.CommandBytes(), held);  // nothing goes out while the dialog is open
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::Ready));
    EXPECT_EQ(backend->Wait(), kBackendOk);
    EXPECT_TRUE(kept_.Bytes() == stream);
    EXPECT_TRUE(Contains(BackendLines(), "STATE: -media-empty-error"));
}

TEST_F(DaemonTest, AJamOnPageTwoCancelsTheJob) {
    const Bytes stream = testing::CommandStream(4 << 20, 3);
    const std::size_t page = 1 << 20;
    Feed feed;
    auto backend = Backend(feed.ReadEnd());
    feed.CloseRead();
    ASSERT_TRUE(feed.Write(std::span<const std::uint8_t>(stream).first(page)));
    ASSERT_TRUE(testing::Eventually([&] { return socketPrinter_.CommandBytes() >= page - 4096; }));
    std::atomic<bool> done{false};
    Joined writer(std::thread([&] {
                      // Page two trickles in until the backend gives up.
                      for (std::size_t at = page; at < stream.size() && !done; at += 4096) {
                          if (!feed.Write(std::span<const std::uint8_t>(stream).subspan(at, 4096))) break;
                          std::this_thread::sleep_for(2ms);
                      }
                      feed.CloseWrite();
                  }),
                  *backend);
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::PaperJam));
    EXPECT_EQ(backend->Wait(), kBackendCancel);
    done = true;
    EXPECT_LT(socketPrinter_.CommandBytes(), stream.size());
    // The port stays with the job until the jam is cleared and the printer is ready again.
    EXPECT_TRUE(Port()->Claimed());
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::Ready));
    EXPECT_TRUE(testing::Eventually([&] { return !Port()->Claimed(); }, 30s))
        << "dialog " << Port()->Session().DialogOpen() << " " << Port()->Session().DialogId() << " thread "
        << Port()->Session().StatusThreadRunning() << " ended " << Port()->Session().JobEnded() << " aborted "
        << Port()->Session().Aborted() << " packets " << Packets().size() << " reporting "
        << printer_.StatusReporting();
}

TEST_F(DaemonTest, APrinterThatIsNotThereMakesTheJobRetryLater) {
    socketPrinter_.Stop();
    std::filesystem::remove(socketPath_);  // unplugged
    const auto file = root_ / "job.prn";
    std::ofstream(file) << "data";
    auto backend = Backend(-1, {file.string()});
    EXPECT_EQ(backend->Wait(), kBackendRetry);
    EXPECT_TRUE(Contains(BackendLines(), "STATE: +offline-report"));
    EXPECT_FALSE(Port()->Claimed());
}

TEST_F(DaemonTest, AMalformedStartTouchesNothingAndAVanishedBackendFreesThePort) {
    const auto path = JobServer::SocketPath(port_);
    {
        auto socket = ipc::SeqPacketSocket::Connect(path);
        ASSERT_TRUE(socket);
        ASSERT_TRUE(socket->Send(Bytes{1, 0, 0, 0, 9}));
        EXPECT_FALSE(socket->Receive(64, 2s));  // closed without a reply
    }
    EXPECT_TRUE(printer_.Received().empty());

    auto socket = ipc::SeqPacketSocket::Connect(path);
    ASSERT_TRUE(socket);
    JobRequest start{.kind = JobMessageKind::Start, .jobId = 5, .printer = kPrinter};
    ASSERT_TRUE(socket->Send(*EncodeJobRequest(start)));
    auto reply = socket->Receive(64, 30s);
    ASSERT_TRUE(reply);
    ASSERT_EQ(ParseJobReply(*reply)->result, JobResult::Ok);
    const Bytes whole = testing::CommandStream(1 << 20);
    const Bytes cut(whole.begin(), whole.begin() + 4000);
    ASSERT_TRUE(socket->Send(*EncodeJobRequest({.kind = JobMessageKind::Data, .data = cut})));
    ASSERT_TRUE(socket->Receive(64, 30s));
    EXPECT_TRUE(Port()->Claimed());
    socket.reset();  // gone without an end message

    ASSERT_TRUE(testing::Eventually([&] { return !Port()->Claimed(); }, 60s));
    // Ended as a job cut short: the flush completes the swath the job stopped in (the printer
    // drops the zeros after it), then the print's end closes the job at the printer.
    Bytes expected = cut;
    expected.resize(8 + 60000, 0);
    for (const auto& packet : {formatter::EndOfOutputPacket(), formatter::JobEndPacket()})
        expected.insert(expected.end(), packet.begin(), packet.end());
    EXPECT_TRUE(kept_.Bytes() == expected) << socketPrinter_.CommandBytes();
    const auto packets = Packets();
    EXPECT_TRUE(std::find(packets.begin(), packets.end(), Of(driver::JobEndPacket(true))) != packets.end());
}

TEST_F(DaemonTest, ALargeDataMessageIsWrittenWholeBeforeItsReply) {
    // One port write takes at most 4 × 4096 bytes; the server offers the rest itself, so a
    // message costs one round trip however large it is.
    auto socket = ipc::SeqPacketSocket::Connect(JobServer::SocketPath(port_));
    ASSERT_TRUE(socket);
    ASSERT_TRUE(
        socket->Send(*EncodeJobRequest({.kind = JobMessageKind::Start, .jobId = 6, .printer = kPrinter})));
    auto reply = socket->Receive(64, 30s);
    ASSERT_TRUE(reply);
    ASSERT_EQ(ParseJobReply(*reply)->result, JobResult::Ok);
    const Bytes stream = testing::CommandStream(kMaxJobDataBytes - 16);
    ASSERT_LE(stream.size(), kMaxJobDataBytes);
    ASSERT_GT(stream.size(), 4u * 16384);
    ASSERT_TRUE(socket->Send(*EncodeJobRequest({.kind = JobMessageKind::Data, .data = stream})));
    reply = socket->Receive(64, 30s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*ParseJobReply(*reply),
              (JobReply{JobResult::Ok, static_cast<std::uint32_t>(stream.size()), 0}));
    ASSERT_TRUE(socket->Send(*EncodeJobRequest({.kind = JobMessageKind::End})));
    ASSERT_TRUE(socket->Receive(64, 60s));
    EXPECT_TRUE(kept_.Bytes() == stream);
}

TEST_F(DaemonTest, ABackendForANewQueueHasItsPortOpenedAndOneForNoQueueFails) {
    sim::StatusPrinter second;
    testing::KeptStream kept;
    sim::SocketPrinter secondPrinter(second, kept.Handlers());
    const auto path = root_ / "q";
    ASSERT_TRUE(secondPrinter.Listen(path));
    secondPrinter.Start();
    queues_->printers.push_back(Queue("Second", "qovas:" + path.string()));  // added after the daemon's scan
    const Bytes stream = testing::CommandStream(1 << 20, 4);
    const auto file = root_ / "job.prn";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));

    port_ = "qovas:" + path.string();
    auto backend = Backend(-1, {file.string()});
    EXPECT_EQ(backend->Wait(), kBackendOk);
    EXPECT_TRUE(kept.Bytes() == stream);

    port_ = "qovas:" + (root_ / "none").string();
    auto stray = Backend(-1, {file.string()});
    EXPECT_EQ(stray->Wait(), kBackendFailed);
    EXPECT_EQ(daemon_->OpenPorts().size(), 2u);
}

TEST_F(DaemonTest, ABackendForAQueueWhosePortIsRefusedSaysWhyInTheJobsLog) {
    std::ofstream(root_ / "plain") << "not a printer";
    queues_->printers.push_back(Queue("Plain", "qovas:" + (root_ / "plain").string()));
    ASSERT_TRUE(daemon_->Rescan());
    const auto file = root_ / "job.prn";
    std::ofstream(file) << "data";
    const struct {
        std::string port;
        std::string line;
    } cases[] = {
        {"qovas:" + (root_ / "plain").string(),
         "ERROR: the monitor daemon refuses the port qovas:" + (root_ / "plain").string() + ": " +
             (root_ / "plain").string() + " is not a device below /dev"},
        {"qovas:" + (root_ / "none").string(),
         "ERROR: the monitor daemon has no queue with the port qovas:" + (root_ / "none").string()},
    };
    for (const auto& c : cases) {
        port_ = c.port;
        auto backend = Backend(-1, {file.string()});
        EXPECT_EQ(backend->Wait(), kBackendFailed) << c.port;
        EXPECT_TRUE(Contains(BackendLines(), c.line)) << c.line;
    }
}

TEST_F(DaemonTest, RescanOpensNewQueuesAndClosesRemovedOnes) {
    const auto second = root_ / "q";
    queues_->printers.push_back(Queue("Second", "qovas:" + second.string()));
    ASSERT_TRUE(daemon_->Rescan());
    EXPECT_EQ(daemon_->OpenPorts().size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(JobServer::SocketPath("qovas:" + second.string())));
    queues_->printers.erase(queues_->printers.begin());
    ASSERT_TRUE(daemon_->Rescan());
    EXPECT_EQ(daemon_->OpenPorts(),
              std::vector<std::string>{MonitorPort::NormalName("qovas:" + second.string())});
    EXPECT_FALSE(std::filesystem::exists(JobServer::SocketPath(port_)));
}

// A port's pipe server is handed out only under the lock rescans take: a rescan that closes the
// port waits until its user is done, and the server is not there to hand out afterwards.
TEST_F(DaemonTest, ARescanClosesAPipeServerOnlyOnceItsUserIsDone) {
    std::atomic<bool> inUse{false};
    std::atomic<bool> rescanned{false};
    bool rescannedMeanwhile = true;
    std::thread user([&] {
        EXPECT_TRUE(daemon_->WithPipe(port_, [&](PipeServer& pipe) {
            inUse = true;
            std::this_thread::sleep_for(300ms);
            rescannedMeanwhile = rescanned;
            EXPECT_EQ(pipe.portName(), port_);
        }));
    });
    ASSERT_TRUE(testing::Eventually([&] { return inUse.load(); }));
    queues_->printers.erase(queues_->printers.begin());
    EXPECT_TRUE(daemon_->Rescan());
    rescanned = true;
    user.join();
    EXPECT_FALSE(rescannedMeanwhile);
    EXPECT_FALSE(daemon_->WithPipe(port_, [](PipeServer&) { ADD_FAILURE() << "a closed port's server"; }));
}

TEST_F(DaemonTest, EachPortHasItsPipeSocketAndTheNotifiersTheirs) {
    // A transaction through the port's pipe socket reaches the printer behind the daemon.
    driver::PipeClient client(port_);
    std::vector<std::uint8_t> reply;
    ASSERT_EQ(client.Transact(kPrinter, driver::GetItemPacket(0x0011).bytes(), reply, 2044),
              driver::kPipeReplyData);
    EXPECT_TRUE(driver::BidiPacket::Parse(reply).Answers(driver::GetItemPacket(0x0011)));
    EXPECT_FALSE(Port()->Claimed());

    EXPECT_TRUE(std::filesystem::exists(driver::NotifierSocketPath()));
    // Nobody's notifier is registered: a question is answered at once.
    EXPECT_EQ(client.AskUser(kPrinter, 268, 1), driver::kNobodyToAsk);

    daemon_->Stop();
    EXPECT_FALSE(std::filesystem::exists(driver::PipeClient::SocketPath(port_)));
    EXPECT_FALSE(std::filesystem::exists(driver::NotifierSocketPath()));
}

TEST_F(DaemonTest, AQueueWhoseUriNamesNoPrinterIsRefusedWithALineNamingTheQueue) {
    std::ofstream(root_ / "plain") << "not a printer";
    std::filesystem::create_directories(root_ / "folder");
    queues_->printers.push_back(Queue("Etc", "qovas:/etc/passwd"));
    queues_->printers.push_back(Queue("Plain", "qovas:" + (root_ / "plain").string()));
    queues_->printers.push_back(Queue("Folder", "qovas:" + (root_ / "folder").string()));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(daemon_->Rescan());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(daemon_->OpenPorts().size(), 1u);
    for (const char* queue : {"queue Etc:", "queue Plain:", "queue Folder:"})
        EXPECT_NE(log.find(queue), std::string::npos) << queue << "\n" << log;
}

// A local user the daemon does not trust, and whom the queue does not let print, floods every
// socket: thousands of connections that say nothing, refused requests, questions nobody
// answers. He gets no byte to the printer, nobody's service waits for him, the daemon
// survives with its threads and descriptors back where they were, and a job prints after.
class DaemonFloodTest : public DaemonTest {
protected:
    std::vector<uid_t> Trusted() const override { return {}; }  // the test's own user is a stranger
    void SetUp() override {
        // The scheduler answers: the queue lets only a user of another name print.
        queues_->rules = Queue(kPrinter, "");
        queues_->rules->allowedUsers = {"nobody-on-this-list"};
        DaemonTest::SetUp();
    }
};

std::size_t Entries(const char* folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

// Connections that connect and then say nothing, `batches` times `count` of them.
void Silent(const std::filesystem::path& socket, int batches, int count) {
    for (int b = 0; b < batches; ++b) {
        std::vector<ipc::SeqPacketSocket> open;
        // A full queue of connections refuses the next ones for a moment (as for any client).
        for (int i = 0, tries = 0; i < count && tries < 100 * count; ++tries) {
            if (auto s = ipc::SeqPacketSocket::Connect(socket)) {
                open.push_back(std::move(*s));
                ++i;
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        EXPECT_EQ(open.size(), static_cast<std::size_t>(count)) << socket;
    }
}

// What a backend asks when the port's job socket is not there yet: whether the daemon serves
// `port`. True once it has answered that it does and has closed the connection, so nothing of
// the question is left open in the daemon when the caller counts its descriptors.
bool ServesPort(const std::string& port) {
    auto control = ipc::SeqPacketSocket::Connect(MonitorDaemon::ControlSocketPath());
    const std::span<const std::uint8_t> name(reinterpret_cast<const std::uint8_t*>(port.data()), port.size());
    if (!control || !control->Send(name)) return false;
    const auto reply = control->Receive(4, 10s);
    if (!reply || reply->size() != 4 || (*reply)[0] != MonitorDaemon::kControlOpen) return false;
    return testing::Eventually(
        [&] {
            pollfd hangUp{control->fd(), 0, 0};
            return ::poll(&hangUp, 1, 0) == 1 && (hangUp.revents & POLLHUP) != 0;
        },
        10s);
}

TEST_F(DaemonFloodTest, AStrangersFloodReachesNoPrinterAndLeavesTheDaemonAsItWas) {
    // The daemon's threads and descriptors once it is serving: it says so on its control
    // socket, and has closed that connection again.
    ASSERT_TRUE(ServesPort(port_));
    const std::size_t threads = Entries("/proc/self/task");
    const std::size_t fds = Entries("/proc/self/fd");
    const auto pipe = driver::PipeClient::SocketPath(port_);

    // Silent connections on every socket, and meanwhile each socket serves the next client.
    {
        std::vector<ipc::SeqPacketSocket> held;
        for (int i = 0; i < 3000 && held.size() < 300; ++i) {
            if (auto s = ipc::SeqPacketSocket::Connect(pipe)) {
                held.push_back(std::move(*s));
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
        driver::PipeClient client(port_);
        std::vector<std::uint8_t> reply;
        EXPECT_EQ(client.Transact(kPrinter, driver::GetItemPacket(0x0011).bytes(), reply, 2044),
                  driver::kPipeFailed);
    }
    Silent(pipe, 4, 250);
    Silent(JobServer::SocketPath(port_), 4, 250);
    Silent(driver::NotifierSocketPath(), 4, 250);

    // Every request that reaches the port is refused, and nothing reaches the printer.
    const auto file = root_ / "cln.prn";
    std::ofstream(file, std::ios::binary) << "\x1b@commands";
    driver::PipeClient client(port_);
    const auto result = [&](const driver::PipeRequest& request) -> std::uint32_t {
        auto s = ipc::SeqPacketSocket::Connect(pipe);
        if (!s || !s->Send(*driver::EncodePipeRequest(request))) return 0;
        const auto reply = s->Receive(64, 10s);
        const auto parsed = reply ? driver::ParsePipeReply(*reply) : std::nullopt;
        return parsed ? parsed->result : 0;
    };
    for (int i = 0; i < 50; ++i) {
        std::vector<std::uint8_t> reply;
        ASSERT_EQ(result({driver::kPipeWriteNow, 0, kPrinter, "", {0x1B, 0x40}, false}), driver::kPipeFailed);
        ASSERT_EQ(client.SendFile(kPrinter, file), driver::kPipeFailed);
        ASSERT_EQ(client.Transact(kPrinter, driver::GetAllItemsPacket().bytes(), reply, 2044),
                  driver::kPipeFailed);
        ASSERT_EQ(result({driver::kPipeRead, 64, kPrinter, "", {}, false}), driver::kPipeFailed);
    }
    EXPECT_TRUE(kept_.Bytes().empty());
    EXPECT_TRUE(Packets().empty());

    // Questions to himself that nobody answers: four stay open, the rest hear at once that
    // nobody can be asked, and all end when their askers go.
    auto notifier = ipc::SeqPacketSocket::Connect(driver::NotifierSocketPath());
    ASSERT_TRUE(notifier);
    ASSERT_TRUE(notifier->Send(*driver::EncodeNotifierMessage({})));
    ASSERT_TRUE(testing::Eventually([&] { return daemon_->Relay().Registered(::geteuid()); }, 10s));
    driver::PipeRequest ask;
    ask.code = driver::kPipeAskUser;
    ask.printerName = kPrinter;
    ask.dialogId = 268;
    const Bytes question = *driver::EncodePipeRequest(ask);
    std::vector<ipc::SeqPacketSocket> askers;
    int nobody = 0;
    for (int i = 0; i < 500; ++i) {
        auto s = ipc::SeqPacketSocket::Connect(pipe);
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->Send(question));
        askers.push_back(std::move(*s));
        if (askers.size() > NotifierRelay::kMaxQuestionsPerUser) {
            const auto reply = askers.back().Receive(64, 10s);
            ASSERT_TRUE(reply) << i;
            const auto parsed = driver::ParsePipeReply(*reply);
            ASSERT_TRUE(parsed);
            nobody += static_cast<std::int32_t>(parsed->value) == driver::kNobodyToAsk ? 1 : 0;
        }
    }
    EXPECT_EQ(nobody, 500 - static_cast<int>(NotifierRelay::kMaxQuestionsPerUser));
    EXPECT_TRUE(testing::Eventually(
        [&] { return daemon_->Relay().OpenQuestions() == NotifierRelay::kMaxQuestionsPerUser; }, 10s));
    askers.clear();
    EXPECT_TRUE(testing::Eventually([&] { return daemon_->Relay().OpenQuestions() == 0; }, 10s));
    notifier.reset();

    // A job prints as ever through the same daemon.
    ExpectAJobPrints();

    EXPECT_TRUE(testing::Eventually([&] { return Entries("/proc/self/task") == threads; }, 20s))
        << Entries("/proc/self/task") << " threads, " << threads << " at the start";
    EXPECT_TRUE(testing::Eventually([&] { return Entries("/proc/self/fd") == fds; }, 20s))
        << Entries("/proc/self/fd") << " descriptors, " << fds << " at the start";
}

// Refusals by the ten thousand on every path that refuses: requests the queue does not allow
// on the pipe socket, questions past the user's bound, and connections of another user on the
// job socket. Each costs the log a line per user and reason in an interval, and the count of
// the rest when the daemon stops.
TEST_F(DaemonFloodTest, TenThousandRefusalsOnEachPathCostTheLogAFewLines) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    constexpr int kFlood = 10000;
    constexpr uid_t kStranger = 65534;
    if (::getpwuid(kStranger) == nullptr) GTEST_SKIP() << "no user 65534";
    const auto pipe = driver::PipeClient::SocketPath(port_);
    const auto jobSocket = JobServer::SocketPath(port_);
    for (auto folder = pipe.parent_path(); folder != root_.path().parent_path();
         folder = folder.parent_path())
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
    const auto ask = [&](const driver::PipeRequest& request) -> std::optional<driver::PipeReply> {
        auto s = ipc::SeqPacketSocket::Connect(pipe);
        if (!s || !s->Send(*driver::EncodePipeRequest(request))) return std::nullopt;
        const auto reply = s->Receive(64, 10s);
        return reply ? driver::ParsePipeReply(*reply) : std::nullopt;
    };

    // Our notifier, with as many of our questions open as one user may have.
    auto notifier = ipc::SeqPacketSocket::Connect(driver::NotifierSocketPath());
    ASSERT_TRUE(notifier);
    ASSERT_TRUE(notifier->Send(*driver::EncodeNotifierMessage({})));
    ASSERT_TRUE(testing::Eventually([&] { return daemon_->Relay().Registered(::geteuid()); }, 10s));
    driver::PipeRequest question;
    question.code = driver::kPipeAskUser;
    question.printerName = kPrinter;
    question.dialogId = 268;
    std::vector<ipc::SeqPacketSocket> open;
    for (std::size_t i = 0; i < NotifierRelay::kMaxQuestionsPerUser; ++i) {
        auto s = ipc::SeqPacketSocket::Connect(pipe);
        ASSERT_TRUE(s && s->Send(*driver::EncodePipeRequest(question)));
        open.push_back(std::move(*s));
    }
    ASSERT_TRUE(testing::Eventually(
        [&] { return daemon_->Relay().OpenQuestions() == NotifierRelay::kMaxQuestionsPerUser; }, 10s));

    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFlood; ++i) {
        const auto read = ask({driver::kPipeRead, 64, kPrinter, "", {}, false});
        ASSERT_TRUE(read && read->result == driver::kPipeFailed) << i;
        const auto asked = ask(question);
        ASSERT_TRUE(asked && static_cast<std::int32_t>(asked->value) == driver::kNobodyToAsk) << i;
    }
    const test::ChildRun stranger = test::RunInChild(
        [&] {
            int refused = 0;
            for (int tries = 0; refused < kFlood && tries < 100 * kFlood; ++tries) {
                if (ipc::SeqPacketSocket::Connect(jobSocket)) {
                    ++refused;
                } else {
                    std::this_thread::sleep_for(100us);
                }
            }
            return std::to_string(refused);
        },
        "nobody", 300s);
    ASSERT_TRUE(stranger.ended);
    ASSERT_EQ(stranger.text, std::to_string(kFlood));
    // The job server has seen the last of them once a job of the system's own gets through.
    ExpectAJobPrints();
    open.clear();
    stop_ = true;
    control_.join();
    daemon_.reset();
    // Up to the daemon's last line: a loaded machine can leave refusals to be logged after the
    // flood's last connect.
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string log = ::testing::internal::GetCapturedStderr();

    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    const std::size_t intervals = 1 + static_cast<std::size_t>(took / RefusalLog::kInterval);
    for (const std::string text :
         {"of uid 0: the queue does not let it print", "too many open questions (uid 0 ",
          "refused a job from uid 65534, a peer of another user"}) {
        SCOPED_TRACE(text);
        EXPECT_GE(count(text), 1u);
        EXPECT_LE(count(text), intervals + 1) << log;
    }
    for (const std::string text : {"refusals of uid 0 not written: the queue does not let it print",
                                   "refusals of uid 0 not written: too many open questions",
                                   "refusals of uid 65534 not written: a peer of another user"}) {
        EXPECT_EQ(count(text), 1u) << text << "\n" << log;
    }
}

// A scheduler that takes connections and never answers them, until it is closed.
class SilentScheduler {
public:
    explicit SilentScheduler(const std::filesystem::path& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 64) != 0)
            Close();
    }
    ~SilentScheduler() { Close(); }
    bool Listening() const { return fd_ >= 0; }
    // Whether a client has connected (and waits for its answer).
    bool Asked() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }
    // Its clients hear that the connection is gone.
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// While the scheduler does not answer the question about a queue's users, the requests of
// the trusted users are served on that port and on every other one, each within a second; a
// request of another user is refused (busy: ask again) once its check has waited its short
// deadline.
TEST_F(DaemonTest, AStalledSchedulerHoldsNoTrustedRequestOnAnyPort) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to ask as another user";
    SilentScheduler scheduler(root_ / "cupsd.sock");
    ASSERT_TRUE(scheduler.Listening());
    queues_->rulesFrom = std::make_shared<spooler::CupsSpooler>((root_ / "cupsd.sock").string());
    // Two ports whose queues the scheduler is asked about, each with a printer of its own.
    struct Printer {
        sim::StatusPrinter status;
        testing::KeptStream kept;
        sim::SocketPrinter socket{status, kept.Handlers()};
    };
    const char* const names[] = {"StalledA", "StalledB"};
    const std::string ports[] = {"qovas:" + (root_ / "a").string(), "qovas:" + (root_ / "b").string()};
    Printer printers[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(printers[i].socket.Listen(root_ / (i == 0 ? "a" : "b")));
        printers[i].socket.Start();
        queues_->printers.push_back(Queue(names[i], ports[i]));
    }
    ASSERT_TRUE(daemon_->Rescan());
    ASSERT_EQ(daemon_->OpenPorts().size(), 3u);
    for (auto folder = driver::PipeClient::SocketPath(port_).parent_path();
         folder != root_.path().parent_path(); folder = folder.parent_path())
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);

    // A stranger's request on `port`, in a thread: how long until it was refused with the
    // busy reply (the scheduler gave no answer to judge him by), or -1.
    const auto strangerAsks = [](const std::string& port, const char* printer) {
        return std::async(std::launch::async, [port, printer] {
            const test::ChildRun run = test::RunInChild(
                [&] {
                    const auto start = std::chrono::steady_clock::now();
                    std::vector<std::uint8_t> reply;
                    const std::uint32_t result = driver::PipeClient(port).Transact(
                        printer, driver::GetItemPacket(0x0011).bytes(), reply, 2044);
                    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start);
                    return std::to_string(result == driver::kPipeBusy ? took.count() : -1);
                },
                "nobody", 30s);
            return run.ended ? std::stoll(run.text) : -1;
        });
    };
    // A transaction of ours (root) on `port`: how long until it was answered with the printer's data.
    const auto trustedAsks = [](const std::string& port, const char* printer) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::uint8_t> reply;
        const std::uint32_t result =
            driver::PipeClient(port).Transact(printer, driver::GetItemPacket(0x0011).bytes(), reply, 2044);
        EXPECT_EQ(result, driver::kPipeReplyData);
        return std::chrono::steady_clock::now() - start;
    };

    auto first = strangerAsks(ports[0], names[0]);
    ASSERT_TRUE(testing::Eventually([&] { return scheduler.Asked(); }, 10s));
    EXPECT_LT(trustedAsks(ports[0], names[0]), 1s) << "on the port whose check waits";
    auto second = strangerAsks(ports[1], names[1]);
    std::this_thread::sleep_for(100ms);  // the stranger's request comes first
    EXPECT_LT(trustedAsks(ports[1], names[1]), 1s) << "on another port";
    for (auto* refused : {&first, &second}) {
        const long long took = refused->get();
        EXPECT_GE(took, 0) << "a stranger's request was not refused";
        EXPECT_LT(took, (QueueAccess::kDeadline + 1s).count());
    }
    // Still waiting for the first answer: another stranger's request is refused at once.
    EXPECT_LT(strangerAsks(ports[0], names[0]).get(), QueueAccess::kDeadline.count());
    scheduler.Close();
    for (Printer& printer : printers) printer.socket.Stop();
}

// Two local users flood the port's socket with transactions while one of the system's own
// holds the port (a printer slow to answer): one the queue refuses, one it lets print. Each
// hears the failure at once for every request past his share; the allowed user's share waits
// and is dropped when he leaves, so nothing of either reaches the printer. Meanwhile a
// transaction of the system's own is answered, and a job prints after.
TEST_F(DaemonTest, FloodsOfARefusedAndAnAllowedUserLeaveTheSystemsOwnRequestsServed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the floods as other users";
    constexpr uid_t kRefused = 65534;
    constexpr uid_t kAllowed = 1;
    if (::getpwuid(kRefused) == nullptr) GTEST_SKIP() << "no user 65534";
    const passwd* allowed = ::getpwuid(kAllowed);
    if (allowed == nullptr) GTEST_SKIP() << "no user 1";
    queues_->rules = Queue(kPrinter, port_);
    queues_->rules->allowedUsers = {allowed->pw_name};
    const auto pipe = driver::PipeClient::SocketPath(port_);
    for (auto folder = pipe.parent_path(); folder != root_.path().parent_path();
         folder = folder.parent_path())
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);

    printer_.SetSilent(true);
    std::atomic<std::uint32_t> held = 0;
    std::thread holder([&] {
        std::vector<std::uint8_t> reply;
        held =
            driver::PipeClient(port_).Transact(kPrinter, driver::GetItemPacket(0x0011).bytes(), reply, 2044);
    });
    ASSERT_TRUE(testing::Eventually([&] { return Port()->Claimed(); }));

    const Bytes flood = *driver::EncodePipeRequest(
        {driver::kPipeTransaction, 2048, kPrinter, "", Of(driver::GetItemPacket(0x0013)), false});
    // As many at once as the socket keeps of one user before it has read their requests.
    constexpr int kParallel = static_cast<int>(PipeServer::kMaxWaitingPerUser);
    ::testing::internal::CaptureStderr();
    testing::UserFlood refused(kRefused, pipe, flood, kParallel, 3s, 3s);
    testing::UserFlood allowedFlood(kAllowed, pipe, flood, kParallel, 3s, 2s);
    ASSERT_TRUE(refused.Started() && allowedFlood.Started());
    // The system's own request comes once the allowed user's share waits behind the held one.
    const auto pending = [&] {
        std::size_t n = 0;
        EXPECT_TRUE(
            daemon_->WithPipe(port_, [&](PipeServer& pipeServer) { n = pipeServer.PortRequestsPending(); }));
        return n;
    };
    ASSERT_TRUE(testing::Eventually([&] { return pending() == 1 + PipeServer::kPortSharePerUser; }, 10s));
    std::atomic<std::uint32_t> transacted = 0;
    std::vector<std::uint8_t> answer;
    std::thread asker([&] {
        transacted =
            driver::PipeClient(port_).Transact(kPrinter, driver::GetItemPacket(0x0012).bytes(), answer, 2044);
    });
    const auto byRefused = refused.Wait();
    const auto byAllowed = allowedFlood.Wait();
    printer_.SetSilent(false);
    asker.join();
    holder.join();
    const std::string log = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(byRefused && byAllowed);
    EXPECT_EQ(held, driver::kPipeNoReply);  // the port was held all along
    EXPECT_GT(byRefused->failed, 0);
    EXPECT_EQ(byRefused->failed, byRefused->sent);
    EXPECT_GT(byAllowed->failed, 0);
    EXPECT_EQ(byAllowed->served, 0);
    EXPECT_EQ(byAllowed->busy, 0);
    EXPECT_EQ(byAllowed->closed, 0);
    EXPECT_EQ(byAllowed->unanswered, static_cast<int>(PipeServer::kPortSharePerUser));
    EXPECT_EQ(transacted, driver::kPipeReplyData);
    EXPECT_TRUE(driver::BidiPacket::Parse(answer).Answers(driver::GetItemPacket(0x0012)));
    const auto packets = Packets();
    EXPECT_EQ(std::count(packets.begin(), packets.end(), Of(driver::GetItemPacket(0x0013))), 0);
    // One log line for each user's refusals.
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("of uid 65534: the queue does not let it print"), 1u) << log;
    EXPECT_EQ(count("of uid 1: its share of the port's queue is taken"), 1u) << log;

    ExpectAJobPrints();
}

// nobody floods the job, pipe and claim sockets with connects that he closes at once, two
// threads on each, as fast as they go. Meanwhile each of the system's own clients gets its
// turn within its bound, three times over: a backend's job starts and prints (the backend
// never says the daemon is busy or not running), root's status question is answered, and a
// claim of the printer is taken and let go.
TEST_F(DaemonTest, AnotherUsersConnectFloodOnEverySocketCostsTheSystemsOwnClientsAShortWait) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to flood as another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    const auto pipe = driver::PipeClient::SocketPath(port_);
    for (auto folder = pipe.parent_path(); folder != root_.path().parent_path();
         folder = folder.parent_path())
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
    ::testing::internal::CaptureStderr();
    testing::ConnectFlood flood(nobody->pw_uid, nobody->pw_gid,
                                {JobServer::SocketPath(port_), pipe, driver::ClaimSocketPath(port_)}, 2);
    ASSERT_TRUE(flood.Started());
    ASSERT_TRUE(testing::Eventually([&] { return flood.Connected() > 1000; }, 30s));

    const auto millis = [](auto since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
            .count();
    };
    std::ostringstream figures;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto start = std::chrono::steady_clock::now();
        ExpectAJobPrints();
        kept_.Clear();
        figures << "job " << millis(start) << " ms, ";

        start = std::chrono::steady_clock::now();
        std::vector<std::uint8_t> reply;
        EXPECT_EQ(
            driver::PipeClient(port_).Transact(kPrinter, driver::GetItemPacket(0x0011).bytes(), reply, 2044),
            driver::kPipeReplyData);
        figures << "question " << millis(start) << " ms, ";

        start = std::chrono::steady_clock::now();
        devicectl::PrinterClaim claim;
        const auto taking = claim.Take(port_);
        EXPECT_TRUE(taking.Taken()) << taking.why;
        figures << "claim " << millis(start) << " ms; ";
        claim.Release();
    }
    const std::uint64_t connected = flood.Connected(), full = flood.Full();
    const std::string log = ::testing::internal::GetCapturedStderr();
    for (const auto& line : BackendLines()) {
        EXPECT_EQ(line.find("busy"), std::string::npos) << line;
        EXPECT_EQ(line.find("not running"), std::string::npos) << line;
    }
    EXPECT_NE(log.find("refused a job from uid " + std::to_string(nobody->pw_uid)), std::string::npos) << log;
    std::printf("under a flood of %llu connects (%llu more found no room): %s\n",
                static_cast<unsigned long long>(connected), static_cast<unsigned long long>(full),
                figures.str().c_str());
}

}  // namespace
}  // namespace brisquel::monitor
