// The job's status thread against the virtual printer, on a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FakePorts.h"
#include "common/ManualClock.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/BidiSession.h"
#include "sim/printer/status/StatusPrinter.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using Events = std::vector<std::string>;
using sim::StatusReport;
using testing::Eventually;

constexpr std::uint32_t kJob = 42;
// The real time a wait of the session may take before the manual clock moves on by its step:
// an exchange's hundred polls then leave the port reader (a real thread) a third of a second
// to bring the printer's answer, enough on a loaded machine.
constexpr std::chrono::milliseconds kRealWaitSlice = 3ms;

class StatusThreadTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }

    void Start(std::function<PortResult(std::span<const std::uint8_t>)> write = {}) {
        SessionOptions options = testing::TestOptions(clock_, &presenter_, kRealWaitSlice);
        options.hooks.deleteJob = [this](std::uint32_t id) {
            std::lock_guard lock(mutex_);
            deleted_.push_back(id);
        };
        options.hooks.writeToPort = std::move(write);
        session_ = std::make_unique<BidiSession>(port_, std::move(options));
        session_->StartReader();
        session_->Reset();
        // Status reporting is switched on before the status thread runs: its pauses move the
        // manual clock on by whole seconds, which would run out the exchange's wait on a
        // loaded machine before the reader (a real thread) has the printer's answer.
        ASSERT_TRUE(session_->Exchange(driver::StatusReportingPacket(true), nullptr));
        ASSERT_TRUE(session_->StartStatusThread("Disc Printer", kJob));
    }

    std::vector<std::uint32_t> Deleted() {
        std::lock_guard lock(mutex_);
        return deleted_;
    }

    // Sends a report and waits until the status thread has taken it.
    void Report(StatusReport report, std::uint8_t byte18 = 0) {
        ASSERT_TRUE(printer_.EmitStatus(report, byte18));
        WaitTaken();
    }
    void WaitTaken() {
        ASSERT_TRUE(
            Eventually([&] { return printer_.Pending() == 0 && session_->Queues().StatusCount() == 0; }));
    }
    bool EventsEndWith(const Events& tail) {
        const Events all = presenter_.Events();
        return all.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), all.rbegin());
    }
    std::size_t JobStatusQueries() {
        const driver::BidiPacket query = driver::JobStatusQueryPacket();
        std::size_t n = 0;
        for (const auto& p : printer_.Received()) {
            if (std::ranges::equal(p.bytes(), query.bytes())) ++n;
        }
        return n;
    }

    sim::StatusPrinter printer_;
    testing::PrinterPort port_{printer_};
    ManualClock clock_;
    testing::RecordingPresenter presenter_;
    std::mutex mutex_;
    std::vector<std::uint32_t> deleted_;
    std::unique_ptr<BidiSession> session_;
};

TEST_F(StatusThreadTest, PaperOutThenCancellingThenReady) {
    Report(StatusReport::PaperOut);
    ASSERT_TRUE(Eventually([&] { return EventsEndWith({"show 255"}); }));
    EXPECT_TRUE(session_->DialogOpen());

    // The same report again: the open dialog is closed and shown anew.
    Report(StatusReport::PaperOut);
    ASSERT_TRUE(Eventually([&] { return EventsEndWith({"show 255", "close 255", "show 255"}); }));

    // Ready while the printer is cancelling: the paper-out dialog makes way for the cancel dialog.
    Report(StatusReport::Ready, 3);
    ASSERT_TRUE(Eventually([&] { return EventsEndWith({"close 255", "show 252"}); }));
    EXPECT_EQ(session_->DialogId(), kCancelDialog);
    EXPECT_TRUE(session_->JobCancelled(kJob));  // the cancel dialog cancels the job as it opens

    // Ready, not cancelling, while the cancel dialog is open: kept. A paper-out report after it
    // shows that nothing closed the cancel dialog in between.
    Report(StatusReport::Ready, 0);
    Report(StatusReport::PaperOut);
    ASSERT_TRUE(Eventually([&] { return EventsEndWith({"show 252", "close 252", "show 255"}); }));
    EXPECT_TRUE(Deleted().empty());
}

TEST_F(StatusThreadTest, ReadyClosesThePaperOutDialog) {
    Report(StatusReport::PaperOut);
    Report(StatusReport::Ready, 0);
    ASSERT_TRUE(Eventually([&] { return EventsEndWith({"show 255", "close 255"}); }));
    EXPECT_FALSE(session_->DialogOpen());
}

TEST_F(StatusThreadTest, JamCancelsAndDeletesTheJob) {
    Report(StatusReport::PaperJam);
    // The job is deleted and the dialog's id set before the dialog is up: wait for all three.
    ASSERT_TRUE(Eventually([&] {
        return !Deleted().empty() && session_->DialogId() == kPaperJamDialog && session_->DialogOpen();
    }));
    EXPECT_EQ(Deleted(), std::vector<std::uint32_t>{kJob});
    EXPECT_TRUE(session_->JobCancelled(kJob));
}

TEST_F(StatusThreadTest, FailureCancelsDeletesAndDropsTheFlush) {
    session_->ShowPaperOutDialog();  // keeps the flush from running meanwhile
    session_->RequestFlush();
    Report(StatusReport::Failure);
    ASSERT_TRUE(Eventually([&] { return session_->DialogId() == kPrintingFailureDialog; }));
    EXPECT_EQ(Deleted(), std::vector<std::uint32_t>{kJob});
    EXPECT_TRUE(session_->JobCancelled(kJob));
    EXPECT_FALSE(session_->FlushRequested());
}

TEST_F(StatusThreadTest, StoppedAbortsClosesTheDialogAndDeletesTheJob) {
    Report(StatusReport::PaperOut);
    ASSERT_TRUE(Eventually([&] { return session_->DialogOpen(); }));
    printer_.EmitStop();
    ASSERT_TRUE(Eventually([&] { return session_->Aborted(); }));
    EXPECT_TRUE(Eventually([&] { return !Deleted().empty(); }));
    EXPECT_EQ(Deleted(), std::vector<std::uint32_t>{kJob});
    EXPECT_FALSE(session_->DialogOpen());
    EXPECT_TRUE(EventsEndWith({"close 255"}));
    EXPECT_TRUE(session_->JobCancelled(kJob));
}

TEST_F(StatusThreadTest, CancelReportDeletesTheJobUnlessTheCancelDialogIsOpen) {
    session_->ShowCancelDialog();
    Report(StatusReport::Cancel);
    Report(StatusReport::PaperOut);  // a marker: the cancel report was taken before it
    ASSERT_TRUE(Eventually([&] { return session_->DialogId() == kPaperOutDialog; }));
    EXPECT_TRUE(Deleted().empty());

    Report(StatusReport::Cancel);
    ASSERT_TRUE(Eventually([&] { return !Deleted().empty(); }));
    EXPECT_EQ(Deleted(), std::vector<std::uint32_t>{kJob});
    EXPECT_TRUE(session_->JobCancelled(kJob));
}

TEST_F(StatusThreadTest, JobDoneEndsTheThreadOnlyWithNoDialogOpen) {
    printer_.SetJobActiveAnswers(2);
    Report(StatusReport::PaperOut);
    ASSERT_TRUE(Eventually([&] { return session_->DialogOpen(); }));
    session_->MarkJobEnded();
    const std::uint64_t ended = clock_.NowMs();
    ASSERT_TRUE(Eventually([&] { return clock_.NowMs() - ended > 60000; }));
    EXPECT_TRUE(session_->StatusThreadRunning());
    EXPECT_EQ(JobStatusQueries(), 0u);  // not even asked while the dialog is open

    session_->CloseDialog();
    ASSERT_TRUE(Eventually([&] { return !session_->StatusThreadRunning(); }));
    EXPECT_EQ(JobStatusQueries(), 3u);  // active, active, done
}

TEST_F(StatusThreadTest, SilentPrinterEndsTheThreadAfterTenIdlePasses) {
    printer_.SetSilent(true);
    session_->MarkJobEnded();
    // Ten exchanges that run out their time, a few seconds of real waits.
    ASSERT_TRUE(Eventually([&] { return !session_->StatusThreadRunning(); }, 60s));
    EXPECT_EQ(JobStatusQueries(), 10u);
}

TEST_F(StatusThreadTest, NewJobIsNotCancelledByTheLastOne) {
    Report(StatusReport::PaperJam);
    // The jam marks the job cancelled before its dialog is up: wait for both.
    ASSERT_TRUE(Eventually([&] { return session_->JobCancelled(kJob) && session_->DialogOpen(); }));
    session_->Reset();
    ASSERT_TRUE(session_->StartStatusThread("Disc Printer", kJob + 1));
    session_->MarkJobCancelled(kJob);  // late news about the old job
    EXPECT_FALSE(session_->JobCancelled(kJob + 1));
    EXPECT_FALSE(session_->JobCancelled(kJob));
    EXPECT_EQ(session_->Record().jobId, kJob + 1);
    EXPECT_FALSE(session_->DialogOpen());  // the reset closed the jam dialog
}

TEST_F(StatusThreadTest, EndStopsTheThreadAndEndsThePrinterSession) {
    const std::uint64_t start = clock_.NowMs();
    session_->End();
    EXPECT_LT(clock_.NowMs() - start, 9999u);  // the printer's answer came (no exchange time-out)
    EXPECT_FALSE(session_->StatusThreadRunning());
    EXPECT_FALSE(session_->Reader().Active());
    EXPECT_EQ(printer_.Received().back().bytes()[4], driver::BidiPacket::kKindSession);
    // A new job starts a new thread.
    session_->Reset();
    EXPECT_TRUE(session_->StartStatusThread("Disc Printer", kJob + 1));
    EXPECT_TRUE(session_->StatusThreadRunning());
}

// A label's print and the printer's word on it, in each order the port can bring them: the
// printer holds the label until its disc is printed, which may come long after the job's end,
// and its jam report may come before or after that end, with another fault (the printer
// offline a while) between. The session lasts until the printer's word, whatever the number
// of passes it answers that it still holds the print, and the word is "not printed", with the
// job deleted, every time a jam or a drop came; "printed" only on its done with nothing against
// the print.
struct PrintOrder {
    const char* name;
    // The print's end (a jam) comes before the job's end.
    bool beforeTheEnd;
    // After the job's end, the printer answers this many times that it still holds the print.
    int passesHeld;
    // It goes silent, meets the print's end meanwhile, and comes back.
    bool offline;
    // What the print's end reports (none: printed).
    std::optional<StatusReport> report;
};

void PrintTo(const PrintOrder& order, std::ostream* os) {
    *os << order.name;
}

class PrintWordTest : public StatusThreadTest, public ::testing::WithParamInterface<PrintOrder> {
protected:
    // The user answers the jam's dialog, as the soak's does.
    void CloseTheJamDialog() {
        ASSERT_TRUE(Eventually([&] { return session_->DialogOpen(); }, 60s));
        session_->CloseDialog();
    }
};

TEST_P(PrintWordTest, TheLabelsWordIsThePrintersWhateverTheOrderOfItsReports) {
    const PrintOrder& order = GetParam();
    const bool jam = order.report == StatusReport::PaperJam;
    session_->HoldUntilPrinted(true);
    printer_.SetJobActiveAnswers(1 << 30);
    if (order.beforeTheEnd) {
        printer_.PrintLeft(order.report, 0);
        WaitTaken();
        if (jam) CloseTheJamDialog();
    }
    session_->MarkJobEnded();
    if (!order.beforeTheEnd) {
        // Well past the idle passes that end a session whose printer does not answer.
        ASSERT_TRUE(Eventually([&] { return JobStatusQueries() >= std::size_t(order.passesHeld); }, 60s));
        ASSERT_TRUE(session_->StatusThreadRunning());
        EXPECT_EQ(session_->Word(), BidiSession::PrintWord::None);
        if (order.offline) printer_.SetSilent(true);
        printer_.PrintLeft(order.report, 0);
        if (order.offline) {
            // A few passes go unanswered, fewer than end the session.
            const std::size_t before = JobStatusQueries();
            ASSERT_TRUE(Eventually([&] { return JobStatusQueries() >= before + 3; }, 60s));
            ASSERT_TRUE(session_->StatusThreadRunning());
            printer_.SetSilent(false);
        }
        if (jam) CloseTheJamDialog();
    }
    ASSERT_TRUE(Eventually([&] { return !session_->StatusThreadRunning(); }, 60s));
    if (order.report) {
        EXPECT_EQ(session_->Word(), BidiSession::PrintWord::NotPrinted);
        EXPECT_EQ(Deleted(), std::vector<std::uint32_t>{kJob});
    } else {
        EXPECT_EQ(session_->Word(), BidiSession::PrintWord::Printed);
        EXPECT_TRUE(Deleted().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, PrintWordTest,
    ::testing::Values(PrintOrder{"JamBeforeTheJobsEnd", true, 0, false, StatusReport::PaperJam},
                      PrintOrder{"JamLongAfterTheJobsEnd", false, 15, false, StatusReport::PaperJam},
                      PrintOrder{"JamWhileThePrinterIsOffline", false, 3, true, StatusReport::PaperJam},
                      PrintOrder{"DroppedLongAfterTheJobsEnd", false, 15, false, StatusReport::Cancel},
                      PrintOrder{"PrintedLongAfterTheJobsEnd", false, 15, false, std::nullopt},
                      PrintOrder{"PrintedWhileThePrinterIsOffline", false, 3, true, std::nullopt}),
    [](const ::testing::TestParamInfo<PrintOrder>& info) { return std::string(info.param.name); });

// The printer jams as the daemon asks whether it is done: its reports (a ready one, then the
// jam's) come on the port ahead of its done, all queued as the done is read. Every one is
// taken before the session ends, so the word is the jam's.
class JamWithTheDoneTest : public StatusThreadTest {
protected:
    void SetUp() override {
        Start([this](std::span<const std::uint8_t> bytes) -> PortResult {
            const driver::BidiPacket query = driver::JobStatusQueryPacket();
            if (std::ranges::equal(bytes, query.bytes()) && jamAtQuery_.exchange(false)) {
                printer_.EmitStatus(StatusReport::Ready);
                printer_.PrintLeft(StatusReport::PaperJam, 0);
            }
            return port_.Write(bytes, 1000ms);
        });
    }
    std::atomic<bool> jamAtQuery_{false};
};

TEST_F(JamWithTheDoneTest, ReportsQueuedAheadOfTheDoneAreAllTaken) {
    session_->HoldUntilPrinted(true);
    printer_.SetJobActiveAnswers(1 << 30);
    session_->MarkJobEnded();
    ASSERT_TRUE(Eventually([&] { return JobStatusQueries() >= 2; }, 60s));
    jamAtQuery_ = true;
    ASSERT_TRUE(Eventually([&] { return session_->DialogOpen(); }, 60s));
    session_->CloseDialog();
    ASSERT_TRUE(Eventually([&] { return !session_->StatusThreadRunning(); }, 60s));
    EXPECT_EQ(session_->Word(), BidiSession::PrintWord::NotPrinted);
    EXPECT_EQ(Deleted(), std::vector<std::uint32_t>{kJob});
}

struct FlushCase {
    std::string name;
    int outOfPaperAt;  // the block whose write finds the printer out of paper (0: none)
    int writes;
};

class FlushTest : public StatusThreadTest, public ::testing::WithParamInterface<FlushCase> {
protected:
    void SetUp() override {
        Start([this](std::span<const std::uint8_t> bytes) -> PortResult {
            const bool zeros = bytes.size() == BidiSession::kFlushBlockBytes &&
                               std::ranges::all_of(bytes, [](std::uint8_t b) { return b == 0; });
            if (!zeros) return port_.Write(bytes, 1000ms);
            if (++blocks_ == GetParam().outOfPaperAt) {
                // The port write shows the paper-out dialog again when the printer refuses data.
                session_->ShowPaperOutDialog();
                return {0, PortError::OutOfPaper};
            }
            return {bytes.size(), PortError::None};
        });
    }
    std::atomic<int> blocks_{0};
};

// A flush of 64 blocks' worth (what completes a long swath) goes in blocks, one written again
// when the printer refused it for want of paper.
TEST_P(FlushTest, SixtyFourBlocksCounted) {
    session_->RequestFlush(std::vector<std::uint8_t>(64 * BidiSession::kFlushBlockBytes, 0));
    if (GetParam().outOfPaperAt > 0) {
        ASSERT_TRUE(Eventually([&] { return session_->DialogOpen(); }));
        const int before = blocks_;
        const std::uint64_t shown = clock_.NowMs();
        ASSERT_TRUE(Eventually([&] { return clock_.NowMs() - shown > 5000; }));
        EXPECT_EQ(blocks_, before);  // nothing written while the dialog is open
        session_->CloseDialog();
    }
    ASSERT_TRUE(Eventually([&] { return !session_->FlushRequested(); }));
    EXPECT_EQ(blocks_, GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(Flushes, FlushTest,
                         ::testing::Values(FlushCase{"Plain", 0, 64},
                                           FlushCase{"OutOfPaperGivesABlockBack", 10, 65}),
                         [](const ::testing::TestParamInfo<FlushCase>& info) { return info.param.name; });

}  // namespace
}  // namespace brisquel::monitor
