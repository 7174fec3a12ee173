// Who holds the unit's printer during a 3-disc burn-and-print run on the virtual unit, end to
// end (sim-unit, the private scheduler, the monitor daemon, the unit job through the device
// library): a local user who tries to take it, or connections left idle on the claim socket,
// cost the run nothing, and that user's own print waits and goes to the printer after the
// run; a run whose printer another run holds stops before its first disc and says why.
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <pwd.h>

#include "driver/plugins/common/PortClaimMessage.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "tests/driver/plugins/monitor/ClaimClient.h"
#include "tests/driver/plugins/monitor/ConnectFlood.h"
#include "tests/driver/plugins/monitor/SilentJobs.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/support/OnePagePdf.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test::claimrun {
namespace {

using namespace std::chrono_literals;

constexpr int kDiscs = 3;
// Each robot move takes this long, as a real robot's takes time.
constexpr unsigned kActionMs = 250;
constexpr int kProjectFiles = 60;
constexpr int kJobSeconds = 240;
constexpr int kPictureDpi = 150;
constexpr uid_t kNobody = 65534;
// The robot link may time out on a loaded machine; the run goes on (see BurnAndPrintTest).
constexpr const char* kLinkWaitAnswers = "robot 28 yes\n";

std::filesystem::path Bin() {
    return BuildDir() / "bin";
}

class PrinterClaimRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
        work_ = root_ / "work";
        std::filesystem::create_directories(work_);
        project_ = MakeDataProject(work_, kProjectFiles, "CLAIM_RUN");
        MakeLabel();
        VirtualUnitRig::Options options;
        options.folder = root_ / "machine";
        options.buildBin = Bin();
        options.blanks = kDiscs;
        options.actionMs = kActionMs;
        rig_ = std::make_unique<VirtualUnitRig>(options);
        ASSERT_TRUE(rig_->Start()) << rig_->Error();
    }

    // The label: a printer file of the demo label, and the picture the printer must make of it.
    void MakeLabel() {
        std::string error;
        label_ = MakeDemoLabelPrinterFile(Bin(), work_, {}, kPictureDpi, &error);
        ASSERT_FALSE(label_.empty()) << error;
    }

    // The unit job for kDiscs discs.
    using JobRun = UnitJobRun;
    JobRun RunJob() const {
        return RunUnitJob(Bin(), work_, {project_, label_, kDiscs, kLinkWaitAnswers, kJobSeconds});
    }

    static std::filesystem::path ClaimSocket() { return PortSocket(".claim"); }

    // Lets another user through the folders from `folder` up to the test's root.
    void OpenToOthers(const std::filesystem::path& folder) const {
        for (auto f = folder; f != root_.path().parent_path() && f != f.root_path(); f = f.parent_path())
            std::filesystem::permissions(f, std::filesystem::perms::others_exec,
                                         std::filesystem::perm_options::add);
    }

    // The claim socket, open to nobody.
    std::filesystem::path ClaimSocketForAll() const {
        const auto socket = ClaimSocket();
        if (!socket.empty()) OpenToOthers(socket.parent_path());
        return socket;
    }

    // A one-page print of nobody's to the unit's queue, through the scheduler's own lp.
    void NobodyPrints() {
        const auto folder = work_ / "nobody";
        std::filesystem::create_directories(folder);
        OpenToOthers(folder);
        const auto pdf = folder / "page.pdf";
        WriteOnePagePdf(pdf, "0 0 1 rg 60 60 220 220 re f");
        std::filesystem::permissions(pdf, std::filesystem::perms::others_read,
                                     std::filesystem::perm_options::add);
        int status = -1;
        RunProgram("/usr/bin/setpriv",
                   {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                    "--clear-groups", "/usr/bin/lp", "-d", rig_->Queue(), pdf.string()},
                   &status);
        EXPECT_EQ(status, 0);
    }

    bool UnitHolds(const std::string& text) const {
        return rig_->UnitRequest("state").find(text) != std::string::npos;
    }

    // The run with nobody's print sent while the printer holds one of its labels: every disc
    // carries the label dot for dot, and nobody's page reaches the printer after the run.
    void ExpectTheRunAndNobodysPagePrint() {
        std::atomic<bool> ended{false};
        JobRun run;
        std::thread job([&] {
            run = RunJob();
            ended = true;
        });
        while (!ended && !UnitHolds("\"jobsHeld\":1")) std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(ended) << "no label was held";
        NobodyPrints();
        job.join();

        ASSERT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(run.result, "1");
        EXPECT_EQ(run.failed, "0");
        EXPECT_EQ(CountOf(run.log, "ERROR"), 0) << run.log;
        const auto decoded = ReadPng(work_ / "decoded.png");
        const auto discs = DiscsOfState(rig_->UnitRequest("state"));
        ASSERT_EQ(discs.size(), static_cast<std::size_t>(kDiscs));
        for (const UnitDisc& disc : discs) {
            SCOPED_TRACE("disc " + std::to_string(disc.id));
            ASSERT_FALSE(disc.picture.empty());
            const auto printed = ReadPng(disc.picture);
            EXPECT_TRUE(printed.rgb == decoded.rgb && printed.width == decoded.width);
        }
        // After the run nobody's page goes to the printer, which holds it for a disc to come.
        // A safety net a loaded two-core machine meets (the daemon lets the page go as the
        // run's claim ends; the scheduler then runs its filters).
        bool printedAfter = false;
        for (const auto until = std::chrono::steady_clock::now() + kStateWait;
             !printedAfter && std::chrono::steady_clock::now() < until;) {
            printedAfter = UnitHolds("\"jobsHeld\":1");
            if (!printedAfter) std::this_thread::sleep_for(100ms);
        }
        EXPECT_TRUE(printedAfter) << rig_->UnitRequest("state");
        EXPECT_EQ(EndedJobStates(rig_->CupsServer(), rig_->Queue()),
                  std::vector<ipp_jstate_t>(kDiscs + 1, IPP_JSTATE_COMPLETED));
        const std::string daemonLog = ReadText(rig_->LogFolder() / "qovaslm.log");
        EXPECT_EQ(CountOf(daemonLog, "uid 0 took the printer for a run"), 1) << daemonLog;
    }

    static Rgb_Picture ReadPng(const std::filesystem::path& path) {
        Rgb_Picture picture;
        std::string error;
        EXPECT_TRUE(Read_Png(path.string(), picture, &error)) << error;
        return picture;
    }

    TempRoot root_;
    std::filesystem::path work_, project_, label_;
    std::unique_ptr<VirtualUnitRig> rig_;
};

// nobody, no operator, connects and claims the printer before the run and keeps his
// connection: he is refused at once, with one line in the daemon's log.
TEST_F(PrinterClaimRun, ALocalUsersClaimCostsTheRunNothing) {
    const auto socket = ClaimSocketForAll();
    ASSERT_FALSE(socket.empty());
    monitor::testing::ClaimClient nobody(kNobody, kNobody, socket, {1, true, 0});
    ASSERT_TRUE(nobody.Started());
    const auto heard = nobody.Heard();
    ASSERT_TRUE(heard && heard->replied);
    EXPECT_EQ(heard->code, driver::kClaimRefused);
    ExpectTheRunAndNobodysPagePrint();
    nobody.Leave();
    const std::string daemonLog = ReadText(rig_->LogFolder() / "qovaslm.log");
    EXPECT_EQ(CountOf(daemonLog, "refused uid 65534 a claim of the printer"), 1) << daemonLog;
}

// Sixteen idle connections on the claim socket through the run, half of root's (who may own
// the printer: they fill every place) and half of nobody's (refused as they come).
TEST_F(PrinterClaimRun, SixteenIdleConnectionsCostTheRunNothing) {
    const auto socket = ClaimSocketForAll();
    ASSERT_FALSE(socket.empty());
    std::vector<ipc::SeqPacketSocket> idle;
    for (int i = 0; i < 8; ++i) {
        auto connection = ipc::SeqPacketSocket::Connect(socket);
        ASSERT_TRUE(connection);
        idle.push_back(std::move(*connection));
    }
    monitor::testing::ClaimClient nobody(kNobody, kNobody, socket, {8, false, 0});
    ASSERT_TRUE(nobody.Started() && nobody.Heard());
    ExpectTheRunAndNobodysPagePrint();
    nobody.Leave();
}

// nobody floods the port's job socket through the whole run from six threads, each opening a
// non-blocking connection and closing it at once: every label and nobody's own page still
// reach the printer (each backend waits its turn rather than being sent back to the
// scheduler, which would try it again only after the label's wait has passed).
TEST_F(PrinterClaimRun, AConnectFloodOnTheJobSocketCostsTheRunNothing) {
    const auto socket = PortSocket(".job");
    ASSERT_FALSE(socket.empty());
    monitor::testing::ConnectFlood flood(kNobody, kNobody, {socket}, 6);
    ASSERT_TRUE(flood.Started());
    const auto start = std::chrono::steady_clock::now();
    ExpectTheRunAndNobodysPagePrint();
    const auto took =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GT(flood.Connected(), 0u);
    std::printf("the run and nobody's page under a flood of %llu connects (%llu found no room): %lld s\n",
                static_cast<unsigned long long>(flood.Connected()),
                static_cast<unsigned long long>(flood.Full()), static_cast<long long>(took.count()));
}

// The spooler's own user lp tries to hold twenty jobs open on the port's job socket through
// the run (a job's start, then nothing, each from a process of its own, as a filter's account
// could), and twenty more whose processes exit right after their start: the daemon takes job
// starts from root only (the scheduler runs our backend as root), so each of lp's connections
// is closed as it is accepted. Every label prints, the run finishes and nobody's page prints
// after it; no job of lp's was ever started on the port.
TEST_F(PrinterClaimRun, TwentyJobsTheSpoolersUserHoldsOpenCostTheRunNothing) {
    const passwd* lpRecord = ::getpwnam("lp");
    if (lpRecord == nullptr) GTEST_SKIP() << "no user lp";
    const passwd lpUser = *lpRecord;  // the next look-up of any user reuses the record
    const passwd* lp = &lpUser;
    const auto socket = PortSocket(".job");
    ASSERT_FALSE(socket.empty());
    OpenToOthers(socket.parent_path());
    constexpr std::uint32_t kHeldOpen = 900000, kGone = 910000;
    // A start may not even go out: the connection may be closed before it is sent.
    monitor::testing::SilentJobs open(socket, kHeldOpen, 20, true, lp->pw_uid, lp->pw_gid);
    open.Sent();
    {
        monitor::testing::SilentJobs gone(socket, kGone, 20, false, lp->pw_uid, lp->pw_gid);
        gone.Sent();
    }
    ExpectTheRunAndNobodysPagePrint();
    open.Leave();
    const std::string daemonLog = ReadText(rig_->LogFolder() / "qovaslm.log");
    int goneStarted = 0, openStarted = 0;
    for (std::uint32_t i = 0; i < 20; ++i) {
        goneStarted += CountOf(daemonLog, "job " + std::to_string(kGone + i) + " started on the port");
        openStarted += CountOf(daemonLog, "job " + std::to_string(kHeldOpen + i) + " started on the port");
    }
    EXPECT_EQ(goneStarted, 0) << daemonLog;
    EXPECT_EQ(openStarted, 0) << daemonLog;
    EXPECT_GE(CountOf(daemonLog, "refused a job from uid " + std::to_string(lp->pw_uid)), 1) << daemonLog;
    std::printf("jobs held open started on the port: %d; the daemon hung up on %d of the 20\n", openStarted,
                open.HungUpOn());
}

// Another run holds the printer: the job manager's run stops before its first disc, its row
// and the event log saying why, and no blank is burned.
TEST_F(PrinterClaimRun, ARunWhosePrinterAnotherRunHoldsStopsBeforeItsFirstDisc) {
    const auto socket = ClaimSocket();
    ASSERT_FALSE(socket.empty());
    auto holder = ipc::SeqPacketSocket::Connect(socket);
    ASSERT_TRUE(holder);
    holder->Send(driver::EncodeClaimMessage({static_cast<std::uint32_t>(driver::ClaimCode::Claim), 0, 1}));
    const auto reply = holder->Receive(16, 10s);
    ASSERT_TRUE(reply);
    ASSERT_EQ(driver::ParseClaimMessage(*reply)->code, driver::kClaimTaken);

    const auto queue = work_ / "queue.vkq";
    int status = -1;
    RunProgram(Bin() / "mkqueue",
               {"--burn", project_.string(), "--label", label_.string(), "--quantity", std::to_string(kDiscs),
                queue.string()},
               &status);
    ASSERT_EQ(status, 0);
    const DriveRun run = DriveJobManager(Bin(), work_, {"--queue", "1", queue.string()});
    // The drive's status for a row that did not finish.
    ASSERT_EQ(run.status, 1) << ReadText(work_ / "drive.txt");
    EXPECT_EQ(run.Status("1.1"),
              "Stopped: The printer is held by another run. Press GO again when the other run has ended.");
    int lines = 0;
    for (const auto& line : EventLogLines(root_ / "machine"))
        if (line.find(
                "The run did not start: the printer is held by another run (uid 0); no disc was burned.") !=
            std::string::npos)
            ++lines;
    EXPECT_EQ(lines, 1);
    for (const UnitDisc& disc : DiscsOfState(rig_->UnitRequest("state"))) {
        EXPECT_EQ(disc.place, "left") << "disc " << disc.id;
        EXPECT_TRUE(disc.picture.empty()) << "disc " << disc.id;
    }
}

}  // namespace
}  // namespace brisquel::test::claimrun
