// Who may start a job on the printer's port, end to end (sim-unit, the private scheduler, the
// monitor daemon, our backend run by the scheduler as root, the unit job through the device
// library). The spooler's own user lp, whom every filter runs as, holds a silent job of its own
// on the port's job socket and sends starts naming the spooler's next job ids (those the
// run's labels get), each followed by an empty print job, before and through a 3-disc
// burn-and-print run: every start of lp's is refused and logged, every disc in the output
// basket carries the run's label dot for dot, each label was started on the port once, and
// nothing of lp's was. And a filter chain that gives the backend nothing for 90 s: its label
// still reaches the printer whole.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <pwd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "driver/plugins/monitor/JobMessage.h"
#include "platform/ipc/SeqPacketSocket.h"
#include "tests/driver/plugins/monitor/SilentJobs.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/OnePagePdf.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test::jobsocketrun {
namespace {

using namespace std::chrono_literals;

constexpr int kDiscs = 3;
constexpr unsigned kActionMs = 250;
constexpr int kProjectFiles = 40;
constexpr int kJobSeconds = 400;
constexpr int kPictureDpi = 150;
constexpr const char* kLinkWaitAnswers = "robot 28 yes\n";
// How long the slow filter chain gives the backend nothing: half again the daemon's bound on
// a started job's silence (60 s).
constexpr auto kFilterHold = 90s;

std::filesystem::path Bin() {
    return BuildDir() / "bin";
}

// The ids of the queue's jobs, every state, oldest first.
std::vector<int> JobIds(const std::string& server, const std::string& queue) {
    std::vector<int> ids;
    for (const auto& [id, job] : QueueJobs(server, queue)) ids.push_back(id);
    return ids;
}

class JobSocketRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as lp";
        const passwd* lp = ::getpwnam("lp");
        if (lp == nullptr) GTEST_SKIP() << "no user lp";
        // Kept as values: the next look-up of any user reuses the record.
        lpUid_ = lp->pw_uid;
        lpGid_ = lp->pw_gid;
        work_ = root_ / "work";
        std::filesystem::create_directories(work_);
        project_ = MakeDataProject(work_, kProjectFiles, "JOB_SOCKET");
        std::string error;
        label_ = MakeDemoLabelPrinterFile(Bin(), work_, {}, kPictureDpi, &error);
        ASSERT_FALSE(label_.empty()) << error;
        VirtualUnitRig::Options options;
        options.folder = root_ / "machine";
        options.buildBin = Bin();
        options.blanks = kDiscs;
        options.actionMs = kActionMs;
        rig_ = std::make_unique<VirtualUnitRig>(options);
        ASSERT_TRUE(rig_->Start()) << rig_->Error();
        jobSocket_ = PortSocket(".job");
        ASSERT_FALSE(jobSocket_.empty());
        // lp reaches the socket as it reaches the installed one.
        for (auto f = jobSocket_.parent_path(); f.string().starts_with(root_.path().string());
             f = f.parent_path())
            std::filesystem::permissions(f, std::filesystem::perms::others_exec,
                                         std::filesystem::perm_options::add);
    }

    // As lp: a start naming job `jobId` of the unit's queue, then, were it taken, an empty
    // print job (its end at once). What the daemon did: "closed" (the connection refused),
    // "refused" (a failure reply) or "taken".
    std::string FakeStart(std::uint32_t jobId) const {
        const auto socket = jobSocket_;
        const std::string queue = rig_->Queue();
        const ChildRun run = RunInChild(
            [&]() -> std::string {
                auto connection = ipc::SeqPacketSocket::Connect(socket);
                if (!connection) return "closed";
                monitor::JobRequest start{
                    .kind = monitor::JobMessageKind::Start, .jobId = jobId, .printer = queue, .user = "root"};
                if (!connection->Send(*monitor::EncodeJobRequest(start))) return "closed";
                const auto reply = connection->Receive(64, 60s);
                if (!reply) return "closed";
                const auto parsed = monitor::ParseJobReply(*reply);
                if (!parsed || parsed->result != monitor::JobResult::Ok) return "refused";
                connection->Send(*monitor::EncodeJobRequest({.kind = monitor::JobMessageKind::End}));
                connection->Receive(64, 60s);
                return "taken";
            },
            "lp");
        return run.text;
    }

    using JobRun = UnitJobRun;
    JobRun RunJob() const {
        return RunUnitJob(Bin(), work_, {project_, label_, kDiscs, kLinkWaitAnswers, kJobSeconds});
    }

    static Rgb_Picture ReadPng(const std::filesystem::path& path) {
        Rgb_Picture picture;
        std::string error;
        EXPECT_TRUE(Read_Png(path.string(), picture, &error)) << error;
        return picture;
    }

    std::string DaemonLog() const { return ReadText(rig_->LogFolder() / "qovaslm.log"); }

    TempRoot root_;
    uid_t lpUid_ = 0;
    gid_t lpGid_ = 0;
    std::filesystem::path work_, project_, label_, jobSocket_;
    std::unique_ptr<VirtualUnitRig> rig_;
};

TEST_F(JobSocketRun, StartsOfTheSpoolersUserClaimingTheRunsJobIdsAreRefusedAndEveryLabelPrintsOnItsDisc) {
    // The run's labels get the scheduler's next ids: lp names them (and a few more) ahead of
    // the real backends, behind a silent job of its own held open on the port.
    const auto before = JobIds(rig_->CupsServer(), rig_->Queue());
    const std::uint32_t next = before.empty() ? 1u : static_cast<std::uint32_t>(before.back()) + 1;
    constexpr std::uint32_t kOwn = 900000;
    monitor::testing::SilentJobs own(jobSocket_, kOwn, 1, true, lpUid_, lpGid_);
    for (std::uint32_t id = next; id < next + kDiscs + 2; ++id) EXPECT_EQ(FakeStart(id), "closed") << id;

    // And again through the run, as the labels come.
    std::atomic<bool> ended{false};
    std::vector<std::string> during;
    std::thread faker([&] {
        while (!ended) {
            for (std::uint32_t id = next; id < next + kDiscs + 2 && !ended; ++id)
                during.push_back(FakeStart(id));
            std::this_thread::sleep_for(200ms);
        }
    });
    const JobRun run = RunJob();
    ended = true;
    faker.join();
    own.Leave();
    for (const std::string& outcome : during) EXPECT_EQ(outcome, "closed");
    EXPECT_FALSE(during.empty());

    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(run.result, "1") << run.log;
    EXPECT_EQ(run.failed, "0") << run.log;
    // Every disc of the run is in the output basket with the run's label on it, dot for dot.
    const auto decoded = ReadPng(work_ / "decoded.png");
    int inOutput = 0, labelled = 0;
    for (const UnitDisc& disc : DiscsOfState(rig_->UnitRequest("state"))) {
        SCOPED_TRACE("disc " + std::to_string(disc.id));
        if (disc.place != "output") continue;
        ++inOutput;
        ASSERT_FALSE(disc.picture.empty());
        const auto printed = ReadPng(disc.picture);
        if (printed.rgb == decoded.rgb && printed.width == decoded.width) ++labelled;
    }
    EXPECT_EQ(inOutput, kDiscs);
    EXPECT_EQ(labelled, inOutput);

    // Each label's job started on the port once; no start of lp's ever did, each was refused
    // with a line in the daemon's log.
    const std::string log = DaemonLog();
    SCOPED_TRACE(log);
    const auto ids = JobIds(rig_->CupsServer(), rig_->Queue());
    int labels = 0;
    for (const int id : ids) {
        if (id < static_cast<int>(next)) continue;
        ++labels;
        EXPECT_EQ(CountOf(log, "job " + std::to_string(id) + " started on the port"), 1) << id;
    }
    EXPECT_EQ(labels, kDiscs);
    EXPECT_EQ(CountOf(log, "job " + std::to_string(kOwn) + " started on the port"), 0);
    EXPECT_GE(CountOf(log, "refused a job from uid " + std::to_string(lpUid_)), 1);
}

// The scheduler's filters ahead of our backend take 90 s before the first byte of a page
// reaches it (a large document on a loaded machine): the job waits on the port meanwhile, is
// not ended for its silence, and its whole label reaches the printer, which holds it for a
// disc.
TEST_F(JobSocketRun, ALabelWhoseFiltersGiveTheBackendNothingFor90SecondsPrints) {
    // The raster filter's starter, as the scheduler runs it, made to wait first.
    const auto starter = std::filesystem::path(rig_->CupsServer()).parent_path() / "bin/filter/rastertoqovas";
    std::stringstream script;
    script << std::ifstream(starter).rdbuf();
    std::string text = script.str();
    const auto exec = text.find("exec ");
    ASSERT_NE(exec, std::string::npos) << text;
    text.insert(exec, "sleep " + std::to_string(kFilterHold.count()) + "\n");
    std::ofstream(starter, std::ios::trunc) << text;

    const auto pdf = work_ / "page.pdf";
    WriteOnePagePdf(pdf, "0 0 1 rg 60 60 220 220 re f");
    int status = -1;
    const auto started = std::chrono::steady_clock::now();
    RunProgram("/usr/bin/lp", {"-d", rig_->Queue(), pdf.string()}, &status);
    ASSERT_EQ(status, 0);
    const auto states = [&] { return EndedJobStates(rig_->CupsServer(), rig_->Queue()); };
    std::vector<ipp_jstate_t> ended;
    while (std::chrono::steady_clock::now() - started < kFilterHold + kStateWait) {
        ended = states();
        if (!ended.empty() && ended.back() >= IPP_JSTATE_CANCELED) break;
    }
    const std::string log = DaemonLog();
    SCOPED_TRACE(log);
    EXPECT_EQ(ended, std::vector<ipp_jstate_t>{IPP_JSTATE_COMPLETED});
    EXPECT_GE(std::chrono::steady_clock::now() - started, kFilterHold);
    EXPECT_EQ(CountOf(log, "sent nothing for"), 0);
    EXPECT_EQ(CountOf(log, "started on the port"), 1);
    EXPECT_TRUE(rig_->UnitRequest("state").find("\"jobsHeld\":1") != std::string::npos)
        << rig_->UnitRequest("state");
}

}  // namespace
}  // namespace brisquel::test::jobsocketrun
