// The relay between the monitor and the users' notifiers, with a test notifier on the relay's
// socket: a job's status dialogs, questions asked through the port's pipe (1005) and the
// printer's dialogs closed through it (1014).
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "FakePorts.h"
#include "common/ManualClock.h"
#include "driver/plugins/common/NotifierMessage.h"
#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/NotifierPresenter.h"
#include "driver/plugins/monitor/NotifierRelay.h"
#include "driver/plugins/monitor/PipeServer.h"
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

// A user's notifier: registers and then reads and writes the relay's messages.
class TestNotifier {
public:
    // Registering travels over the socket and the relay handles it on its own time, so the
    // constructor waits until the relay lists this user. Without that wait a Show or Ask sent
    // right afterwards could find no notifier.
    explicit TestNotifier(NotifierRelay& relay) {
        socket_ = ipc::SeqPacketSocket::Connect(driver::NotifierSocketPath());
        EXPECT_TRUE(socket_);
        if (socket_) Send({NotifierKind::Register, 0, 0, 0, 0, {}});
        EXPECT_TRUE(Eventually([&] { return relay.Registered(::geteuid()); }));
    }

    // Both dereferences are unchecked: the message must be one that can be encoded, and Leave must
    // not have been called before.
    void Send(const NotifierMessage& message) { socket_->Send(*driver::EncodeNotifierMessage(message)); }
    // An empty result means either that nothing was received within the timeout or that the bytes
    // did not parse as a message.
    std::optional<NotifierMessage> Next(std::chrono::milliseconds timeout = 5s) {
        const auto bytes = socket_->Receive(driver::kMaxNotifierMessageBytes, timeout);
        if (!bytes) return std::nullopt;
        return driver::ParseNotifierMessage(*bytes);
    }
    // Destroying the socket closes the connection, which is how the relay learns that the notifier
    // is gone. Neither Send nor Next may be called after it.
    void Leave() { socket_.reset(); }

private:
    std::optional<ipc::SeqPacketSocket> socket_;
};

class NotifierRelayTest : public ::testing::Test {
protected:
    // The relay is started first and the pipe server last, so the presenter and the dialog results
    // are wired up before a client's request can arrive.
    NotifierRelayTest() {
        std::string error;
        EXPECT_TRUE(relay_.Start(&error)) << error;
        LanguageMonitor::Options options;
        options.clock = &clock_;
        options.realWaitSlice = testing::kRealWaitSlice;
        options.presenter = &presenter_;
        // The one connection is moved out on the first call, so a second connect in the same test
        // would get a null pointer.
        options.connect = [this](std::string_view) -> std::unique_ptr<PortConnection> {
            return std::move(owned_);
        };
        monitor_ = std::make_unique<LanguageMonitor>(std::move(options));
        EXPECT_TRUE(monitor_->OpenPortEx(kPort, kPrinter));
        ConnectDialogResults(relay_, *monitor_);
        PipeServer::Options pipeOptions;
        pipeOptions.relay = &relay_;
        server_ = std::make_unique<PipeServer>(*monitor_, kPort, std::move(pipeOptions));
        EXPECT_TRUE(server_->Start(&error)) << error;
    }
    // Teardown runs against the order of setup: the server refers to the monitor and the relay,
    // and the monitor holds a pointer to the presenter, which works through the relay. The relay
    // therefore stops last.
    ~NotifierRelayTest() override {
        server_.reset();
        monitor_.reset();
        relay_.Stop();
    }

    // The result of Find is not checked, so this may be used only while the port is open.
    BidiSession& Session() { return monitor_->Find(kPort)->Session(); }

    // Declared first, so the temporary root is in place before the other members are built and
    // goes only after they are destroyed.
    test::TempRoot root_;
    ManualClock clock_;
    sim::StatusPrinter printer_;
    NotifierRelay relay_;
    NotifierPresenter presenter_{relay_};
    std::unique_ptr<PrinterConnection> owned_ = std::make_unique<PrinterConnection>(printer_);
    std::unique_ptr<LanguageMonitor> monitor_;
    std::unique_ptr<PipeServer> server_;
    driver::PipeClient client_{kPort};
};

TEST_F(NotifierRelayTest, APaperOutReportIsShownOnTheJobUsersNotifierAndClosedWhenReady) {
    TestNotifier notifier(relay_);
    // The owner decides whose notifier gets the job's dialogs, so it is set before the job starts
    // and before the printer reports anything.
    relay_.SetJobOwner(kPrinter, kJob, ::geteuid());
    ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, kJob, "label"));

    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::PaperOut));
    auto shown = notifier.Next();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind, NotifierKind::Show);
    EXPECT_EQ(shown->dialogId, kPaperOutDialog);
    EXPECT_EQ(shown->printerName, kPrinter);
    EXPECT_EQ(shown->jobId, kJob);
    // The session keeps the relay's sequence number as its dialog window. The same number ties the
    // later Close and Result messages to this dialog.
    EXPECT_EQ(Session().Record().dialogWindow, shown->sequence);

    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::Ready));
    const auto closed = notifier.Next();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->kind, NotifierKind::Close);
    EXPECT_EQ(closed->sequence, shown->sequence);
    // The Close message can reach the notifier before the session has marked its dialog as gone,
    // so the state is polled rather than checked once.
    ASSERT_TRUE(Eventually([&] { return !Session().DialogOpen(); }));

    // Shown again; this time the user answers it: the window goes, the id stays.
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::PaperOut));
    shown = notifier.Next();
    ASSERT_TRUE(shown);
    notifier.Send({NotifierKind::Result, shown->sequence, 0, 0, NotifierRelay::kResultClose, {}});
    ASSERT_TRUE(Eventually([&] { return !Session().DialogOpen(); }));
    EXPECT_EQ(Session().DialogId(), kPaperOutDialog);

    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::Ready));
    ASSERT_TRUE(monitor_->EndDocPort(kPort));
}

TEST_F(NotifierRelayTest, WithoutANotifierNothingIsShownButTheDialogStillSteersTheJob) {
    ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, kJob, "label"));
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::PaperOut));
    ASSERT_TRUE(Eventually([&] { return Session().DialogOpen(); }));
    EXPECT_EQ(Session().DialogId(), kPaperOutDialog);
    // The relay records the dialog even though nobody displays it, which lets the Ready report
    // below find it and end it.
    EXPECT_EQ(relay_.OpenDialogs().size(), 1u);
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::Ready));
    ASSERT_TRUE(Eventually([&] { return !Session().DialogOpen(); }));
    EXPECT_TRUE(relay_.OpenDialogs().empty());
    ASSERT_TRUE(monitor_->EndDocPort(kPort));
}

TEST_F(NotifierRelayTest, AQuestionWithoutANotifierIsAnsweredAtOnce) {
    relay_.SetJobOwner(kPrinter, kJob, ::geteuid());
    EXPECT_EQ(client_.AskUser(kPrinter, kCommNotAvailDialog, kJob), driver::kNobodyToAsk);
}

TEST_F(NotifierRelayTest, AQuestionWaitsForTheNotifiersAnswerWhileThePortStaysServed) {
    TestNotifier notifier(relay_);
    relay_.SetJobOwner(kPrinter, kJob, ::geteuid());
    // AskUser blocks until the question is answered, so it runs on a thread of its own. The
    // future's destructor waits for that call, so a test that returns early at a failed assertion
    // still waits for AskUser to come back.
    auto answer = std::async(std::launch::async, [&] { return client_.AskUser(kPrinter, 247, kJob); });
    const auto asked = notifier.Next();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->kind, NotifierKind::Ask);
    EXPECT_EQ(asked->dialogId, 247u);
    EXPECT_EQ(asked->jobId, kJob);
    EXPECT_EQ(asked->printerName, kPrinter);

    // The person takes his time; the port's other clients are served meanwhile.
    std::vector<std::uint8_t> reply;
    EXPECT_EQ(client_.Transact(kPrinter, driver::GetItemPacket(0x0011).bytes(), reply, 2044),
              driver::kPipeReplyData);
    // A zero wait only looks at the state: the question must still be open after the other request
    // was served.
    EXPECT_EQ(answer.wait_for(0ms), std::future_status::timeout);

    // The answer names its question by sequence, and its value, here 1, comes back unchanged as
    // the result of AskUser.
    notifier.Send({NotifierKind::Answer, asked->sequence, 0, 0, 1, {}});
    EXPECT_EQ(answer.get(), 1);
}

TEST_F(NotifierRelayTest, ANotifierThatGoesAwayAnswersCancel) {
    TestNotifier notifier(relay_);
    relay_.SetJobOwner(kPrinter, kJob, ::geteuid());
    auto answer = std::async(std::launch::async, [&] { return client_.AskUser(kPrinter, 248, kJob); });
    ASSERT_TRUE(notifier.Next());
    notifier.Leave();
    EXPECT_EQ(answer.get(), NotifierRelay::kResultCancel);
}

TEST_F(NotifierRelayTest, CloseDialogsEndsThePrintersDialogsAndQuestionsAndCountsThem) {
    TestNotifier notifier(relay_);
    std::vector<std::pair<std::uint32_t, std::int32_t>> results;
    std::mutex mutex;
    // The pipe server has CloseDialogs handled away from the test's own thread, so the results are
    // guarded by a mutex.
    relay_.SetResultHandler([&](const NotifierRelay::Dialog& dialog, std::int32_t result) {
        std::lock_guard lock(mutex);
        results.emplace_back(dialog.sequence, result);
    });
    const std::uint32_t first = relay_.Show(::geteuid(), kPaperOutDialog, kPrinter, kJob);
    const std::uint32_t other = relay_.Show(::geteuid(), kPaperOutDialog, "Other Printer", 3);
    // Both shows are read off the socket first, so that the next message is certain to be the
    // question.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(notifier.Next());  // the two shows
    relay_.SetJobOwner(kPrinter, kJob, ::geteuid());
    auto answer = std::async(std::launch::async, [&] { return client_.AskUser(kPrinter, 248, kJob); });
    ASSERT_TRUE(notifier.Next());  // the question

    // The count covers dialogs and questions alike: the first dialog and the open question make 2,
    // while the dialog of the other printer is left out.
    EXPECT_EQ(client_.CloseDialogs(kPrinter, true), 2u);
    EXPECT_EQ(answer.get(), NotifierRelay::kResultCancel);
    std::vector<std::uint32_t> closed;
    for (int i = 0; i < 2; ++i) {
        const auto message = notifier.Next();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->kind, NotifierKind::Close);
        EXPECT_EQ(message->value, NotifierRelay::kResultCancel);
        closed.push_back(message->sequence);
    }
    // The two Close messages may come in either order, so the first dialog's number is searched
    // for instead of being expected at a fixed place.
    EXPECT_NE(std::find(closed.begin(), closed.end(), first), closed.end());
    {
        std::lock_guard lock(mutex);
        // Only the shown dialog reaches the result handler. The question's outcome went back to
        // its asker through AskUser.
        EXPECT_EQ(results, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{first, 2}}));
    }
    ASSERT_EQ(relay_.OpenDialogs().size(), 1u);
    EXPECT_EQ(relay_.OpenDialogs()[0].sequence, other);
    EXPECT_EQ(client_.CloseDialogs("Other Printer", false), 1u);
    // The count is of what this call ended, so repeating it finds nothing and gives 0.
    EXPECT_EQ(client_.CloseDialogs("Other Printer", false), 0u);
}

TEST_F(NotifierRelayTest, CloseDialogsEndsAJobsStatusDialog) {
    TestNotifier notifier(relay_);
    relay_.SetJobOwner(kPrinter, kJob, ::geteuid());
    ASSERT_TRUE(monitor_->StartDocPort(kPort, kPrinter, kJob, "label"));
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::PaperOut));
    const auto shown = notifier.Next();
    ASSERT_TRUE(shown);
    EXPECT_EQ(client_.CloseDialogs(kPrinter, false), 1u);
    const auto closed = notifier.Next();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->sequence, shown->sequence);
    // With false as the second argument the dialog ends with the close result; the test above
    // passes true and gets the cancel result.
    EXPECT_EQ(closed->value, NotifierRelay::kResultClose);
    // Checked without polling: the session must already have dropped its dialog once CloseDialogs
    // has returned and the Close message was read.
    EXPECT_FALSE(Session().DialogOpen());
    ASSERT_TRUE(printer_.EmitStatus(sim::StatusReport::Ready));
    ASSERT_TRUE(monitor_->EndDocPort(kPort));
}

TEST_F(NotifierRelayTest, AnotherUserAsksOnlyHimselfAndEndsOnlyHisOwnDialogs) {
    TestNotifier notifier(relay_);
    relay_.SetJobOwner(kPrinter, kJob, ::geteuid());
    // Any uid other than the test's own will do, as long as no notifier is registered for it.
    const uid_t stranger = ::geteuid() + 4321;
    // A real connection would carry the test's own uid, so the stranger's credentials are handed
    // straight to Dispatch.
    const ipc::PeerCredentials peer{1, stranger, stranger};
    auto request = [](driver::PipeRequest r) { return *driver::EncodePipeRequest(r); };

    // His question goes to his own desktop, where no notifier runs; ours sees nothing.
    const auto asked =
        server_->Dispatch(request({driver::kPipeAskUser, 0, kPrinter, "", {}, false, 248, kJob}), {}, peer);
    ASSERT_TRUE(asked);
    // The reply's value field is unsigned while the result is signed, hence the cast.
    EXPECT_EQ(asked->value, static_cast<std::uint32_t>(driver::kNobodyToAsk));

    relay_.Show(::geteuid(), kPaperOutDialog, kPrinter, kJob);
    relay_.Show(stranger, kPaperOutDialog, kPrinter, 40);
    ASSERT_TRUE(notifier.Next());  // our show
    const auto closed = server_->Dispatch(
        request({driver::kPipeCloseDialogs, driver::kCloseDialogsCancel, kPrinter, "", {}, false}), {}, peer);
    ASSERT_TRUE(closed);
    // Two dialogs are open for this printer, one per user, and only the stranger's own is ended,
    // so the count is 1 and not 2.
    EXPECT_EQ(closed->value, 1u);
    ASSERT_EQ(relay_.OpenDialogs().size(), 1u);
    EXPECT_EQ(relay_.OpenDialogs()[0].user, ::geteuid());
    // Showing that nothing arrives means sitting out the whole timeout, so it is much shorter than
    // the default of 5 s.
    EXPECT_FALSE(notifier.Next(200ms));
}

// A question nobody answers ends by its deadline, both for an asker waiting in the daemon and
// for one waiting on a pipe connection: the window closes and the asker hears that nobody
// could be asked.
TEST(NotifierRelayDeadline, AnUnansweredQuestionEndsByItsDeadline) {
    test::TempRoot root;
    // The fixture's relay keeps its default deadline, so this test builds its own with 300 ms.
    NotifierRelay relay(300ms);
    std::string error;
    ASSERT_TRUE(relay.Start(&error)) << error;
    TestNotifier notifier(relay);
    // Ask blocks this thread until the deadline passes. The Ask and Close messages wait in the
    // notifier's socket meanwhile and are read afterwards, in that order.
    EXPECT_EQ(relay.Ask(::geteuid(), 268, kPrinter, kJob), driver::kNobodyToAsk);
    EXPECT_EQ(notifier.Next()->kind, NotifierKind::Ask);
    EXPECT_EQ(notifier.Next()->kind, NotifierKind::Close);

    auto pair = ipc::SeqPacketSocket::Pair();
    ASSERT_TRUE(pair);
    // This form does not block for the answer: the relay writes a pipe reply to the given socket,
    // and the test reads it from the other end of the pair.
    ASSERT_TRUE(relay.AskFor(::geteuid(), 268, kPrinter, kJob, pair->first));
    const auto reply = pair->second.Receive(64, 10s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(static_cast<std::int32_t>(driver::ParsePipeReply(*reply)->value), driver::kNobodyToAsk);
    EXPECT_EQ(relay.OpenQuestions(), 0u);
    relay.Stop();
}

}  // namespace
}  // namespace brisquel::monitor
