// The filter's calls into the driver: the ink-low check at a page start (the warning is
// recorded in the printer's settings once per band, and its dialog goes to the monitor without
// holding up the page), and the pre-print checks and the manual-feed prompt at the job start,
// asked of the job's user through the monitor.
#include "driver/plugins/render/FilterHooks.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "driver/plugins/common/InkLowCheck.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/render/JobPrompts.h"
#include "driver/plugins/render/RenderJob.h"
#include "driver/plugins/render/RenderMappings.h"
#include "tests/driver/plugins/render/PrinterPipe.h"
#include "tests/driver/plugins/render/RasterFixture.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

TEST(FilterHooksTest, InkLowCheckRecordsTheWarningOfALowCartridge) {
    brisquel::test::TempRoot root;
    PrinterSettings settings("disc1");
    ASSERT_TRUE(settings.WriteCartridges(3, 1));  // colour, black
    ASSERT_TRUE(settings.WriteAlignNeed(0));
    ASSERT_TRUE(settings.WriteDword(kInkLowWarningMask, 0));
    InkCounters counters{};
    counters[6] = 455'000'000 / 100 * 90;  // magenta: 10 % of a colour cartridge left
    ASSERT_TRUE(settings.WriteInkCounters(counters));

    // No monitor listens on this port: the question fails on its own thread, the page goes on.
    FilterHooks hooks("disc1", "qovas:" + (root / "no-printer").string(), false, 7);
    hooks.InkLowCheck();
    const auto mask = settings.ReadDword(kInkLowWarningMask);
    ASSERT_TRUE(mask);
    EXPECT_NE(*mask, 0u);
    // The same band does not warn twice.
    hooks.InkLowCheck();
    EXPECT_EQ(settings.ReadDword(kInkLowWarningMask), mask);

    // A filter run outside the scheduler (no printer) reads and writes nothing.
    ASSERT_TRUE(settings.WriteDword(kInkLowWarningMask, 0));
    FilterHooks outside("", "", false);
    outside.InkLowCheck();
    EXPECT_EQ(settings.ReadDword(kInkLowWarningMask), 0u);
}

// The scheduler as far as the checks use it: the jobs they delete.
class CancelRecorder final : public spooler::Spooler {
public:
    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view, std::string*) override {
        return std::nullopt;
    }
    std::optional<std::vector<spooler::JobInfo>> ListJobs(std::string_view, std::string*) override {
        return std::vector<spooler::JobInfo>{};
    }
    bool HoldJob(int, std::string*) override { return true; }
    bool ReleaseJob(int, std::string*) override { return true; }
    std::optional<int> SubmitRaw(std::string_view, std::string_view, std::span<const std::uint8_t>,
                                 std::string*) override {
        return std::nullopt;
    }
    bool CancelJob(int jobId, std::string*) override {
        cancelled.push_back(jobId);
        return true;
    }
    std::vector<int> cancelled;
};

constexpr std::uint32_t kJob = 7;

class JobStartHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        queue_.name = "disc1";
        queue_.makeAndModel = "Disc Printer";
        queue_.deviceUri = test::kPort;
        ASSERT_TRUE(PrinterSettings("disc1").InstallDefaults(queue_));
        ASSERT_TRUE(PrinterSettings("disc1").WriteAlignNeed(0));
        hooks_.SetSpooler(spooler_, queue_);
    }
    void CoverOpen() { pipe_.printer().SetItem(BidiItem::Number(items::kPrinterState, 1, 4)); }

    brisquel::test::TempRoot root_;
    test::PrinterPipe pipe_;
    spooler::PrinterInfo queue_;
    CancelRecorder spooler_;
    FilterHooks hooks_{"disc1", test::kPort, false, kJob};
};

TEST_F(JobStartHooksTest, TheManualFeedPromptIsAskedAndOnlyCancelDeletesTheJob) {
    struct Case {
        std::deque<std::int32_t> answers;  // empty: nobody to ask
        int result;
        bool deleted;
    };
    for (const Case& c : {Case{{2}, 2, true}, Case{{1}, 1, false}, Case{{}, 1, false}}) {
        spooler_.cancelled.clear();
        pipe_.ScriptAnswers(c.answers);
        EXPECT_EQ(hooks_.ManualFeedPrompt(), c.result);
        EXPECT_EQ(spooler_.cancelled, c.deleted ? std::vector<int>{kJob} : std::vector<int>{});
    }
    EXPECT_THAT(pipe_.asked(),
                ::testing::ElementsAre(kManualFeedDialog, kManualFeedDialog, kManualFeedDialog));
}

TEST_F(JobStartHooksTest, ThePrePrintChecksAskThroughTheMonitorAndCancelDeletesTheJob) {
    EXPECT_TRUE(hooks_.RunPrePrintChecks());  // a ready printer: no question
    EXPECT_TRUE(pipe_.asked().empty());
    // Every transaction of the filter names its job, so the monitor serves it after the job's start.
    EXPECT_TRUE(hooks_.SendJobStartTransaction());
    EXPECT_EQ(pipe_.transactionJobs(), std::set<std::uint32_t>{kJob});
    CoverOpen();
    pipe_.ScriptAnswers({2});
    EXPECT_FALSE(hooks_.RunPrePrintChecks());
    EXPECT_THAT(pipe_.asked(), ::testing::ElementsAre(kCoverOpenDialog));
    EXPECT_EQ(spooler_.cancelled, std::vector<int>{static_cast<int>(kJob)});
}

// Busy is the daemon's "ask again later" (a disc run holds the printer, or another document is
// on the port): the job start is asked again until it is taken, not failed at the first busy.
TEST_F(JobStartHooksTest, TheJobStartIsAskedAgainWhileTheDaemonAnswersBusy) {
    pipe_.AnswerBusy(3);
    EXPECT_TRUE(hooks_.SendJobStartTransaction());
    EXPECT_EQ(pipe_.answeredBusy(), 3);
    EXPECT_EQ(pipe_.transactionJobs(), std::set<std::uint32_t>{kJob});
}

TEST_F(JobStartHooksTest, WithoutTheSchedulerNothingIsCheckedOrAsked) {
    CoverOpen();
    pipe_.ScriptAnswers({2, 2});
    FilterHooks outside("disc1", test::kPort, false, kJob);
    EXPECT_TRUE(outside.RunPrePrintChecks());
    EXPECT_EQ(outside.ManualFeedPrompt(), 1);
    EXPECT_TRUE(pipe_.asked().empty());
    EXPECT_TRUE(spooler_.cancelled.empty());
}

// The job path with the filter's hooks: a manual-feed job the user cancels is dropped on
// purpose (no error) before anything reaches the imaging core or the stream.
TEST_F(JobStartHooksTest, AManualFeedJobTheUserCancelsIsDroppedBeforeItPrints) {
    pipe_.ScriptAnswers({2});
    test::RasterPage page;
    page.mediaPosition = kSourceManual;
    const int out = ::open((root_ / "job.prn").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    RenderJobSetup setup;
    setup.colorDataPath = (brisquel::test::BuildDir() / "share/brisquel/clr1.ctb").string();
    setup.outputFd = out;
    setup.jobId = kJob;
    std::string error = "unset";
    {
        RenderJob job(setup, hooks_);
        EXPECT_FALSE(job.StartJob(test::HeaderOf(page), &error));
        EXPECT_FALSE(job.pdev().printerCreated);
    }
    ::close(out);
    EXPECT_EQ(error, "");
    EXPECT_THAT(pipe_.asked(), ::testing::ElementsAre(kManualFeedDialog));
    EXPECT_EQ(spooler_.cancelled, std::vector<int>{static_cast<int>(kJob)});
    EXPECT_TRUE(test::ReadFile(root_ / "job.prn").empty());
}

}  // namespace
}  // namespace brisquel::driver
