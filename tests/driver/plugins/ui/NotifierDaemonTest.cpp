// The notifier with the monitor's ports and a virtual printer: the printer's reports bring the
// status dialogs up on the user's desktop and take them down again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>

#include "common/ManualClock.h"
#include "driver/plugins/common/InkLowCheck.h"
#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/NotifierPresenter.h"
#include "driver/plugins/monitor/NotifierRelay.h"
#include "driver/plugins/monitor/PipeServer.h"
#include "driver/plugins/ui/InkLowDialog.h"
#include "driver/plugins/ui/NotifierClient.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/driver/plugins/monitor/FakePorts.h"
#include "tests/driver/plugins/ui/DialogDriver.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver::ui {
namespace {

using namespace std::chrono_literals;
using test::ProcessUntil;
using test::ShownDialog;

constexpr const char* kPort = "qovas:/tmp/virtual-printer.sock";
constexpr const char* kPrinter = "Disc Printer";
constexpr std::uint32_t kJob = 21;

// Joins the whole path in one process. A report from printer_ goes through the connection to the
// monitor, on to the presenter and the relay, and reaches client_, which shows the dialog. The
// user's button travels back through the relay to the monitor, which may delete the job; deleted_
// collects those job ids under mutex_.
class NotifierDaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        std::string error;
        ASSERT_TRUE(relay_.Start(&error)) << error;
        monitor::LanguageMonitor::Options options;
        options.clock = &clock_;
        options.realWaitSlice = monitor::testing::kRealWaitSlice;
        options.presenter = &presenter_;
        // Hands the one connection over by move, so a second call would get null. The connection
        // refers to printer_, which therefore has to outlive the monitor.
        options.connect = [this](std::string_view) -> std::unique_ptr<monitor::PortConnection> {
            return std::move(owned_);
        };
        options.jobDeleted = [this](const std::string&, std::uint32_t jobId) {
            std::lock_guard lock(mutex_);
            deleted_.push_back(jobId);
        };
        monitor_ = std::make_unique<monitor::LanguageMonitor>(std::move(options));
        ASSERT_TRUE(monitor_->OpenPortEx(kPort, kPrinter));
        // Needs both ends to exist: from here on, results the relay receives are passed to the
        // monitor, and this is what lets a Cancel in a window reach the job.
        monitor::ConnectDialogResults(relay_, *monitor_);
        monitor::PipeServer::Options pipeOptions;
        pipeOptions.relay = &relay_;
        server_ = std::make_unique<monitor::PipeServer>(*monitor_, kPort, std::move(pipeOptions));
        ASSERT_TRUE(server_->Start(&error)) << error;

        client_.Start();
        ASSERT_TRUE(ProcessUntil([&] { return relay_.Registered(::geteuid()); }));
        // The owner is set before the document starts, so that dialogs about the job can be
        // addressed to this user from its first report. The registration awaited above ensures
        // that a client is there to show them.
        relay_.SetJobOwner(kPrinter, kJob, ::geteuid());
        ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, kJob, "label"));
    }
    // The server was given a reference to the monitor, so it goes first. The relay, which the
    // monitor's presenter uses, is stopped last.
    void TearDown() override {
        server_.reset();
        monitor_.reset();
        relay_.Stop();
    }

    std::vector<std::uint32_t> Deleted() {
        std::lock_guard lock(mutex_);
        return deleted_;
    }

    brisquel::test::TempRoot root_;
    ManualClock clock_;
    sim::StatusPrinter printer_;
    monitor::NotifierRelay relay_;
    monitor::NotifierPresenter presenter_{relay_};
    std::unique_ptr<monitor::PortConnection> owned_ =
        std::make_unique<monitor::testing::PrinterConnection>(printer_);
    std::unique_ptr<monitor::LanguageMonitor> monitor_;
    std::unique_ptr<monitor::PipeServer> server_;
    NotifierClient client_;
    std::mutex mutex_;
    std::vector<std::uint32_t> deleted_;
};

TEST_F(NotifierDaemonTest, PaperOutIsShownAndAReadyReportClosesIt) {
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::PaperOut));
    ASSERT_TRUE(ProcessUntil([] { return ShownDialog(kPaperOutDialog) != nullptr; }));
    EXPECT_EQ(ShownDialog(kPaperOutDialog)->windowTitle(), kPrinter);
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::Ready));
    EXPECT_TRUE(ProcessUntil([&] { return client_.openDialogs() == 0 && ShownDialog() == nullptr; }));
    EXPECT_TRUE(Deleted().empty());
}

// The Cancel has three effects, checked in turn: a second dialog appears, job 21 is reported as
// deleted exactly once, and the monitor's record marks the job cancelled.
TEST_F(NotifierDaemonTest, CancelOnPaperOutShowsTheCancelDialogAndDeletesTheJob) {
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::PaperOut));
    ASSERT_TRUE(ProcessUntil([] { return ShownDialog(kPaperOutDialog) != nullptr; }));
    test::Press(*ShownDialog(kPaperOutDialog), kIdCancel);
    EXPECT_TRUE(ProcessUntil([] { return ShownDialog(kCancelPrintDialog) != nullptr; }));
    EXPECT_TRUE(ProcessUntil([&] { return Deleted() == std::vector<std::uint32_t>{kJob}; }));
    EXPECT_TRUE(monitor_->Find(kPort)->Session().Record().jobCancelled);
    // The user closes the notice: no window is left for the next test of the program to meet.
    ASSERT_NE(ShownDialog(kCancelPrintDialog), nullptr);
    test::Press(*ShownDialog(kCancelPrintDialog), kIdOk);
    EXPECT_TRUE(ProcessUntil([] { return ShownDialog() == nullptr; }));
}

TEST_F(NotifierDaemonTest, CloseDialogsRequestEndsThePrintersWindows) {
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::PaperOut));
    ASSERT_TRUE(ProcessUntil([] { return ShownDialog(kPaperOutDialog) != nullptr; }));
    PipeClient pipe(kPort);
    EXPECT_EQ(pipe.CloseDialogs(kPrinter, false), 1u);
    EXPECT_TRUE(ProcessUntil([&] { return client_.openDialogs() == 0 && ShownDialog() == nullptr; }));
    EXPECT_TRUE(Deleted().empty());  // a close, not a cancel
}

TEST_F(NotifierDaemonTest, TheInkLowCheckAsksForItsDialogThroughTheMonitor) {
    const PrinterSettings settings(kPrinter);
    ASSERT_TRUE(settings.WriteCartridges(3, 1));
    ASSERT_TRUE(settings.WriteAlignNeed(0));
    ASSERT_TRUE(settings.UpdateInkCounters([](InkCounters& c) { c[3] = 391'300'000; }));  // 14 % left
    // With 14 % left the warning step of 15 applies, and the dialog's text "2 15" names the color
    // cartridge and that step, not the exact remainder. The call returns 1 before the user has
    // answered, since the dialog is still open to be pressed below.
    EXPECT_EQ(InkLowWarningDialog(kPrinter, AskInkLowDialogThroughMonitor(kPort, kPrinter, kJob)), 1);
    ASSERT_TRUE(ProcessUntil([] { return ShownDialog(kInkLowDialog) != nullptr; }));
    auto* dialog = qobject_cast<InkLowDialog*>(ShownDialog(kInkLowDialog));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->warningText(), "2 15");
    test::Press(*dialog, kIdOk);
    EXPECT_TRUE(ProcessUntil([&] { return client_.openDialogs() == 0; }));
}

}  // namespace
}  // namespace brisquel::driver::ui
