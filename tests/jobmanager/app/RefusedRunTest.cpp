// A run its unit's printer was refused to (the user is not one of the printer's operators)
// explains itself in either mode: in wizard mode, the mode of a fresh profile, a box says why
// and what to do; in queue mode the row's Status cell says it, cut with "…" where the column
// is narrower than the text, and its tooltip holds the whole text.
#include <QPushButton>
#include <fstream>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/RunRefusal.h"
#include "jobmanager/jobs/JobFileFormat.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/lists/CXListDelegate.h"
#include "jobmanager/run/UnitSupervisor.h"
#include "tests/jobmanager/app/AppFixture.h"

namespace brisquel::jobmanager::test {
namespace {

namespace fs = std::filesystem;
using fakedevicelib::FakeCall;
using lists::CQueueListCtrl;

constexpr const char* kReason = "This user may not hold the printer (not an operator).";
constexpr const char* kWhatToDo = "Ask an administrator to add you to group lpadmin, then press GO again.";

class RefusedRunTest : public MainDialogFixture {
protected:
    void SetUp() override {
        MainDialogFixture::SetUp();
        ScriptOneUnitWithADrive();
        fake->SetResult("dllResetMachine", 1);
        // As the library ends a run whose printer the daemon refused: the run's last event
        // carries the refusal, and no disc is burned or printed.
        fake->SetHandler("dllPrintOnly", [](const FakeCall& call) -> std::uint64_t {
            const auto context = std::get<std::uint64_t>(call.args.at(1));
            fakedevicelib::FindArg<DiscCallbackRecord>(call)->Call(
                0, 0, rondelinectrl::DiscEventKind::JobCompleted, 0,
                rondelinectrl::PrinterRefusal::NotOperator, static_cast<std::uintptr_t>(context));
            return 1;
        });
        std::ofstream(root.path() / "label.prn") << "x";
    }
    fs::path JobFile() {
        JobRecord job = NewJobRecord();
        job.JobMode = 0;
        job.LabelFile = (root.path() / "label.prn").string();
        job.Quantity = 1;
        const fs::path file = root.path() / "job.vkj";
        EXPECT_TRUE(SaveJob(file, job));
        return file;
    }
    // Presses GO and waits until the run is over.
    void RunOnce(CSpindlecastDlg& dialog) {
        dialog.findChild<QPushButton*>("1")->click();
        ASSERT_TRUE(PumpUntil([&] { return !fake->CallsOf("dllPrintOnly").empty(); }));
        ASSERT_TRUE(PumpUntil([&] { return dialog.Supervisor().Flags().busy[0].load() == 0; }));
        PumpFor(std::chrono::milliseconds(200));
    }
    std::vector<std::string> BoxesSayingWhy() const {
        std::vector<std::string> boxes;
        for (const std::string& text : prompter.MessageTexts())
            if (text.find(kReason) != std::string::npos) boxes.push_back(text);
        return boxes;
    }
};

TEST_F(RefusedRunTest, InWizardModeABoxSaysWhyAndWhatToDo) {
    auto dialog = OpenReady(JobFile().string());
    ASSERT_EQ(app.Profile().ReadInt("Queue", 0), 0);
    RunOnce(*dialog);
    ASSERT_TRUE(PumpUntil([&] { return !BoxesSayingWhy().empty(); }))
        << ::testing::PrintToString(prompter.MessageTexts());
    const std::vector<std::string> boxes = BoxesSayingWhy();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("did not start"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(kWhatToDo), std::string::npos) << boxes[0];
    CloseAndWait(*dialog);
}

TEST_F(RefusedRunTest, InQueueModeTheStatusCellIsCutWithAnEllipsisAndItsTooltipHoldsTheWholeText) {
    app.Profile().WriteInt("Queue", 1);
    auto dialog = OpenReady(JobFile().string());
    dialog->show();
    RunOnce(*dialog);
    CQueueListCtrl* list = dialog->ActiveList();
    const std::string whole = std::string("Stopped: ") + kReason + " " + kWhatToDo;
    ASSERT_TRUE(PumpUntil([&] { return list->GetCellText(0, CQueueListCtrl::kStatus) == whole; }))
        << list->GetCellText(0, CQueueListCtrl::kStatus);
    EXPECT_EQ(list->OnToolTipText(0, CQueueListCtrl::kStatus), whole);
    // The column shows the start of the text and "…".
    const QString shown = lists::ShownCellText(list->fontMetrics(), QString::fromStdString(whole),
                                               list->columnWidth(CQueueListCtrl::kStatus));
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(QString::fromStdString(whole).startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("Stopped: This user")) << shown.toStdString();
    // The row says it: no box comes. The row stays enabled: GO again runs it.
    EXPECT_TRUE(BoxesSayingWhy().empty());
    EXPECT_EQ(list->GetCheck(0, CQueueListCtrl::kEnable), 1);
    CloseAndWait(*dialog);
}

}  // namespace
}  // namespace brisquel::jobmanager::test
