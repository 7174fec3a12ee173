// The prints a run's claim sent back to a private scheduler outlive the daemon: killed and
// started again, it releases them; stopped while the scheduler does not answer, it stops at
// once and leaves them to its next start. It releases only the jobs it holds itself: its
// record tells them apart, and a link is never read or written through. The daemon and our backend run as
// programs, the run's claim is the device library's, the printer is the virtual one behind a socket port.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <signal.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include "ChildRun.h"
#include "FakePorts.h"
#include "JobStreams.h"
#include "devicectl/printer/PrinterClaim.h"
#include "driver/plugins/monitor/JobMessage.h"
#include "driver/plugins/monitor/JobServer.h"
#include "driver/plugins/monitor/SpoolerLetGo.h"
#include "platform/spooler/CupsSpooler.h"
#include "sim/printer/socket/SocketPrinter.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using testing::ChildRun;
using testing::Eventually;

constexpr const char* kQueue = "Disc";
constexpr const char* kOtherQueue = "Other";

std::string Slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SentBackJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        if (!cupsd_.Running()) GTEST_SKIP() << cupsd_.error();
        ::setenv("CUPS_SERVER", cupsd_.Server().c_str(), 1);
        socketPath_ = root_ / "p";
        port_ = "qovas:" + socketPath_.string();
        ASSERT_TRUE(cupsd_.AddPrinter(kQueue, port_, test::PrivateCupsd::Queue::Started)) << cupsd_.error();
        ASSERT_TRUE(socketPrinter_.Listen(socketPath_));
        socketPrinter_.Start();
        StartDaemon();
    }
    void TearDown() override {
        if (cupsdStopped_) ::kill(cupsdPid_, SIGCONT);
        if (daemon_) {
            daemon_->Signal(SIGTERM);
            daemon_->Wait(60);
        }
        socketPrinter_.Stop();
    }

    void StartDaemon() {
        daemon_ = std::make_unique<ChildRun>(test::BuildDir() / "bin" / "qovaslm", std::vector<std::string>{},
                                             std::vector<std::string>{}, -1,
                                             root_ / ("qovaslm-" + std::to_string(++starts_) + ".err"));
        ASSERT_TRUE(daemon_->Started());
        ASSERT_TRUE(Eventually(
            [&] {
                return std::filesystem::exists(JobServer::SocketPath(port_)) &&
                       DaemonLog().find("serving") != std::string::npos;
            },
            30s))
            << DaemonLog();
    }
    std::string DaemonLog() const {
        std::string text;
        for (const auto& line : testing::Lines(root_ / ("qovaslm-" + std::to_string(starts_) + ".err")))
            text += line + "\n";
        return text;
    }

    int Submit(std::uint32_t seed) {
        std::string error;
        const auto job = spooler_.SubmitRaw(kQueue, "print", testing::CommandStream(64 << 10, seed), &error);
        EXPECT_TRUE(job) << error;
        return job.value_or(0);
    }
    spooler::JobState State(int job) {
        spooler::JobInfo info;
        return spooler_.GetJob(job, &info) == spooler::JobLookup::Found ? info.state
                                                                        : spooler::JobState::Aborted;
    }

    spooler::JobInfo Job(int job) {
        spooler::JobInfo info;
        EXPECT_EQ(spooler_.GetJob(job, &info), spooler::JobLookup::Found) << job;
        return info;
    }
    // A print sent back while `run` holds the printer: held at the spooler with the status
    // that says why.
    int SentBack(std::uint32_t seed) {
        const int job = Submit(seed);
        EXPECT_TRUE(Eventually(
            [&] {
                const auto info = Job(job);
                return info.state == spooler::JobState::Held && info.printerMessage == kSentBackStatus;
            },
            60s))
            << DaemonLog() << "\nstatus: " << Job(job).printerMessage;
        return job;
    }
    // A print its owner holds on purpose (lp -H indefinite).
    int HeldOnPurpose(const char* owner) {
        http_t* http = httpConnect2(cupsd_.Server().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                    5000, nullptr);
        EXPECT_NE(http, nullptr);
        if (http == nullptr) return 0;
        cupsSetUser(owner);
        cups_option_t* options = nullptr;
        const int count = cupsAddOption("job-hold-until", "indefinite", 0, &options);
        const int job = cupsCreateJob(http, kQueue, "held", count, options);
        const auto bytes = testing::CommandStream(4096, 9);
        EXPECT_EQ(cupsStartDocument(http, kQueue, job, "held", CUPS_FORMAT_RAW, 1), HTTP_STATUS_CONTINUE);
        cupsWriteRequestData(http, reinterpret_cast<const char*>(bytes.data()), bytes.size());
        EXPECT_EQ(cupsFinishDocument(http, kQueue), IPP_STATUS_OK) << cupsLastErrorString();
        cupsFreeOptions(count, options);
        cupsSetUser(nullptr);
        httpClose(http);
        EXPECT_EQ(State(job), spooler::JobState::Held);
        return job;
    }
    // Moves a job to another queue, as an administrator's lpmove does.
    void Move(int job, const char* queue) {
        http_t* http = httpConnect2(cupsd_.Server().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                    5000, nullptr);
        ASSERT_NE(http, nullptr);
        ipp_t* request = ippNewRequest(IPP_OP_CUPS_MOVE_JOB);
        const std::string jobUri = "ipp://localhost/jobs/" + std::to_string(job);
        const std::string queueUri = std::string("ipp://localhost/printers/") + queue;
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_URI, "job-printer-uri", nullptr, queueUri.c_str());
        ippDelete(cupsDoRequest(http, request, "/jobs/"));
        EXPECT_LE(cupsLastError(), IPP_STATUS_OK_CONFLICTING) << cupsLastErrorString();
        httpClose(http);
    }
    // The record line that names `job` as the scheduler knows it, its creation time moved by
    // `shift` seconds.
    std::string LineOf(int job, long shift = 0) {
        const auto info = Job(job);
        EXPECT_TRUE(info.created);
        return std::to_string(job) + "\t" + info.queue + "\t" + info.owner + "\t" +
               std::to_string(info.created.value_or(std::chrono::sys_seconds{}).time_since_epoch().count() +
                              shift) +
               "\n";
    }
    void KillDaemon() {
        daemon_->Signal(SIGKILL);
        daemon_->Wait(60);
    }

    // A run holds the printer and two prints reach the spooler: both are sent back, held there,
    // while the run's label (named as it is handed off, after them) prints.
    std::pair<int, int> TwoPrintsSentBack(devicectl::PrinterClaim& run) {
        const auto taking = run.Take(port_);
        EXPECT_TRUE(taking.Taken()) << taking.why;
        const int first = Submit(1), second = Submit(2);
        const int label = Submit(3);
        EXPECT_TRUE(run.AddLabel(label));
        EXPECT_EQ(cupsd_.WaitForJobEnd(label, 60), IPP_JSTATE_COMPLETED) << DaemonLog();
        EXPECT_TRUE(Eventually(
            [&] {
                return State(first) == spooler::JobState::Held && State(second) == spooler::JobState::Held;
            },
            60s))
            << DaemonLog();
        return {first, second};
    }

    test::TempRoot root_;
    test::PrivateCupsd cupsd_{{.backends = {test::BuildDir() / "bin" / "qovas"}, .filters = {}}};
    spooler::CupsSpooler spooler_{cupsd_.Server()};
    std::filesystem::path socketPath_;
    std::string port_;
    sim::StatusPrinter printer_;
    testing::KeptStream kept_;
    sim::SocketPrinter socketPrinter_{printer_, kept_.Handlers()};
    std::unique_ptr<ChildRun> daemon_;
    int starts_ = 0;
    pid_t cupsdPid_ = -1;
    bool cupsdStopped_ = false;
};

TEST_F(SentBackJobsTest, AKilledDaemonStartedAgainReleasesThePrintsItHadSentBack) {
    auto run = std::make_unique<devicectl::PrinterClaim>();
    const auto [first, second] = TwoPrintsSentBack(*run);
    daemon_->Signal(SIGKILL);
    daemon_->Wait(60);
    run.reset();  // the run's connection went with the daemon
    StartDaemon();
    EXPECT_EQ(cupsd_.WaitForJobEnd(first, 60), IPP_JSTATE_COMPLETED) << DaemonLog();
    EXPECT_EQ(cupsd_.WaitForJobEnd(second, 60), IPP_JSTATE_COMPLETED) << DaemonLog();
    EXPECT_NE(DaemonLog().find("2 print(s) sent back before the daemon started again go on"),
              std::string::npos)
        << DaemonLog();
}

TEST_F(SentBackJobsTest, AStopWhileTheSchedulerDoesNotAnswerIsPromptAndLeavesThePrintsToTheNextStart) {
    devicectl::PrinterClaim run;
    const auto [first, second] = TwoPrintsSentBack(run);
    cupsdPid_ = cupsd_.Pid();
    ASSERT_GT(cupsdPid_, 0);
    ASSERT_EQ(::kill(cupsdPid_, SIGSTOP), 0);
    cupsdStopped_ = true;
    // The run ends: the daemon asks the silent scheduler to let the prints go.
    run.Release();
    ASSERT_TRUE(Eventually(
        [&] { return DaemonLog().find("2 print(s) kept waiting go on") != std::string::npos; }, 30s))
        << DaemonLog();
    std::this_thread::sleep_for(500ms);  // the question is out
    const auto stopping = std::chrono::steady_clock::now();
    daemon_->Signal(SIGTERM);
    EXPECT_EQ(daemon_->Wait(60), 0);
    const auto took = std::chrono::steady_clock::now() - stopping;
    RecordProperty("stop_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // A correctness bound, generous for a loaded machine: the scheduler's own time-out is 15 s.
    EXPECT_LT(took, 5s);
    const std::string stoppedLog = DaemonLog();
    EXPECT_EQ(stoppedLog.find("was not held at the spooler"), std::string::npos) << stoppedLog;

    ASSERT_EQ(::kill(cupsdPid_, SIGCONT), 0);
    cupsdStopped_ = false;
    StartDaemon();
    EXPECT_EQ(cupsd_.WaitForJobEnd(first, 60), IPP_JSTATE_COMPLETED) << DaemonLog();
    EXPECT_EQ(cupsd_.WaitForJobEnd(second, 60), IPP_JSTATE_COMPLETED) << DaemonLog();
}

// What the record names, and what the daemon started again does with it: only the jobs it
// sent back itself, still held for that, go to the printer.
TEST_F(SentBackJobsTest, AStartedDaemonReleasesOnlyTheJobsItHeldItself) {
    ASSERT_TRUE(cupsd_.AddPrinter(kOtherQueue)) << cupsd_.error();
    auto run = std::make_unique<devicectl::PrinterClaim>();
    ASSERT_TRUE(run->Take(port_).Taken());
    const int own = SentBack(1), moved = SentBack(2), renumbered = SentBack(3), idOnly = SentBack(4),
              malformed = SentBack(5), noTime = SentBack(6);
    const int byUser = HeldOnPurpose("nobody"), byRoot = HeldOnPurpose("root");
    KillDaemon();
    run.reset();
    Move(moved, kOtherQueue);
    ASSERT_EQ(Job(moved).queue, kOtherQueue);

    struct Case {
        const char* what;
        int job;
        std::string line;
        bool released;
    };
    const std::vector<Case> cases = {
        {"sent back by the daemon", own, LineOf(own), true},
        {"held on purpose by a queue user", byUser, LineOf(byUser), false},
        {"held on purpose by root", byRoot, LineOf(byRoot), false},
        {"moved to another queue", moved,
         std::to_string(moved) + "\t" + kQueue + "\troot\t" +
             LineOf(moved).substr(LineOf(moved).rfind('\t') + 1),
         false},
        {"another job under a restarted numbering", renumbered, LineOf(renumbered, -3600), false},
        {"an older record's id alone", idOnly, std::to_string(idOnly) + "\n", false},
        {"a malformed line", malformed, std::to_string(malformed) + "\t" + kQueue + "\troot\n", false},
        {"a line whose creation time is unknown", noTime,
         std::to_string(noTime) + "\t" + kQueue + "\troot\t-\n", false},
    };
    std::string record;
    for (const Case& c : cases) record += c.line;
    record += "garbage\n\t\t\t\n0\tDisc\troot\t1\n99999999999\tDisc\troot\t1\nx\x01\xff\n";
    const auto path = SpoolerLetGo::RecordPath();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc) << record;

    StartDaemon();
    EXPECT_EQ(cupsd_.WaitForJobEnd(own, 60), IPP_JSTATE_COMPLETED) << DaemonLog();
    // Each job left has its line in the log before its fate is read.
    ASSERT_TRUE(Eventually(
        [&] {
            const std::string log = DaemonLog();
            return log.find("job " + std::to_string(byUser) + " is held for another reason") !=
                       std::string::npos &&
                   log.find("job " + std::to_string(byRoot) + " is held for another reason") !=
                       std::string::npos &&
                   log.find("job " + std::to_string(moved) + " is not the print") != std::string::npos &&
                   log.find("job " + std::to_string(renumbered) + " is not the print") != std::string::npos &&
                   log.find("job " + std::to_string(idOnly) + " is named by an older record") !=
                       std::string::npos &&
                   log.find("job " + std::to_string(noTime) +
                            " is named by a record line with no creation time") != std::string::npos;
        },
        60s))
        << DaemonLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.released) {
            EXPECT_EQ(State(c.job), spooler::JobState::Completed);
        } else {
            EXPECT_EQ(State(c.job), spooler::JobState::Held);
        }
    }
}

// A link at the record's place is neither read nor written through: the jobs it names stay
// held, and the file it points to keeps its content when the daemon next writes its record.
TEST_F(SentBackJobsTest, ALinkAtTheRecordIsNotFollowed) {
    auto run = std::make_unique<devicectl::PrinterClaim>();
    ASSERT_TRUE(run->Take(port_).Taken());
    const int job = SentBack(1);
    KillDaemon();
    run.reset();
    const auto path = SpoolerLetGo::RecordPath();
    const auto target = root_ / "root-only";
    const std::string content = LineOf(job);
    std::ofstream(target) << content;
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);

    StartDaemon();
    ASSERT_TRUE(Eventually([&] { return DaemonLog().find("is not read") != std::string::npos; }, 30s))
        << DaemonLog();
    // The daemon writes its record: a print is sent back while a new run holds the printer.
    devicectl::PrinterClaim next;
    ASSERT_TRUE(next.Take(port_).Taken());
    const int later = SentBack(2);
    ASSERT_TRUE(Eventually([&] { return !std::filesystem::is_symlink(path); }, 30s)) << DaemonLog();
    EXPECT_EQ(Slurp(target), content);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(Slurp(path).find(std::to_string(later) + "\t" + kQueue), std::string::npos);
    EXPECT_EQ(State(job), spooler::JobState::Held);
    // The run's end lets go of its own print only.
    next.Release();
    EXPECT_EQ(cupsd_.WaitForJobEnd(later, 60), IPP_JSTATE_COMPLETED) << DaemonLog();
    EXPECT_EQ(State(job), spooler::JobState::Held);
}

}  // namespace
}  // namespace brisquel::monitor
