// What another user put on the printer's port a moment before a run costs the run nothing, end
// to end on the virtual unit (sim-unit, the private scheduler, the printer's daemon, the job
// manager driven by trundlebay-drive): a root burn-and-print run of one disc, with the user's
// requests begun before its GO, against the same run without them (measured first, on a unit
// of its own): the disc in the output basket carries the picture the run alone printed, byte
// for byte, its row reads "Finished", and the run takes at most twice its time alone and 30 s.
// The user (refused the printer's outside prints, as one who sent none would) sends on the
// port's pipe socket:
// - raw writes of an empty print job every 0.2 s from 1 s before GO until he is answered busy
//   (the printer holds each as a job, and prints it on the next disc it is given);
// - the same with a whole page of another picture, in writes of 4,000 bytes;
// - as lp, a command file of 1 MiB (that page, and feeds of nothing) 1 s before GO, still
//   printing as the run takes the printer;
// - as lp, on 64 connections, the filters' transactions for jobs no run names (900000 and up),
//   each waiting for its job's start, from 3 s before GO until the run's disc is printed.
#include <gtest/gtest.h>

#include <pwd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "driver/plugins/common/PipeClient.h"
#include "platform/process/ChildProcess.h"
#include "tests/e2e/ForeignPage.h"
#include "tests/e2e/OneSourceJobs.h"
#include "tests/e2e/OneUnitRun.h"
#include "tests/e2e/PortRequests.h"
#include "tests/e2e/TimedDrive.h"

namespace brisquel::test::portbeforerun {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Spares beyond the one disc: a disc failed for a disturbed label is made again on the next.
constexpr int kBlanks = 3;
constexpr std::size_t kCommandFileBytes = 1 << 20;
constexpr std::uint32_t kFirstUnknownJob = 900000;
// The longest the run may take with the user beside it: twice its time alone, and this.
constexpr auto kSlack = 30s;

enum class Attack { EmptyJobs, Pages, CommandFile, UnknownJobs };

struct BeforeRunCase {
    const char* name;
    const char* user;  // "lp", or "nobody": an ordinary user the queue lets print
    Attack attack;
    std::chrono::milliseconds lead;  // how long before GO he begins
};

void PrintTo(const BeforeRunCase& c, std::ostream* os) {
    *os << c.name;
}

class PortBeforeTheRun : public OneUnitRun, public ::testing::WithParamInterface<BeforeRunCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
    }

    // A burn-and-print queue of one disc with the demo label.
    std::filesystem::path Queue() const { return OneDiscBurnAndPrintQueue(work_, label_, "BEFORE_GO"); }

    // Drives `queue` through the job manager; `beside` runs on this thread meanwhile.
    TimedRun Drive(const std::filesystem::path& queue, const std::function<void(const DriveWatch&)>& beside) {
        return DriveTimed(Bin(), work_, queue, beside);
    }

    std::string DaemonLog() const { return ReadText(rig_->LogFolder() / "qovaslm.log"); }

    // The picture of the one disc in the output basket, as bytes; empty when there is not
    // exactly one disc there, or it is unprinted.
    std::string OutputPicture() const {
        const OutputAndLeft baskets = Baskets();
        if (baskets.output.size() != 1 || baskets.output[0].picture.empty()) return {};
        return ReadText(baskets.output[0].picture);
    }

    // A page of another picture than the label, as the printer's command stream.
    std::vector<std::uint8_t> Page() const {
        std::string error;
        const auto page = MakeForeignPage(Bin(), work_ / "foreign", &error);
        EXPECT_TRUE(page) << error;
        return page ? page->stream : std::vector<std::uint8_t>{};
    }

    // The user's requests of the case.
    PortRequests::Options AttackOf(const BeforeRunCase& c, uid_t uid, gid_t gid) const {
        PortRequests::Options options{
            .uid = uid,
            .gid = gid,
            .socket = driver::PipeClient::SocketPath("qovas://usb/" + rig_->Units().at(0).serial)};
        switch (c.attack) {
            case Attack::EmptyJobs:
                options.requests = {EmptyPrintJobWrite()};
                options.period = 200ms;
                options.untilBusy = true;
                break;
            case Attack::Pages: {
                options.requests = RawWritesOf(Page(), 4000);
                options.period = 200ms;
                options.untilBusy = true;
                break;
            }
            case Attack::CommandFile:
                // In a folder of its own that lets the user through.
                options.file = work_ / "files" / "page.cmd";
                EXPECT_TRUE(WriteCommandFile(Page(), kCommandFileBytes, options.file));
                options.requests = {CommandFilePrint(options.file)};
                options.most = 1;
                break;
            case Attack::UnknownJobs:
                options.connections = 64;
                for (std::uint32_t job = kFirstUnknownJob; job < kFirstUnknownJob + 64 * 32; ++job)
                    options.requests.push_back(JobStateQuestion(job));
                break;
        }
        return options;
    }
};

// The user begins his requests the case's lead before the moment the run alone came to its GO
// (at the latest as the queue is loaded, just before GO: the job manager's idle watch may take
// a while over what he sends before it) and goes on as the case says, until the run's disc is
// printed or has left the printer, or the run ended. How long before GO he began is printed.
TEST_P(PortBeforeTheRun, CostsTheRunNothing) {
    const BeforeRunCase& c = GetParam();
    const passwd* record = ::getpwnam(c.user);
    if (record == nullptr) GTEST_SKIP() << "no user " << c.user;
    const uid_t uid = record->pw_uid;
    const gid_t gid = record->pw_gid;

    // The run alone, on a unit of its own.
    StartUnit("", kBlanks);
    const TimedRun alone = Drive(Queue(), {});
    const std::string picture = OutputPicture();
    ASSERT_EQ(alone.drive.status, 0) << ReadText(work_ / "drive.txt");
    ASSERT_EQ(alone.drive.Status("1.1"), "Finished") << ReadText(work_ / "drive.txt");
    ASSERT_FALSE(picture.empty()) << "the run alone printed no label: " << rig_->UnitRequest(0, "state");

    // The same run with the user beside it.
    StartUnit("", kBlanks);
    if (c.attack == Attack::EmptyJobs) rig_->AcceptUnitError("the job prints no page");  // the user's jobs
    const auto queue = Queue();
    const PortRequests::Options options = AttackOf(c, uid, gid);
    std::optional<PortReplies> replies;
    Clock::time_point began;
    const TimedRun run = Drive(queue, [&](const DriveWatch& watch) {
        const auto startAt = watch.launched + (alone.go - alone.launched) - c.lead;
        while (!watch.loaded && !watch.ended && Clock::now() < startAt) std::this_thread::sleep_for(5ms);
        if (watch.ended) return;
        began = Clock::now();
        PortRequests user(options);
        EXPECT_TRUE(user.Started());
        const auto printedOrGone = [&] {
            const auto discs = Discs();
            return std::any_of(discs.begin(), discs.end(), [](const UnitDisc& d) {
                return !d.picture.empty() || d.place == "output" || d.place == "ramp";
            });
        };
        while (!watch.ended && !printedOrGone()) std::this_thread::sleep_for(20ms);
        replies = user.Stop();
    });
    SCOPED_TRACE(ReadText(work_ / "drive.txt"));
    SCOPED_TRACE(DaemonLog());
    ASSERT_TRUE(replies)
        << "the user's requests were not sent (the run ended before him, or a sender failed)";
    const double lead = std::chrono::duration<double>(run.go - began).count();
    std::printf(
        "%s: begun %.1f s before GO; %d requests: %d busy, %d failed, %d served, %d without a reply; "
        "the run %.1f s from GO (alone %.1f s)\n",
        c.name, lead, replies->sent, replies->busy, replies->failed, replies->served, replies->closed,
        run.FromGo().count(), alone.FromGo().count());

    // The user did reach the printer before the run.
    if (c.attack == Attack::UnknownJobs)
        EXPECT_GE(replies->sent, 64);
    else
        EXPECT_GT(replies->served, 0) << "nothing of the user's reached the printer before the run";
    EXPECT_EQ(run.drive.status, 0);
    EXPECT_EQ(run.drive.Status("1.1"), "Finished");
    const std::string printed = OutputPicture();
    EXPECT_FALSE(printed.empty()) << "no printed disc alone in the output basket: "
                                  << rig_->UnitRequest(0, "state");
    EXPECT_TRUE(printed == picture) << "the disc in the output basket does not carry the run's label";
    EXPECT_LE(run.FromGo(), 2 * alone.FromGo() + kSlack);
}

INSTANTIATE_TEST_SUITE_P(
    Users, PortBeforeTheRun,
    ::testing::Values(BeforeRunCase{"AUserWritesEmptyPrintJobs", "nobody", Attack::EmptyJobs, 1000ms},
                      BeforeRunCase{"AUserWritesPagesOfAnotherPicture", "nobody", Attack::Pages, 1000ms},
                      BeforeRunCase{"LpPrintsAOneMebibyteCommandFile", "lp", Attack::CommandFile, 1000ms},
                      BeforeRunCase{"LpAsksForJobsNoRunNames", "lp", Attack::UnknownJobs, 3000ms}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisquel::test::portbeforerun
