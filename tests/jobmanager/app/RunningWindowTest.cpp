// The main window while a unit runs a job, and its keys: new and opened rows go below the
// running one, no drag goes above it, Enable Wizard leaves one row for GO, the shortcuts follow
// the enable rules at the key press, and no stray key or close ends a run unasked.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/app/DialogCallbackUi.h"
#include "jobmanager/jobs/JobFileFormat.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/lists/CSystemTray.h"
#include "jobmanager/run/PanelControl.h"
#include "jobmanager/run/UnitSupervisor.h"
#include "tests/jobmanager/app/AppFixture.h"
#include "tests/jobmanager/app/ModalHelper.h"

namespace brisquel::jobmanager::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakedevicelib::FakeCall;
using lists::CQueueListCtrl;

constexpr const char* kRunningQuestion = "A job is running. Stop it and quit?";

TEST(QuitQuestionTest, OneRunningUnitIsOneJob) {
    const std::pair<int, const char*> cases[] = {
        {1, "A job is running. Stop it and quit?"},
        {2, "Jobs are running on 2 units. Stop them and quit?"},
        {5, "Jobs are running on 5 units. Stop them and quit?"},
    };
    for (const auto& [units, question] : cases) EXPECT_EQ(CSpindlecastDlg::QuitQuestion(units), question);
}

class RunningWindowTest : public MainDialogFixture {
protected:
    void SetUp() override {
        MainDialogFixture::SetUp();
        ScriptOneUnitWithADrive();
        ScriptEndlessPrintOnly();
        std::ofstream(root.path() / "label.prn") << "x";
    }
    // A print-only job file with the test's label and the given quantity.
    fs::path JobFile(int quantity) {
        JobRecord job = NewJobRecord();
        job.JobMode = 0;
        job.LabelFile = (root.path() / "label.prn").string();
        job.Quantity = quantity;
        const fs::path file = root.path() / ("job" + std::to_string(quantity) + ".vkj");
        EXPECT_TRUE(SaveJob(file, job));
        return file;
    }
    // Queue mode, the job of quantity 1 running on row 0 and nothing selected.
    std::unique_ptr<CSpindlecastDlg> OpenRunning() {
        app.Profile().WriteInt("Queue", 1);
        auto dialog = OpenReady(JobFile(1).string());
        Go(*dialog)->click();
        EXPECT_TRUE(PumpUntil([&] { return fake->CallsOf("dllPrintOnly").size() == 1; }));
        EXPECT_EQ(dialog->ActiveList()->GetRunningRow(), 0);
        dialog->ActiveList()->selectionModel()->clearSelection();
        return dialog;
    }
    static QPushButton* Go(CSpindlecastDlg& dialog) { return dialog.findChild<QPushButton*>("1"); }
    static std::vector<int> Quantities(const CQueueListCtrl& list) {
        std::vector<int> quantities;
        for (int row = 0; row < list.GetRowCount(); ++row) quantities.push_back(list.GetJob(row)->Quantity);
        return quantities;
    }
    // Closes the window, stopping the run.
    void StopAndClose(CSpindlecastDlg& dialog) {
        prompter.QueueAnswer(ui::PromptAnswer::Yes);  // kRunningQuestion
        CloseAndWait(dialog);
    }
    static void Activate(CSpindlecastDlg& dialog) {
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
};

TEST_F(RunningWindowTest, NewAndOpenedRowsGoBelowTheRunningRowWhichKeepsItsProgress) {
    auto dialog = OpenRunning();
    CQueueListCtrl* list = dialog->ActiveList();
    const JobRecord* running = list->GetJob(0);

    dialog->OnFileNew();
    list->selectionModel()->clearSelection();
    prompter.QueuePath(JobFile(7).string());
    dialog->OnFileOpen();
    list->selectionModel()->clearSelection();
    dialog->OnJobtype(1);  // a job-type button with no row selected adds a row too

    ASSERT_EQ(list->GetRowCount(), 4);
    EXPECT_EQ(list->GetJob(0), running);
    EXPECT_EQ(list->GetRunningRow(), 0);
    // Each lands right below the running row: the job-type row, the opened job, the new row.
    EXPECT_EQ(list->GetJob(2)->Quantity, 7);

    dialog->CallbackPort()->SetRunningRowStatus(0, "Printing disc 1", std::nullopt);
    EXPECT_EQ(list->GetCellText(0, CQueueListCtrl::kStatus), "Printing disc 1");
    for (int row = 1; row < 4; ++row)
        EXPECT_NE(list->GetCellText(row, CQueueListCtrl::kStatus), "Printing disc 1");

    // The running row is still guarded: it cannot be deleted.
    EXPECT_FALSE(list->DeleteRow(0));
    StopAndClose(*dialog);
}

TEST_F(RunningWindowTest, ADragAboveTheRunningRowIsRefusedAndShowsWhereItWouldDrop) {
    auto dialog = OpenRunning();
    CQueueListCtrl* list = dialog->ActiveList();
    dialog->LoadJob(JobFile(2));
    dialog->LoadJob(JobFile(3));
    ASSERT_EQ(Quantities(*list), (std::vector<int>{1, 2, 3}));

    QWidget* viewport = list->viewport();
    const auto at = [&](int row) { return QPointF(list->visualRect(list->model()->index(row, 1)).center()); };
    const auto send = [&](QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
        QMouseEvent event(type, point, viewport->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    const auto drag = [&](int from, int to) {
        send(QEvent::MouseButtonPress, at(from), Qt::LeftButton);
        send(QEvent::MouseMove, at(to), Qt::LeftButton);
        send(QEvent::MouseMove, at(to), Qt::LeftButton);
        // While it moves: the row's picture at the cursor and the drop row highlighted.
        EXPECT_NE(dialog->DragImage(), nullptr);
        if (const QLabel* image = dialog->DragImage()) {
            EXPECT_TRUE(image->isVisible());
            EXPECT_FALSE(image->pixmap().isNull());
        }
        EXPECT_EQ(list->DropHighlight(), to);
        send(QEvent::MouseButtonRelease, at(to), Qt::NoButton);
        EXPECT_EQ(dialog->DragImage(), nullptr);
        EXPECT_EQ(list->DropHighlight(), -1);
    };
    drag(2, 0);
    EXPECT_EQ(Quantities(*list), (std::vector<int>{1, 2, 3}));
    drag(0, 2);
    EXPECT_EQ(Quantities(*list), (std::vector<int>{1, 2, 3}));
    drag(2, 1);
    EXPECT_EQ(Quantities(*list), (std::vector<int>{1, 3, 2}));
    // The toolbar's Move Up of the row below the running one is refused as well.
    list->SelectRow(1);
    list->Toolbar()->RunCommand(lists::CListCtrlBuddy::kMoveUp);
    EXPECT_EQ(Quantities(*list), (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(list->GetRunningRow(), 0);
    StopAndClose(*dialog);
}

TEST_F(RunningWindowTest, EnableWizardLeavesTheSelectedRowTickedAndGoRunsOnlyIt) {
    fake->SetHandler("dllPrintOnly", [](const FakeCall&) -> std::uint64_t { return 0; });  // ends at once
    app.Profile().WriteInt("Queue", 1);
    auto dialog = OpenReady();
    for (int quantity : {1, 2, 3}) dialog->LoadJob(JobFile(quantity));
    CQueueListCtrl* list = dialog->ActiveList();
    for (int row = 0; row < 3; ++row) ASSERT_EQ(list->GetCheck(row, CQueueListCtrl::kEnable), 1);
    list->SelectRow(1);
    dialog->findChild<QAction*>(QString::number(kIdEnableWizard))->trigger();
    EXPECT_EQ(app.Profile().ReadInt("Queue", 1), 0);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list->GetCheck(row, CQueueListCtrl::kEnable), row == 1 ? 1 : 0) << row;

    Go(*dialog)->click();
    ASSERT_TRUE(PumpUntil([&] { return !fake->CallsOf("dllPrintOnly").empty(); }));
    ASSERT_TRUE(PumpUntil([&] { return dialog->Supervisor().Flags().busy[0].load() == 0; }));
    EXPECT_EQ(fake->CallsOf("dllPrintOnly").size(), 1u);
    CloseAndWait(*dialog);
}

TEST_F(RunningWindowTest, EscapeAndAnUnansweredCloseKeepEveryUnitRunning) {
    auto dialog = OpenRunning();
    Activate(*dialog);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    PumpFor(100ms);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(prompter.MessageTexts().empty());  // Escape does not even ask

    // The close box, File › Exit and the tray's Exit ask; No keeps everything running.
    dialog->close();
    QAction* exit = dialog->findChild<QAction*>(QString::number(kIdExit));
    dialog->UpdateCommands();
    ASSERT_TRUE(exit->isEnabled());
    exit->trigger();
    emit dialog->Tray()->menuCommand(lists::CSystemTray::kCmdExit);
    PumpFor(100ms);
    EXPECT_EQ(prompter.MessageTexts(), std::vector<std::string>(3, kRunningQuestion));
    EXPECT_FALSE(dialog->Closed());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Supervisor().Flags().cancel[0].load(), 0);
    EXPECT_EQ(dialog->Supervisor().Flags().busy[0].load(), 1);
    EXPECT_EQ(dialog->GoButtonText(), "Stop");

    // Yes stops the units and quits.
    prompter.QueueAnswer(ui::PromptAnswer::Yes);
    CloseAndWait(*dialog);
}

TEST_F(RunningWindowTest, TheUnitsPowerOffClosesWithoutAQuestion) {
    auto dialog = OpenRunning();
    dialog->CallbackPort()->CloseMainWindow();
    EXPECT_TRUE(PumpUntil([&] { return dialog->Closed(); }));
    EXPECT_TRUE(prompter.MessageTexts().empty());
}

TEST_F(RunningWindowTest, EscapeWithNothingRunningLeavesTheWindowOpenAndCloseAsksNothing) {
    auto dialog = OpenReady();
    Activate(*dialog);
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    PumpFor(100ms);
    EXPECT_TRUE(dialog->isVisible());
    CloseAndWait(*dialog);
    EXPECT_TRUE(prompter.MessageTexts().empty());
}

TEST_F(RunningWindowTest, ShortcutsFollowTheEnableRulesWithoutAMenuEverOpened) {
    auto dialog = OpenReady();  // wizard mode, no row
    Activate(*dialog);
    CQueueListCtrl* list = dialog->ActiveList();
    const auto files = [&] {
        std::size_t count = 0;
        for (const auto& question : prompter.Log())
            count += question.kind != ui::ScriptedPrompter::Kind::Message;
        return count;
    };
    QTest::keyClick(dialog.get(), Qt::Key_N, Qt::ControlModifier);  // New: queue mode only
    EXPECT_EQ(list->GetRowCount(), 0);
    QTest::keyClick(dialog.get(), Qt::Key_U, Qt::ControlModifier);  // Enable Queue
    EXPECT_EQ(app.Profile().ReadInt("Queue", 0), 1);
    QTest::keyClick(dialog.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(list->GetRowCount(), 1);

    list->selectionModel()->clearSelection();
    QTest::keyClick(dialog.get(), Qt::Key_S, Qt::ControlModifier);  // Save Job: a row must be selected
    EXPECT_EQ(files(), 0u);
    list->SelectRow(0);
    prompter.QueuePath(std::nullopt);
    QTest::keyClick(dialog.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(files(), 1u);

    QTest::keyClick(dialog.get(), Qt::Key_W, Qt::ControlModifier);  // Enable Wizard
    QTest::keyClick(dialog.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(list->GetRowCount(), 1);
    CloseAndWait(*dialog);
}

TEST_F(RunningWindowTest, AcceleratorsComeBeforeTheFocusedFieldsOwnKeys) {
    auto dialog = OpenReady(JobFile(1).string());  // wizard mode, a print-only job
    Activate(*dialog);
    auto* quantity = dialog->findChild<QLineEdit*>(QString::number(kIdQuantityEdit));
    // A line edit takes both for itself: Ctrl+A selects all, Ctrl+U erases the line.
    const std::pair<Qt::Key, const char*> accelerators[] = {{Qt::Key_A, "Advanced"}, {Qt::Key_U, "Queue"}};
    for (const auto& [key, setting] : accelerators) {
        quantity->setFocus();
        ASSERT_TRUE(quantity->isVisible() && quantity->hasFocus()) << setting;
        quantity->selectAll();
        QTest::keyClicks(quantity, "12");  // typed: the job has it too
        ASSERT_EQ(quantity->text(), "12");
        QTest::keyClick(quantity, key, Qt::ControlModifier);
        EXPECT_EQ(app.Profile().ReadInt(setting, 0), 1) << setting;
        EXPECT_EQ(quantity->text(), "12") << setting;
        EXPECT_FALSE(quantity->hasSelectedText()) << setting;
    }
    // Other keys still reach the field.
    quantity->setFocus();
    quantity->end(false);
    QTest::keyClick(quantity, Qt::Key_3);
    EXPECT_EQ(quantity->text(), "123");
    CloseAndWait(*dialog);
}

TEST_F(RunningWindowTest, FileExitDuringARunAsksWithNoAsTheDefault) {
    windowPrompter = true;  // the window's own message box
    auto dialog = OpenRunning();
    QAction* exit = dialog->findChild<QAction*>(QString::number(kIdExit));
    dialog->UpdateCommands();
    ASSERT_TRUE(exit->isEnabled());

    // Return answers the default button: No, and every unit goes on.
    QString asked;
    bool noIsDefault = false;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        asked = box->text();
        noIsDefault = box->defaultButton() != nullptr && box->defaultButton() == box->button(QMessageBox::No);
        QTest::keyClick(box, Qt::Key_Return);
    });
    exit->trigger();
    EXPECT_EQ(asked.toStdString(), kRunningQuestion);
    EXPECT_TRUE(noIsDefault);
    PumpFor(100ms);
    EXPECT_FALSE(dialog->Closed());
    EXPECT_EQ(dialog->Supervisor().Flags().cancel[0].load(), 0);
    EXPECT_EQ(dialog->Supervisor().Flags().busy[0].load(), 1);

    // Yes, chosen, stops the run and quits.
    WhenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    exit->trigger();
    EXPECT_TRUE(PumpUntil([&] { return dialog->Closed(); }));
}

}  // namespace
}  // namespace brisquel::jobmanager::test
