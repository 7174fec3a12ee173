// Properties, About, View Log and the system commands of the main window, offscreen against
// the fake library.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstring>
#include <fstream>

#include "jobmanager/dialogs/CAdvanced.h"
#include "jobmanager/dialogs/CLogView.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/lists/CSystemTray.h"
#include "jobmanager/run/UnitSupervisor.h"
#include "jobmanager/shared/CAboutDlg.h"
#include "tests/jobmanager/app/AppFixture.h"
#include "tests/jobmanager/app/ModalHelper.h"

namespace brisquel::jobmanager::test {
namespace {

using namespace std::chrono_literals;
using fakedevicelib::FakeCall;
using fakedevicelib::FindArg;

// Each test opens the main window against the fake library and takes a growing count of dllIdle
// calls as the sign that the watch thread has the unit. Boxes are modal, so a WhenModal callback
// is registered before the command that opens its box. The callback inspects the box and closes
// it, which lets the command return.
class UnitCommandsTest : public MainDialogFixture {
protected:
    void SetUp() override {
        MainDialogFixture::SetUp();
        ScriptOneUnitWithADrive();
        // The library answers through a caller's buffer, the call's void pointer argument, which
        // must hold at least 16 bytes: the 15 characters and the terminator.
        fake->SetHandler("dllGetDeviceInfo", [](const FakeCall& call) -> std::uint64_t {
            auto* text = static_cast<char*>(*FindArg<void*>(call, 0));
            std::strcpy(text, "Ready, 2 drives");
            return 1;
        });
    }
    std::size_t Idles() const { return fake->CallsOf("dllIdle").size(); }
    // Whether the watch thread calls the library: dllIdle calls go on.
    bool Watched() const {
        // Counted first, so that calls made earlier prove nothing: only a new one within 3 seconds
        // does.
        const std::size_t before = Idles();
        return PumpUntil([&] { return Idles() > before; }, 3s);
    }
    // Whether no dllIdle call comes for a while.
    bool Quiet() const {
        // Absence can only be shown by waiting, so this takes the full 400 ms, during which
        // events, a modal box's included, are still handled.
        const std::size_t before = Idles();
        PumpFor(400ms);
        return Idles() == before;
    }
    static QString Status(appshared::CAboutDlg* about) { return about->findChild<QLabel*>("1054")->text(); }
};

TEST_F(UnitCommandsTest, PropertiesCancelledKeepsTheCopiesAndWatchesAgain) {
    auto dialog = OpenReady();
    // Without this check the silence measured inside the box would also pass if the watching had
    // never begun.
    ASSERT_TRUE(Watched());
    bool quietMeanwhile = false;
    WhenModal<dialogs::CAdvanced>([&](dialogs::CAdvanced* properties) {
        ASSERT_TRUE(PumpUntil([&] { return !properties->Busy(); }));
        EXPECT_EQ(properties->unit, 0);
        EXPECT_EQ(properties->unitType, 1u);
        quietMeanwhile = Quiet();
        properties->findChild<QCheckBox*>("1053")->click();  // "Kiosk": written at once
        // The cast calls reject through QDialog, where it is public; being virtual, it still
        // reaches an override.
        static_cast<QDialog*>(properties)->reject();
    });
    dialog->findChild<QAction*>(QString::number(kIdProperties))->trigger();
    ASSERT_TRUE(PumpUntil([&] { return quietMeanwhile; }));
    // Cancelling does not undo the click: the profile already holds 1 while the window's copy
    // stays 0 until the box is accepted.
    EXPECT_EQ(app.Profile().ReadInt("Kiosk", 0), 1);
    EXPECT_EQ(dialog->Options().kiosk, 0);
    EXPECT_TRUE(Watched());

    // Closed with its own button: the copies are read again.
    WhenModal<dialogs::CAdvanced>([&](dialogs::CAdvanced* properties) {
        ASSERT_TRUE(PumpUntil([&] { return !properties->Busy(); }));
        properties->accept();
    });
    dialog->OnToolsProperties();
    // Nothing is changed on this second visit, so the 1 can only come from the profile entry
    // written on the first.
    ASSERT_TRUE(PumpUntil([&] { return dialog->Options().kiosk == 1; }));
    EXPECT_TRUE(Watched());
    CloseAndWait(*dialog);
}

TEST_F(UnitCommandsTest, PropertiesOfTheOfflineUnitStartsNoWatchThread) {
    // Both the result and the answer must be in place before OpenReady, because the search for
    // units and its question come while the window opens.
    fake->SetResult("dllGetFirstPrinter", 0);
    prompter.QueueAnswer(ui::PromptAnswer::Yes);  // no unit found: work OFFLINE
    auto dialog = OpenReady();
    bool shown = false;
    WhenModal<dialogs::CAdvanced>([&](dialogs::CAdvanced* properties) {
        shown = true;
        EXPECT_EQ(properties->unitType, dialogs::CAdvanced::kOffline);
        properties->accept();
    });
    dialog->OnToolsProperties();
    ASSERT_TRUE(PumpUntil([&] { return shown; }));
    // Gives a wrongly started watch thread time to show itself; the count below covers the whole
    // test.
    PumpFor(300ms);
    EXPECT_FALSE(dialog->Supervisor().HasWorker(0));
    EXPECT_EQ(Idles(), 0u);

    QString status;
    WhenModal<appshared::CAboutDlg>([&](appshared::CAboutDlg* about) {
        status = Status(about);
        about->accept();
    });
    dialog->OnHelpAbout();
    EXPECT_EQ(status, "Status: OFFLINE");
    EXPECT_TRUE(fake->CallsOf("dllGetDeviceInfo").empty());
    CloseAndWait(*dialog);
}

TEST_F(UnitCommandsTest, AboutWhileTheQueueRunsDoesNotAskTheUnit) {
    fake->SetResult("dllGetNextPrinter", 0);  // a unit with no watch thread
    auto dialog = OpenReady();
    auto& runState = dialog->Supervisor().Flags().runState[0];
    // No run is started: the flag alone makes the unit look busy to About.
    runState = kRunGo;
    const std::size_t calls = fake->Calls().size();
    QString status;
    WhenModal<appshared::CAboutDlg>([&](appshared::CAboutDlg* about) {
        status = Status(about);
        about->accept();
    });
    dialog->OnHelpAbout();
    EXPECT_EQ(status, "Status: Running...");
    // Compares calls of every kind, which works only because no watch thread adds its own in the
    // background.
    EXPECT_EQ(fake->Calls().size(), calls);
    // No run exists to clear the flag set by hand, so the test does it before closing.
    runState = kRunIdle;
    CloseAndWait(*dialog);
}

TEST_F(UnitCommandsTest, AboutOnAWatchedUnitBorrowsItForTheQuery) {
    auto dialog = OpenReady();
    ASSERT_TRUE(Watched());
    QString status;
    bool quietMeanwhile = false;
    WhenModal<appshared::CAboutDlg>([&](appshared::CAboutDlg* about) {
        status = Status(about);
        // The status is already filled in here, so this shows that the unit stays borrowed as long
        // as the box is open, not just during the query.
        quietMeanwhile = Quiet();
        about->accept();
    });
    // From the system menu, as from Help › About.
    dialog->OnSysCommand(kScAbout | 0x3);
    // The box opens although the command came with 0x3 in its low bits.
    ASSERT_TRUE(PumpUntil([&] { return !status.isEmpty(); }));
    EXPECT_EQ(status, "Status: Ready, 2 drives");
    EXPECT_TRUE(quietMeanwhile);
    const auto info = fake->CallsOf("dllGetDeviceInfo");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(info[0].args[0]), 0);
    EXPECT_TRUE(Watched());

    // The tray menu's About is the same command.
    status.clear();
    WhenModal<appshared::CAboutDlg>([&](appshared::CAboutDlg* about) {
        status = Status(about);
        about->accept();
    });
    emit dialog->Tray()->menuCommand(lists::CSystemTray::kCmdAbout);
    // Status was emptied above; otherwise the first box's text would end this wait at once.
    ASSERT_TRUE(PumpUntil([&] { return !status.isEmpty(); }));
    // The count runs over the whole test: one query from the system menu and one from the tray.
    EXPECT_EQ(fake->CallsOf("dllGetDeviceInfo").size(), 2u);
    EXPECT_TRUE(Watched());
    CloseAndWait(*dialog);
}

TEST_F(UnitCommandsTest, ExitDuringAboutClosesOnceTheBoxHasGivenTheUnitBack) {
    auto dialog = OpenReady();
    ASSERT_TRUE(Watched());
    bool stillOpen = false;
    WhenModal<appshared::CAboutDlg>([&](appshared::CAboutDlg* about) {
        // Sent from inside the box's own event loop, while the unit is still borrowed, so the
        // close has to wait.
        emit dialog->Tray()->menuCommand(lists::CSystemTray::kCmdExit);
        PumpFor(100ms);
        stillOpen = !dialog->Closed();
        about->accept();
    });
    dialog->OnHelpAbout();
    // The earlier Exit is what closes the window, so CloseAndWait is not called here.
    ASSERT_TRUE(PumpUntil([&] { return dialog->Closed(); }));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(dialog->Binding(), nullptr);
}

TEST_F(UnitCommandsTest, ViewLogShowsTheLibrarysLog) {
    // An ofstream creates no folders, so the folder must exist first. The temporary stream is
    // closed at the end of its statement, so the log is complete before the window opens.
    std::filesystem::create_directories(app.LibraryDataFolder());
    std::ofstream(app.LibraryDataFolder() / "log.txt") << "Unit 0:10:00:00 2026/12/14:ready\n";
    auto dialog = OpenReady();
    QString text;
    WhenModal<dialogs::CLogView>([&](dialogs::CLogView* view) {
        text = view->findChild<QPlainTextEdit*>("1028")->toPlainText();
        view->accept();
    });
    dialog->findChild<QAction*>(QString::number(kIdViewLog))->trigger();
    // The line break that ends the file does not appear in the view's text.
    EXPECT_EQ(text, "Unit 0:10:00:00 2026/12/14:ready");
    CloseAndWait(*dialog);
}

TEST_F(UnitCommandsTest, MinimiseAndMaximiseMoveTheWindowToTheTrayAndBack) {
    auto dialog = OpenReady();
    dialog->OnSysCommand(kScMinimize);
    // Offscreen there is no notification area: the window is minimised.
    EXPECT_TRUE(PumpUntil([&] { return dialog->isMinimized() || !dialog->isVisible(); }));
    dialog->OnSysCommand(kScMaximize);
    // Asks only that the window is back in view, not that it fills the screen.
    EXPECT_TRUE(PumpUntil([&] { return dialog->isVisible() && !dialog->isMinimized(); }));
    CloseAndWait(*dialog);
}

}  // namespace
}  // namespace brisquel::jobmanager::test
