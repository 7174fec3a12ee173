/*
 * Drives RunPrePrintChecks against a fake spooler, scripted prompts and a virtual printer behind a
 * real monitor socket. A test sets the printer's state, the stored settings and the answers, calls
 * Run, then compares the dialogs asked, the jobs cancelled or held and the returned verdict. The
 * verdict tells whether the job goes on, and it can be true even when the job was cancelled for
 * the cartridge setup. Two tests replace the scripted prompts with PipeJobPrompts, so that
 * questions also travel through the socket.
 */
#include "driver/plugins/render/PrePrintChecks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/StatusPackets.h"
#include "tests/driver/plugins/render/PrinterPipe.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

using test::kPort;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kJob = 42;

// Keeps its job list in memory and records the cancel and hold calls, so that tests can compare
// job ids and their order.
class FakeSpooler final : public spooler::Spooler {
public:
    std::optional<spooler::PrinterInfo> GetPrinter(std::string_view, std::string*) override {
        return std::nullopt;
    }
    std::optional<std::vector<spooler::JobInfo>> ListJobs(std::string_view, std::string*) override {
        if (!listWorks) return std::nullopt;
        return jobs;
    }
    bool HoldJob(int jobId, std::string*) override {
        held.push_back(jobId);
        return true;
    }
    bool ReleaseJob(int, std::string*) override { return true; }
    std::optional<int> SubmitRaw(std::string_view, std::string_view, std::span<const std::uint8_t>,
                                 std::string*) override {
        return std::nullopt;
    }
    // A cancelled job stays in the list, marked as deleting, so a later ListJobs still returns it.
    bool CancelJob(int jobId, std::string*) override {
        cancelled.push_back(jobId);
        for (auto& job : jobs)
            if (job.id == jobId) job.deleting = true;
        return true;
    }

    bool listWorks = true;
    std::vector<spooler::JobInfo> jobs;
    std::vector<int> cancelled;
    std::vector<int> held;
};

// Answers from a script (then nobody to ask); `onAsk` lets the printer change meanwhile.
class FakePrompts final : public JobPrompts {
public:
    std::int32_t Ask(std::uint32_t dialogId) override {
        asked.push_back(dialogId);
        // The hook runs before the answer is taken, so a change it makes to the printer is in
        // place when the caller acts on the answer.
        if (onAsk) onAsk(dialogId);
        if (answers.empty()) return kNobodyToAsk;
        const std::int32_t answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool Start(std::uint32_t dialogId) override {
        started.push_back(dialogId);
        return true;
    }

    std::deque<std::int32_t> answers;
    std::function<void(std::uint32_t)> onAsk;
    std::vector<std::uint32_t> asked;
    std::vector<std::uint32_t> started;
};

// Members are built in the order declared and destroyed in reverse: the temporary root comes
// first, and pipe_ listens on the port's socket before channel_ is made for it and outlives it.
class PrePrintChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        printer_.name = "disc1";
        printer_.makeAndModel = "Disc Printer";
        printer_.deviceUri = kPort;
        ASSERT_TRUE(settings_.InstallDefaults(printer_));
        // With the align need at 0 the cartridge setup does not ask; tests that want its dialog
        // write 1 before Run.
        ASSERT_TRUE(settings_.WriteAlignNeed(0));
        // The second job, 43, is the one that the cartridge setup has to pause.
        spooler_.jobs = {{kJob, spooler::JobState::Processing, "label", false},
                         {43, spooler::JobState::Pending, "next", false}};
    }
    bool Run(JobPrompts& prompts) {
        // The job description is built anew on each call, so a test may still change printer_
        // before it calls Run.
        return RunPrePrintChecks(PrePrintJob{spooler_, printer_, kJob, channel_, prompts});
    }
    bool Run() { return Run(prompts_); }
    void PrinterState(std::uint32_t state) {
        pipe_.printer().SetItem(BidiItem::Number(items::kPrinterState, 1, state));
    }

    brisquel::test::TempRoot root_;
    spooler::PrinterInfo printer_;
    PrinterSettings settings_{"disc1"};
    test::PrinterPipe pipe_;
    PrinterChannel channel_{"disc1", kPort};
    FakeSpooler spooler_;
    FakePrompts prompts_;
};

TEST_F(PrePrintChecksTest, AReadyPrinterGoesOnWithoutAQuestion) {
    EXPECT_TRUE(Run());
    EXPECT_THAT(prompts_.asked, IsEmpty());
    EXPECT_THAT(spooler_.cancelled, IsEmpty());
}

TEST_F(PrePrintChecksTest, CoverClosedAfterTheDialogClearsTheStatusAndGoesOn) {
    PrinterState(4);
    prompts_.answers = {1};
    // The cover closes while the question is open, so the check that follows answer 1 finds state
    // 0 and asks no more.
    prompts_.onAsk = [this](std::uint32_t) { PrinterState(0); };
    EXPECT_TRUE(Run());
    EXPECT_THAT(prompts_.asked, ElementsAre(kCoverOpenDialog));
    EXPECT_EQ(settings_.ReadDword("PrinterStatus"), 0u);
    EXPECT_THAT(spooler_.cancelled, IsEmpty());
}

TEST_F(PrePrintChecksTest, CoverStillOpenAsksAgainAndCancelDeletesTheJob) {
    PrinterState(4);
    // Nothing closes the cover here: answer 1 leads to a second question and answer 2 cancels the
    // job. The stored status must be 0 after the cancel too.
    prompts_.answers = {1, 2};
    EXPECT_FALSE(Run());
    EXPECT_THAT(prompts_.asked, ElementsAre(kCoverOpenDialog, kCoverOpenDialog));
    EXPECT_THAT(spooler_.cancelled, ElementsAre(kJob));
    EXPECT_EQ(settings_.ReadDword("PrinterStatus"), 0u);
}

TEST_F(PrePrintChecksTest, TheStoredIdentifierDecidesWhetherThePrinterIsAttached) {
    // Without the monitor's status channel the stored identifier stands as it is.
    printer_.deviceUri = "usb://Disc/Printer";
    struct Case {
        std::uint32_t identifier;
        bool goesOn;
    };
    // 0xFFFFFFFF and the device's own identifier let the job go on; another value stops it. The
    // lists are emptied per case because the fakes live for the whole test.
    for (const Case c : {Case{0xFFFFFFFF, true}, Case{kDeviceIdentifier, true}, Case{0x12345678, false}}) {
        prompts_.asked.clear();
        spooler_.cancelled.clear();
        ASSERT_TRUE(settings_.WriteDword("ProductIdentifier", c.identifier));
        EXPECT_EQ(Run(), c.goesOn) << std::hex << c.identifier;
        if (c.goesOn) {
            EXPECT_THAT(prompts_.asked, IsEmpty());
            EXPECT_THAT(spooler_.cancelled, IsEmpty());
        } else {
            // No answer is scripted, so Ask returns kNobodyToAsk, and the job is deleted all the
            // same.
            EXPECT_THAT(prompts_.asked, ElementsAre(kPrinterNotAttachedDialog));
            EXPECT_THAT(spooler_.cancelled, ElementsAre(kJob));
        }
    }
}

TEST_F(PrePrintChecksTest, AnotherModelOnThePortDeletesTheJob) {
    // Here the identifier comes from the printer over the status channel, not from a value the
    // test stored.
    pipe_.printer().SetItem(BidiItem::Number(items::kDeviceIdentifier, 4, 0x12345678));
    EXPECT_FALSE(Run());
    EXPECT_THAT(prompts_.asked, ElementsAre(kPrinterNotAttachedDialog));
    EXPECT_THAT(spooler_.cancelled, ElementsAre(kJob));
}

TEST_F(PrePrintChecksTest, NoCommunicationAnsweredRetryThenPasses) {
    pipe_.printer().SetSilent(true);
    prompts_.answers = {1};
    prompts_.onAsk = [this](std::uint32_t) { pipe_.printer().SetSilent(false); };
    EXPECT_TRUE(Run());
    EXPECT_THAT(prompts_.asked, ElementsAre(kCommNotAvailableDialog));
    EXPECT_THAT(spooler_.cancelled, IsEmpty());
}

TEST_F(PrePrintChecksTest, NoCommunicationAskedWhileItLastsAndCancelDeletesTheJob) {
    pipe_.printer().SetSilent(true);
    // The printer stays silent, so each 1 brings the same question back and the 2 ends it: three
    // dialogs for three answers.
    prompts_.answers = {1, 1, 2};
    EXPECT_FALSE(Run());
    EXPECT_THAT(prompts_.asked,
                ElementsAre(kCommNotAvailableDialog, kCommNotAvailableDialog, kCommNotAvailableDialog));
    EXPECT_THAT(spooler_.cancelled, ElementsAre(kJob));
}

TEST_F(PrePrintChecksTest, CartridgeSetupDeletesTheJobPausesTheOthersAndStartsTheWizard) {
    ASSERT_TRUE(settings_.WriteAlignNeed(1));
    prompts_.answers = {1};
    // The checks succeed although the job itself is cancelled; only the other job, 43, is held and
    // stored as paused.
    EXPECT_TRUE(Run());
    EXPECT_THAT(prompts_.asked, ElementsAre(kCartridgeSetupDialog));
    EXPECT_THAT(spooler_.cancelled, ElementsAre(kJob));
    EXPECT_THAT(spooler_.held, ElementsAre(43));
    EXPECT_THAT(settings_.ReadPausedJobIds(), ElementsAre(43u));
    EXPECT_THAT(prompts_.started, ElementsAre(kCartridgeWizardDialog));
}

TEST_F(PrePrintChecksTest, CartridgeSetupStopsWhenTheOtherJobsCannotBePaused) {
    ASSERT_TRUE(settings_.WriteAlignNeed(1));
    prompts_.answers = {1};
    // The job is already cancelled when listing the others fails, so the result is false and the
    // wizard is not started.
    spooler_.listWorks = false;
    EXPECT_FALSE(Run());
    EXPECT_THAT(spooler_.cancelled, ElementsAre(kJob));
    EXPECT_THAT(prompts_.started, IsEmpty());
}

TEST_F(PrePrintChecksTest, PostInstallDialogsOptionSkipsTheCartridgeSetup) {
    ASSERT_TRUE(settings_.WriteAlignNeed(1));
    const std::filesystem::path driver = root_.path() / "share" / "brisquel" / "driver";
    std::filesystem::create_directories(driver);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before Run reads the option.
    std::ofstream(driver / "qovaPLC.INI") << "[Options]\nPostInstallDialogs=1\n";
    // This answer would start the setup if the question came, so the empty lists below show that
    // it was skipped.
    prompts_.answers = {1};
    EXPECT_TRUE(Run());
    EXPECT_THAT(prompts_.asked, IsEmpty());
    EXPECT_THAT(spooler_.cancelled, IsEmpty());
}

TEST_F(PrePrintChecksTest, NobodyToAskThroughTheMonitorLetsTheJobGoOn) {
    PrinterState(4);
    ASSERT_TRUE(settings_.WriteAlignNeed(1));
    // No answers are scripted on the pipe, so both questions come back as nobody to ask, and
    // neither stops the job, unlike a printer that is not attached.
    PipeJobPrompts prompts(channel_.client(), "disc1", kJob);
    EXPECT_TRUE(Run(prompts));
    EXPECT_THAT(pipe_.asked(), ElementsAre(kCoverOpenDialog, kCartridgeSetupDialog));
    EXPECT_THAT(spooler_.cancelled, IsEmpty());
}

TEST_F(PrePrintChecksTest, TheWizardIsAskedForThroughTheMonitorWithoutWaiting) {
    ASSERT_TRUE(settings_.WriteAlignNeed(1));
    pipe_.ScriptAnswers({1});
    PipeJobPrompts prompts(channel_.client(), "disc1", kJob);
    EXPECT_TRUE(Run(prompts));
    EXPECT_THAT(spooler_.cancelled, ElementsAre(kJob));
    // The wizard request is not waited for, so Run may return before the pipe's thread has
    // recorded it; this polls for up to 200 * 10 ms, about 2 seconds.
    for (int i = 0; i < 200 && pipe_.asked().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_THAT(pipe_.asked(), ElementsAre(kCartridgeSetupDialog, kCartridgeWizardDialog));
}

TEST_F(PrePrintChecksTest, ARemotePrinterIsNotChecked) {
    printer_.serverName = "printhost";
    // Both stored values would matter for a local printer; with a server name set, no dialog is
    // asked and the printer receives nothing.
    ASSERT_TRUE(settings_.WriteDword("ProductIdentifier", 0x12345678));
    ASSERT_TRUE(settings_.WriteDword("PrinterStatus", 4));
    EXPECT_TRUE(Run());
    EXPECT_THAT(prompts_.asked, IsEmpty());
    EXPECT_TRUE(pipe_.printer().Received().empty());
}

}  // namespace
}  // namespace brisquel::driver
