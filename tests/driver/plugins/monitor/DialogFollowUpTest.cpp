// What the daemon does when the user ends a status dialog: Cancel on paper out or on a tray jam
// brings up the cancel dialog and then deletes the job.
#include "common/ManualClock.h"
#include "driver/plugins/monitor/DialogFollowUp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "FakePorts.h"
#include "driver/plugins/common/NotifierMessage.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/NotifierPresenter.h"
#include "driver/plugins/monitor/NotifierRelay.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/support/TempRoot.h"

namespace brisquel::monitor {
namespace {

using namespace std::chrono_literals;
using driver::NotifierKind;
using driver::NotifierMessage;
using testing::Eventually;
using testing::PrinterConnection;

constexpr const char* kPort = "qovas:/tmp/virtual-printer.sock";
constexpr const char* kPrinter = "Disc Printer";
constexpr std::uint32_t kJob = 12;

class DialogFollowUpTest : public ::testing::Test {
protected:
    // Builds the chain from the virtual printer to a registered client of the relay. The relay
    // starts first because the client socket connects to it, and ConnectDialogResults runs before
    // that client exists, so no result can arrive unconnected. The checks are EXPECT because
    // ASSERT returns from the function, which gtest does not support in a constructor.
    DialogFollowUpTest() {
        std::string error;
        EXPECT_TRUE(relay_.Start(&error)) << error;
        LanguageMonitor::Options options;
        options.clock = &clock_;
        options.realWaitSlice = testing::kRealWaitSlice;
        options.presenter = &presenter_;
        // Hands over the fixture's only connection by move, so a second call would return a null
        // pointer.
        options.connect = [this](std::string_view) -> std::unique_ptr<PortConnection> {
            return std::move(owned_);
        };
        // Records the job number together with whether the cancel dialog was open at that moment,
        // since the dialogs may have changed by the time a test looks. The lock is needed because
        // a deletion may be reported while the test thread polls Deleted().
        options.jobDeleted = [this](const std::string&, std::uint32_t jobId) {
            std::lock_guard lock(mutex_);
            // The cancel dialog is up before the job goes.
            bool cancelShown = false;
            for (const auto& dialog : relay_.OpenDialogs()) cancelShown |= dialog.dialogId == kCancelDialog;
            deleted_.emplace_back(jobId, cancelShown);
        };
        monitor_ = std::make_unique<LanguageMonitor>(std::move(options));
        EXPECT_TRUE(monitor_->OpenPortEx(kPort, kPrinter));
        ConnectDialogResults(relay_, *monitor_);
        socket_ = ipc::SeqPacketSocket::Connect(driver::NotifierSocketPath());
        EXPECT_TRUE(socket_);
        Send({NotifierKind::Register, 0, 0, 0, 0, {}});
        // Send only puts Register on the socket. Waiting until the relay knows this user keeps a
        // test from raising a dialog before there is a client to receive it.
        EXPECT_TRUE(Eventually([&] { return relay_.Registered(::geteuid()); }));
        relay_.SetJobOwner(kPrinter, kJob, ::geteuid());
    }
    // The monitor must go first: its callbacks capture this, and its options point at clock_ and
    // presenter_. mutex_ and deleted_ are declared after monitor_, so default destruction would
    // remove them while a deletion could still be reported.
    ~DialogFollowUpTest() override {
        monitor_.reset();
        relay_.Stop();
    }

    void Send(const NotifierMessage& message) { socket_->Send(*driver::EncodeNotifierMessage(message)); }
    // The next Show, skipping the closes of earlier dialogs.
    std::optional<NotifierMessage> NextShow() {
        // Each Receive has its own five seconds, so the limit applies to the silence between
        // messages, not to the whole call. Messages that do not parse are skipped too.
        while (true) {
            const auto bytes = socket_->Receive(driver::kMaxNotifierMessageBytes, 5s);
            if (!bytes) return std::nullopt;
            auto message = driver::ParseNotifierMessage(*bytes);
            if (message && message->kind == NotifierKind::Show) return message;
        }
    }
    // Returns a copy taken under the lock, so the caller can compare it while later deletions are
    // appended.
    std::vector<std::pair<std::uint32_t, bool>> Deleted() {
        std::lock_guard lock(mutex_);
        return deleted_;
    }

    test::TempRoot root_;
    ManualClock clock_;
    sim::StatusPrinter printer_;
    NotifierRelay relay_;
    NotifierPresenter presenter_{relay_};
    // Built from printer_, so it has to be declared after it. The monitor's connect callback takes
    // it away and leaves this pointer null.
    std::unique_ptr<PrinterConnection> owned_ = std::make_unique<PrinterConnection>(printer_);
    std::unique_ptr<LanguageMonitor> monitor_;
    std::optional<ipc::SeqPacketSocket> socket_;
    std::mutex mutex_;
    std::vector<std::pair<std::uint32_t, bool>> deleted_;
};

TEST_F(DialogFollowUpTest, CancelOnPaperOutShowsTheCancelDialogThenDeletesTheJob) {
    ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, kJob, "label"));
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::PaperOut));
    const auto paperOut = NextShow();
    ASSERT_TRUE(paperOut);
    ASSERT_EQ(paperOut->dialogId, kPaperOutDialog);
    Send({NotifierKind::Result, paperOut->sequence, 0, 0, NotifierRelay::kResultCancel, {}});
    const auto cancel = NextShow();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->dialogId, kCancelDialog);
    ASSERT_TRUE(Eventually([&] { return !Deleted().empty(); }));
    // Compares the whole list: one deletion, for job 12, with the cancel dialog already open. A
    // second deletion or an entry {12, false} would fail.
    EXPECT_EQ(Deleted(), (std::vector<std::pair<std::uint32_t, bool>>{{kJob, true}}));
    EXPECT_TRUE(monitor_->Find(kPort)->Session().Record().jobCancelled);
}

TEST_F(DialogFollowUpTest, CancelOnATrayJamDoesTheSame) {
    ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, kJob, "label"));
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::PaperJam));
    const auto jam = NextShow();
    ASSERT_TRUE(jam);
    ASSERT_EQ(jam->dialogId, kPaperJamDialog);
    Send({NotifierKind::Result, jam->sequence, 0, 0, NotifierRelay::kResultCancel, {}});
    const auto cancel = NextShow();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->dialogId, kCancelDialog);
    // (The jam itself may have had the job deleted already; the Cancel deletes it after 252.)
    EXPECT_TRUE(Eventually([&] {
        // One copy serves both begin and end, as two Deleted() calls would give iterators into
        // different vectors. The search passes over an entry {12, false} left by the jam and keeps
        // polling for {12, true}.
        const auto deleted = Deleted();
        return std::find(deleted.begin(), deleted.end(), std::make_pair(kJob, true)) != deleted.end();
    }));
}

TEST_F(DialogFollowUpTest, OkOrAnotherDialogChangesNothing) {
    ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, kJob, "label"));
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::PaperOut));
    const auto paperOut = NextShow();
    ASSERT_TRUE(paperOut);
    Send({NotifierKind::Result, paperOut->sequence, 0, 0, NotifierRelay::kResultClose, {}});
    BidiSession& session = monitor_->Find(kPort)->Session();
    // The result reaches the session through the relay, so the close has to be polled for. The
    // dialog number outlasts it: DialogId() still names the paper-out dialog afterwards.
    ASSERT_TRUE(Eventually([&] { return !session.DialogOpen(); }));
    EXPECT_EQ(session.DialogId(), kPaperOutDialog);

    // The second tray's Cancel: this model has no second tray, so nothing follows.
    FollowUpDialogResult(session, kPaperOut2Dialog, NotifierRelay::kResultCancel);
    // This dialog was not shown in the test. Calling FollowUpDialogResult directly feeds in its
    // Cancel without a Show to answer.
    FollowUpDialogResult(session, kPrintingFailureDialog, NotifierRelay::kResultCancel);
    EXPECT_FALSE(session.DialogOpen());
    EXPECT_TRUE(Deleted().empty());
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::Ready));
}

}  // namespace
}  // namespace brisquel::monitor
