// The user's notifier against the monitor's relay: status dialogs shown and closed by the
// monitor, ended by the user, and questions answered.
#include "driver/plugins/ui/NotifierClient.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <vector>

#include "driver/plugins/monitor/NotifierRelay.h"
#include "driver/plugins/ui/PopupDialog.h"
#include "tests/driver/plugins/ui/DialogDriver.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver::ui {
namespace {

using namespace std::chrono_literals;
using test::Press;
using test::ProcessUntil;

// Runs the relay and the client in one process under a temporary root. root_ is declared first, so
// it exists before both and is destroyed after them. results_ collects the results the relay
// reports, as pairs of dialog sequence and result, and is touched only under mutex_.
class NotifierClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        brisquel::test::EnsureQtApp();
        std::string error;
        ASSERT_TRUE(relay_.Start(&error)) << error;
        relay_.SetResultHandler([this](const monitor::NotifierRelay::Dialog& dialog, std::int32_t result) {
            std::lock_guard lock(mutex_);
            results_.emplace_back(dialog.sequence, result);
        });
        client_.SetReshowInterval(40ms);
        client_.Start();
        ASSERT_TRUE(client_.connected());
        // Being connected is not enough: Show and Ask address a user id, so the tests wait until
        // the relay has registered this one.
        ASSERT_TRUE(ProcessUntil([&] { return relay_.Registered(::geteuid()); }));
    }
    // results_ and mutex_ are destroyed before relay_, so the relay is stopped while the handler's
    // targets still exist.
    void TearDown() override { relay_.Stop(); }

    PopupDialog* WaitForDialog(std::uint32_t sequence) {
        ProcessUntil([&] { return client_.Dialog(sequence) != nullptr; });
        return client_.Dialog(sequence);
    }
    std::vector<std::pair<std::uint32_t, std::int32_t>> Results() {
        std::lock_guard lock(mutex_);
        return results_;
    }

    brisquel::test::TempRoot root_;
    monitor::NotifierRelay relay_;
    NotifierClient client_;
    std::mutex mutex_;
    std::vector<std::pair<std::uint32_t, std::int32_t>> results_;
};

TEST_F(NotifierClientTest, PaperOutShownUntilTheMonitorClosesIt) {
    const std::uint32_t sequence = relay_.Show(::geteuid(), 255, "disc1", 12);
    PopupDialog* dialog = WaitForDialog(sequence);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->dialogId(), 255);
    EXPECT_EQ(dialog->windowTitle(), "disc1");
    EXPECT_TRUE(dialog->isVisible());

    Press(*dialog, kIdOk);  // hides it for a while only
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(ProcessUntil([&] { return dialog->isVisible(); }));
    EXPECT_EQ(client_.Dialog(sequence), dialog);

    // Starts at 0, so the 1 expected below can only come from the signal. It is the result of a
    // close by the monitor, where a user's cancel gives 2.
    int endedWith = 0;
    QObject::connect(&client_, &NotifierClient::dialogEnded,
                     [&endedWith](std::uint32_t, int r) { endedWith = r; });
    relay_.Close(sequence);
    EXPECT_TRUE(ProcessUntil([&] { return client_.Dialog(sequence) == nullptr; }));
    EXPECT_EQ(endedWith, 1);
    QApplication::processEvents();
    EXPECT_TRUE(Results().empty());  // the monitor's own close is not reported back
}

TEST_F(NotifierClientTest, TheUsersCancelIsReported) {
    const std::uint32_t sequence = relay_.Show(::geteuid(), 253, "disc1", 12);
    PopupDialog* dialog = WaitForDialog(sequence);
    ASSERT_NE(dialog, nullptr);
    Press(*dialog, kIdCancel);
    EXPECT_TRUE(ProcessUntil([&] { return !Results().empty(); }));
    EXPECT_EQ(Results(), (std::vector<std::pair<std::uint32_t, std::int32_t>>{{sequence, 2}}));
    EXPECT_TRUE(relay_.OpenDialogs().empty());
}

// An id that has no dialog, 999 here, is answered with -1 and no window, so that row has nothing
// to press.
TEST_F(NotifierClientTest, QuestionsAreAnsweredWithTheDialogsResult) {
    struct Case {
        std::uint32_t dialogId;
        int press;
        std::int32_t answer;
    };
    for (const Case& c :
         {Case{268, kIdOk, 1}, Case{244, kIdOk, 1}, Case{247, kIdCancel, 2}, Case{999, 0, -1}}) {
        SCOPED_TRACE(c.dialogId);
        // Ask returns only with the answer, so it runs on a thread of its own while this one keeps
        // the Qt events going that show the dialog and deliver the press.
        auto answer =
            std::async(std::launch::async, [&] { return relay_.Ask(::geteuid(), c.dialogId, "disc1", 3); });
        if (c.press != 0) {
            ASSERT_TRUE(
                ProcessUntil([&] { return test::ShownDialog(static_cast<int>(c.dialogId)) != nullptr; }));
            Press(*test::ShownDialog(static_cast<int>(c.dialogId)), c.press);
        }
        // A zero wait only polls the future; a blocking get() at this point would stop the event
        // loop that the answer may still need.
        ASSERT_TRUE(ProcessUntil([&] { return answer.wait_for(0s) == std::future_status::ready; }));
        EXPECT_EQ(answer.get(), c.answer);
    }
}

// Two windows of disc1 and one of disc2 are open. The first and the third share dialog id 255, so
// ending exactly two shows that the printer's name selects them, not the kind of dialog.
TEST_F(NotifierClientTest, ClosingThePrintersDialogsEndsEveryWindowOfIt) {
    const std::uint32_t first = relay_.Show(::geteuid(), 255, "disc1", 1);
    const std::uint32_t second = relay_.Show(::geteuid(), 266, "disc1", 2);
    const std::uint32_t other = relay_.Show(::geteuid(), 255, "disc2", 3);
    ASSERT_NE(WaitForDialog(first), nullptr);
    ASSERT_NE(WaitForDialog(second), nullptr);
    ASSERT_NE(WaitForDialog(other), nullptr);
    EXPECT_EQ(relay_.EndPrinterDialogs("disc1", 2), 2u);
    EXPECT_TRUE(ProcessUntil([&] { return client_.openDialogs() == 1; }));
    EXPECT_NE(client_.Dialog(other), nullptr);
}

TEST_F(NotifierClientTest, ComesBackWhenTheMonitorRestarts) {
    const std::uint32_t sequence = relay_.Show(::geteuid(), 255, "disc1", 1);
    ASSERT_NE(WaitForDialog(sequence), nullptr);
    client_.SetReconnectInterval(20ms);
    relay_.Stop();
    EXPECT_TRUE(ProcessUntil([&] { return !client_.connected() && client_.openDialogs() == 0; }));
    // A second relay under the same root stands for the restarted monitor. The client finds it by
    // itself with the 20 ms reconnect interval; nothing here calls Start on the client again.
    // TearDown stops relay_ once more, so Stop has to bear a repeated call.
    monitor::NotifierRelay again;
    ASSERT_TRUE(again.Start());
    EXPECT_TRUE(ProcessUntil([&] { return again.Registered(::geteuid()); }));
    again.Stop();
}

}  // namespace
}  // namespace brisquel::driver::ui
