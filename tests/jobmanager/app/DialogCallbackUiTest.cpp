// The device callbacks' port on the main window: prompts, wait windows, the running row's
// status, the tray's minimise and restore.
#include "jobmanager/app/DialogCallbackUi.h"

#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/lists/CSystemTray.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "jobmanager/shared/WaitDlg.h"
#include "tests/jobmanager/app/AppFixture.h"

namespace brisquel::jobmanager::test {
namespace {

// Opens the dialog over two fake units and waits until it is ready before each test, then closes
// it and waits for the close to finish. The tests play the part of the device callbacks by calling
// the port directly.
class DialogCallbackUiTest : public MainDialogFixture {
protected:
    void SetUp() override {
        MainDialogFixture::SetUp();
        // Two units, so that the tests can address unit 1 and tell it from unit 0.
        fake->SetResult("dllGetFirstPrinter", 2);
        fake->SetResult("dllGetNextPrinter", 1);
        dialog = OpenReady();
        ASSERT_NE(dialog->CallbackPort(), nullptr);
    }
    void TearDown() override { CloseAndWait(*dialog); }
    // Calls go through the CallbackUi interface. Looking up the windows they open needs
    // dialog->CallbackPort() itself.
    CallbackUi& Port() { return *dialog->CallbackPort(); }

    // As a member of the derived class it is destroyed before the app, the prompter and the fake
    // library in the base, all of which it uses.
    std::unique_ptr<CSpindlecastDlg> dialog;
};

TEST_F(DialogCallbackUiTest, APromptsButtonsReachItsPresses) {
    // The flags are shared between the window and whoever waits for the answer, so a press is read
    // from them and not from the window.
    auto presses = std::make_shared<PromptPresses>();
    Port().OpenPrompt(1, PromptSlot::kCover, {"Unit cover is open.", true, true}, presses);
    appshared::CMessageDlg* prompt = dialog->CallbackPort()->Prompt(1, PromptSlot::kCover);
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->windowTitle(), "Corbelwind 388K Status");
    Port().SetPromptText(1, PromptSlot::kCover, "Still open.");
    EXPECT_EQ(prompt->message, "Still open.");
    // Dismissing the window counts as Cancel and must leave Continue unset. Events are pumped
    // because the press need not arrive at once.
    prompt->reject();
    EXPECT_TRUE(PumpUntil([&] { return presses->cancelPressed.load(); }));
    EXPECT_FALSE(presses->continuePressed.load());
    Port().ClosePrompt(1, PromptSlot::kCover);
    EXPECT_EQ(dialog->CallbackPort()->Prompt(1, PromptSlot::kCover), nullptr);
    Port().ClosePrompt(3, PromptSlot::kAttention);  // none there: nothing happens
}

TEST_F(DialogCallbackUiTest, AWindowThatInformsNeverCarriesTheErrorIcon) {
    using Icon = appshared::CMessageDlg::Icon;
    // Each row pairs a slot and its two button flags with the expected icon: false and true give
    // Information, neither gives Exclamation, both give Error.
    const struct {
        PromptSlot slot;
        PromptSpec spec;
        Icon icon;
    } cases[] = {
        {PromptSlot::kExternalPrint,
         {"Processing external printjob.\r\n\r\nPlease wait...\r\n", false, true},
         Icon::Information},
        {PromptSlot::kCover, {"Unit Cover has Been Opened!", false, false}, Icon::Exclamation},
        {PromptSlot::kAttention, {"Unit Error!\r\n\r\nPlease clear error.", true, true}, Icon::Error},
    };
    for (const auto& c : cases) {
        Port().OpenPrompt(0, c.slot, c.spec, std::make_shared<PromptPresses>());
        ASSERT_NE(dialog->CallbackPort()->Prompt(0, c.slot), nullptr) << c.spec.text;
        EXPECT_EQ(dialog->CallbackPort()->Prompt(0, c.slot)->icon(), c.icon) << c.spec.text;
        // Each prompt is closed before the next opens. One left among the dialog's children would
        // also upset the count of message windows below.
        Port().ClosePrompt(0, c.slot);
    }

    // STOP's "Job Stopping!" with its Cancel.
    dialog->OpenStopPrompt(0, "Job Stopping!", [] {});
    // The stop prompt is opened on the dialog and not through the port, so it is found by
    // searching the children.
    const auto prompts = dialog->findChildren<appshared::CMessageDlg*>();
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0]->findChild<QWidget*>("1057")->isVisible());
    EXPECT_EQ(prompts[0]->icon(), Icon::Information);
    dialog->CloseStopPrompt(0);
}

TEST_F(DialogCallbackUiTest, AWaitWindowShowsAtItsFirstTimeAndCancels) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    Port().OpenWaitWindow(WaitOwner::kDrive, 5, "Ejecting", "The drive does not answer.", cancelled);
    appshared::WaitDlg* window = dialog->CallbackPort()->WaitWindow(WaitOwner::kDrive, 5);
    ASSERT_NE(window, nullptr);
    // The window exists from OpenWaitWindow on but stays hidden until the first SetWaitTime, so a
    // wait that ends before then never shows one.
    EXPECT_FALSE(window->isVisible());
    Port().SetWaitTime(WaitOwner::kDrive, 5, 3);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(dialog->CallbackPort()->WaitWindow(WaitOwner::kRobot, 0), nullptr);  // robot waits apart
    // Cancelling raises the shared flag that the waiting side reads. The port's entry must be gone
    // after CloseWaitWindow.
    window->reject();
    EXPECT_TRUE(PumpUntil([&] { return cancelled->load(); }));
    Port().CloseWaitWindow(WaitOwner::kDrive, 5);
    EXPECT_EQ(dialog->CallbackPort()->WaitWindow(WaitOwner::kDrive, 5), nullptr);
}

TEST_F(DialogCallbackUiTest, TheRunningRowShowsItsStatusAndNamesComeFromTheUnitList) {
    lists::CQueueListCtrl* list = dialog->QueueList(1);
    const int row = list->AddNewJob("");
    // A status is addressed to a unit, not a row: it lands in whichever row of that unit's list is
    // marked as running. Without this mark there would be no row to show it.
    list->SetRunningRow(row);
    Port().SetRunningRowStatus(1, "Processing Disc 1 of 4", std::nullopt);
    EXPECT_EQ(list->GetCellText(row, lists::CQueueListCtrl::kStatus), "Processing Disc 1 of 4");
    Port().SetRunningRowStatus(0, "not unit 0's row", std::nullopt);  // unit 0 runs nothing
    // The status for the idle unit is dropped and adds no row to its list.
    EXPECT_EQ(dialog->QueueList(0)->GetRowCount(), 0);
    EXPECT_EQ(Port().UnitPrinterName(1), "");  // the fake names no printer
    // Unit 7 lies beyond the two found; the answer is an empty name, not a failure.
    EXPECT_EQ(Port().UnitPrinterName(7), "");
    // Filling unit 1's list and setting its status does not make it the active unit.
    EXPECT_EQ(Port().ActiveUnit(), 0);
}

TEST_F(DialogCallbackUiTest, TheTrayHidesAndRestoresTheWindow) {
    EXPECT_TRUE(Port().MainWindowVisible());
    // Emitting the tray's signal stands in for a click in its menu, so the test needs no
    // notification area. The same command hides the window and brings it back.
    emit dialog->Tray()->menuCommand(kIdMinimizeMaximize);
    // Into the tray, or minimised where the desktop has no notification area.
    EXPECT_TRUE(!dialog->isVisible() || dialog->isMinimized());
    // Qt counts a minimised window as visible, so the port may report true here. What matters is
    // that it agrees with the dialog.
    EXPECT_EQ(Port().MainWindowVisible(), dialog->isVisible());
    emit dialog->Tray()->menuCommand(kIdMinimizeMaximize);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isMinimized());
    EXPECT_TRUE(Port().MainWindowVisible());
}

}  // namespace
}  // namespace brisquel::jobmanager::test
