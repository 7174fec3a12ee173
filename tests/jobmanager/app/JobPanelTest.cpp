// The main window's job panel, offscreen against the fake library.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <set>

#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/app/ProjectEditors.h"
#include "jobmanager/dialogs/CBurnOptions.h"
#include "jobmanager/editors/CAudioBurnProject.h"
#include "jobmanager/editors/CBurnProject.h"
#include "jobmanager/editors/CMixedProject.h"
#include "jobmanager/jobs/JobTypes.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/run/FileChecks.h"
#include "jobmanager/run/PanelControl.h"
#include "jobmanager/run/UnitSupervisor.h"
#include "tests/jobmanager/app/AppFixture.h"
#include "tests/jobmanager/app/ModalHelper.h"

namespace brisquel::jobmanager::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakedevicelib::FakeCall;
using fakedevicelib::FindArg;

// Records what "New/Edit..." asks of the editors and answers as scripted.
class RecordingEditors final : public ProjectEditors {
public:
    // One entry per editor opened. Fields an editor has no use for stay empty: a "dvd" entry has
    // texts but no path, and capacity is filled for "data" alone, so a test can tell a missing
    // capacity from a capacity of zero.
    struct Call {
        std::string editor;
        std::string path;
        std::optional<std::uint64_t> capacity;
        DvdVideoTexts texts;
    };
    std::optional<std::string> EditData(QWidget*, const std::string& path,
                                        std::optional<std::uint64_t> capacity) override {
        calls.push_back({"data", path, capacity, {}});
        return answer;
    }
    std::optional<std::string> EditAudio(const std::string& path) override {
        calls.push_back({"audio", path, {}, {}});
        return answer;
    }
    std::optional<std::string> EditMixed(const std::string& path) override {
        calls.push_back({"mixed", path, {}, {}});
        return answer;
    }
    std::optional<DvdVideoTexts> EditDvdVideo(QWidget*, const DvdVideoTexts& texts) override {
        calls.push_back({"dvd", {}, {}, texts});
        return textsAnswer;
    }
    std::vector<Call> calls;
    // Shared by the data, audio and mixed editors, and kept until a test changes it. Empty stands
    // for Cancel, which is also the state a test starts with.
    std::optional<std::string> answer;
    std::optional<DvdVideoTexts> textsAnswer;
};

// Fixture for the panel tests. It starts in queue mode with one unit scripted and the recording
// editors in place; a test that needs something else overrides that before it calls OpenReady.
class JobPanelTest : public MainDialogFixture {
protected:
    void SetUp() override {
        MainDialogFixture::SetUp();
        ScriptOneUnitWithADrive();
        // Written before a test body opens its dialog, so the window comes up in queue mode. The
        // test at the end of the file writes the setting again to get wizard mode as well.
        app.Profile().WriteInt("Queue", 1);
        // Points to a member of this fixture, so nobody has to free it. Setting it to nullptr
        // before OpenReady brings in the program's own editors instead.
        editors = &recorder;
    }
    // Looks a control up by its object name, which is its id in decimal. The result is null if no
    // child has both that name and type T, and most callers use it unchecked, so a wrong id or
    // widget type crashes the test instead of failing an expectation.
    template <class T>
    static T* Child(CSpindlecastDlg& dialog, int id) {
        return dialog.findChild<T*>(QString::number(id));
    }
    // Gives the list's own record and not a copy: what a test writes through the pointer is what
    // the panel's commands then work on.
    static JobRecord* Selected(CSpindlecastDlg& dialog) {
        auto* list = dialog.ActiveList();
        return list->GetJob(list->GetSelectedRow());
    }
    // A new row whose job has the mode of job-type button n.
    static JobRecord* NewJob(CSpindlecastDlg& dialog, int n) {
        // The row has to exist and be selected before the type is applied. In the other order the
        // type would go to whichever row was selected before, or a row could be added for it as in
        // the streaming test.
        dialog.OnFileNew();
        dialog.OnJobtype(n);
        return Selected(dialog);
    }
    // Acts like a user's choice. setCurrentIndex alone does not emit activated, which Qt keeps for
    // choices made by the user, so the signal is sent by hand. Tests pair setText with textEdited
    // for the same reason.
    static void Choose(QComboBox* list, int index) {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    RecordingEditors recorder;
};

// The tables are indexed by button number less one and differ in the sixth entry alone: button 6
// gives mode 7 normally and mode 6 with advanced job types on. Without them, buttons 6 and 7
// therefore lead to the same mode.
TEST(JobTypeButtonTest, EachButtonGivesItsJobMode) {
    const std::int32_t advancedOff[] = {0, 1, 3, 4, 5, 7, 7, 8, 9};
    const std::int32_t advancedOn[] = {0, 1, 3, 4, 5, 6, 7, 8, 9};
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(JobModeOfJobTypeButton(n, false), advancedOff[n - 1]) << n;
        EXPECT_EQ(JobModeOfJobTypeButton(n, true), advancedOn[n - 1]) << n;
    }
    // Button numbers start at 1, so 0 is outside the range and gives -1, not a mode.
    EXPECT_EQ(JobModeOfJobTypeButton(0, true), -1);
    // The argument is the index in the media list. From index 1 on the values exceed 32 bits, and
    // index 4 is one byte more than twice index 3, so it cannot be had by doubling. An index past
    // the list gives an empty optional, not zero.
    EXPECT_EQ(CapacityForMedia(0), 912261120u);
    EXPECT_EQ(CapacityForMedia(1), 5222222222u);
    EXPECT_EQ(CapacityForMedia(2), 9500000000u);
    EXPECT_EQ(CapacityForMedia(3), 27941176470u);
    EXPECT_EQ(CapacityForMedia(4), 55882352941u);
    EXPECT_FALSE(CapacityForMedia(5));
}

TEST_F(JobPanelTest, StreamingWithNoRowSelectedAddsAStreamingRow) {
    app.Profile().WriteInt("Advanced", 1);  // "Streaming" is an advanced job type
    auto dialog = OpenReady();
    ASSERT_EQ(dialog->ActiveList()->GetRowCount(), 0);
    // The first radio belongs to button 1, so an offset of 7 is button 8, for which both tables
    // above give mode 8.
    Child<QRadioButton>(*dialog, kIdFirstJobTypeRadio + 7)->click();  // "Streaming"
    ASSERT_EQ(dialog->ActiveList()->GetRowCount(), 1);
    const JobRecord* job = dialog->ActiveList()->GetJob(0);
    EXPECT_EQ(job->JobMode, kJobStreaming);
    EXPECT_EQ(job->UntilEmpty, 1);
    EXPECT_EQ(dialog->ActiveList()->GetCheck(0, lists::CQueueListCtrl::kEnable), 1);
    EXPECT_EQ(dialog->ActiveList()->GetCellText(0, lists::CQueueListCtrl::kEnable), "Enable");
    EXPECT_TRUE(Child<QRadioButton>(*dialog, kIdFirstJobTypeRadio + 7)->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(*dialog, kIdUntilEmpty)->isChecked());
    CloseAndWait(*dialog);
}

TEST_F(JobPanelTest, FileNewAndTheToolbarsNewJobMakeTheSameRow) {
    auto dialog = OpenReady();
    auto* list = dialog->ActiveList();
    dialog->findChild<QAction*>(QString::number(kIdNew))->trigger();  // File › New, Ctrl+N
    list->Toolbar()->RunCommand(lists::CListCtrlBuddy::kNewJob);
    ASSERT_EQ(list->GetRowCount(), 2);
    // Compares the two rows with each other column by column. Two rows that were wrong in the same
    // way would pass, which is why the Enable column is checked against fixed values afterwards.
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(list->GetCellText(0, column), list->GetCellText(1, column)) << column;
    }
    EXPECT_EQ(list->GetCellText(0, lists::CQueueListCtrl::kEnable), "Enable");
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(list->GetCheck(row, lists::CQueueListCtrl::kEnable), 1) << row;
    CloseAndWait(*dialog);
}

TEST_F(JobPanelTest, TheMediaCaptionIsGreyedOnlyWithItsList) {
    auto dialog = OpenReady();
    // isVisible is false for a child of a window that has not been shown, so without this the
    // visibility checks for type 2 would fail.
    dialog->show();
    auto* caption = Child<QWidget>(*dialog, kIdMediaLabel);
    auto* media = Child<QComboBox>(*dialog, kIdMediaList);
    // The panel shown for no row first, then for a data burn, a print-only job and a data
    // burn again.
    for (const int type : {2, 1, 2}) {
        // Each pass adds a row and selects it, so the panel changes through a new selection as
        // well as through a new type. Going back to type 2 shows that hiding the list for type 1
        // leaves no lasting trace.
        NewJob(*dialog, type);
        QApplication::processEvents();
        SCOPED_TRACE(type);
        EXPECT_EQ(media->isVisible(), type == 2);
        EXPECT_EQ(caption->isVisible(), media->isVisible());
        EXPECT_EQ(caption->isEnabled(), media->isEnabled());
    }
    // The comparison in the loop also holds when caption and list are both greyed. This settles
    // that after the last data burn they are enabled.
    EXPECT_TRUE(caption->isEnabled());
    CloseAndWait(*dialog);
}

TEST_F(JobPanelTest, TheSixthButtonFollowsAdvanced) {
    for (const bool advanced : {false, true}) {
        // The setting is written before the dialog opens, and each value gets a dialog of its own.
        // The modes expected match the sixth entries of the two tables in JobTypeButtonTest.
        app.Profile().WriteInt("Advanced", advanced ? 1 : 0);
        auto dialog = OpenReady();
        dialog->OnJobtype6();
        // No row was made beforehand, so the button itself has to add and select one. Without that
        // the next line would read through a null pointer.
        ASSERT_NE(Selected(*dialog), nullptr);
        EXPECT_EQ(Selected(*dialog)->JobMode, advanced ? kJobDiscToImage : kJobDiscToDisc) << advanced;
        CloseAndWait(*dialog);
    }
}

TEST_F(JobPanelTest, PanelChangesGoIntoTheSelectedJobOnly) {
    auto dialog = OpenReady();
    JobRecord* first = NewJob(*dialog, 2);
    auto* file = Child<QLineEdit>(*dialog, kIdFileEdit);
    file->setText("/discs/First.iso");
    emit file->textEdited(file->text());
    Choose(Child<QComboBox>(*dialog, kIdMediaList), 3);
    auto* quantity = Child<QSpinBox>(*dialog, kIdQuantitySpin);
    quantity->setValue(7);
    EXPECT_EQ(first->BurnFile, "/discs/First.iso");  // as typed
    EXPECT_EQ(first->Media, 3);
    EXPECT_EQ(first->Quantity, 7);

    // The new row takes the selection, so the panel must drop the first job's path and its
    // quantity of 7 and show a new job's empty path and quantity of 1.
    JobRecord* second = NewJob(*dialog, 9);
    EXPECT_EQ(file->text(), "");
    EXPECT_EQ(quantity->value(), 1);
    Child<QRadioButton>(*dialog, kIdExecutePerTrack)->click();
    EXPECT_EQ(second->ExecuteOncePer, 1);
    // Going back and forth shows each job and writes nothing into either.
    auto* list = dialog->ActiveList();
    // Does not assume where a new row goes. With two rows, the other one is always 1 - firstRow.
    const int firstRow = list->GetJob(0) == first ? 0 : 1;
    list->SelectRow(firstRow);
    EXPECT_EQ(file->text(), "/discs/First.iso");
    EXPECT_EQ(quantity->value(), 7);
    // Filling the panel from a job changes the same controls a user does. If those changes were
    // taken for input, the first job's 7 would land in the second job, or the second's empty path
    // in the first; the checks below would show either.
    list->SelectRow(1 - firstRow);
    EXPECT_EQ(first->BurnFile, "/discs/First.iso");
    EXPECT_EQ(first->Quantity, 7);
    EXPECT_EQ(first->Media, 3);
    EXPECT_EQ(second->Quantity, 1);
    EXPECT_EQ(second->ExecuteOncePer, 1);
    EXPECT_EQ(second->JobMode, kJobAutoInsert);
    CloseAndWait(*dialog);
}

TEST_F(JobPanelTest, TheQuantityFieldTakesOnly1To99999) {
    auto dialog = OpenReady();
    JobRecord* job = NewJob(*dialog, 1);
    auto* quantity = Child<QLineEdit>(*dialog, kIdQuantityEdit);
    quantity->setFocus();
    // What is typed, what the field then shows and what the job then holds. Keys arrive one at a
    // time, so a refused key drops out and the rest still count: "-1" loses its minus sign and
    // leaves 1, "123456" loses its sixth digit and leaves 12345, and "abc" leaves the 1 that was
    // there.
    const struct {
        const char* typed;
        const char* shown;
        int stored;
    } cases[] = {
        {"-1", "1", 1},
        {"abc", "1", 1},
        {"250", "250", 250},
        {"123456", "12345", 12345},
        {"99999", "99999", 99999},
    };
    for (const auto& c : cases) {
        quantity->selectAll();
        QTest::keyClicks(quantity, c.typed);
        EXPECT_EQ(quantity->text().toStdString(), c.shown) << c.typed;
        EXPECT_EQ(job->Quantity, c.stored) << c.typed;
        // The spin follows what the field took.
        EXPECT_EQ(Child<QSpinBox>(*dialog, kIdQuantitySpin)->value(), c.stored) << c.typed;
        // Puts field and job back to 1, so that no case leans on the one before. setText alone
        // would change the field and leave the job's Quantity as it was, since the panel listens
        // for textEdited.
        quantity->setText("1");
        emit quantity->textEdited("1");
    }
    CloseAndWait(*dialog);
}

TEST_F(JobPanelTest, NewEditOpensTheEditorOfTheJobType) {
    auto dialog = OpenReady();
    JobRecord* job = NewJob(*dialog, 2);
    auto* file = Child<QLineEdit>(*dialog, kIdFileEdit);
    file->setText("/p/old.vkd");
    emit file->textEdited(file->text());
    Choose(Child<QComboBox>(*dialog, kIdMediaList), 4);  // "BD-R/RE DL"
    recorder.answer = "/p/new.vkd";
    Child<QPushButton>(*dialog, kIdProjectButton)->click();
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].editor, "data");
    // The editor starts from the path in the file field, and the capacity is the one
    // CapacityForMedia gives for index 4. On return the new path has to reach both the job and the
    // field.
    EXPECT_EQ(recorder.calls[0].path, "/p/old.vkd");
    EXPECT_EQ(recorder.calls[0].capacity, 55882352941u);
    EXPECT_EQ(job->BurnFile, "/p/new.vkd");
    EXPECT_EQ(file->text(), "/p/new.vkd");

    recorder.answer.reset();  // cancelled: nothing changes
    // The click above has shown that the button leads to the editor; from here on the command is
    // called directly.
    dialog->OnCreateJob();
    EXPECT_EQ(job->BurnFile, "/p/new.vkd");

    // Each editor's answer belongs in a field of its own. The member pointer lets one loop check
    // that the audio path goes to AudioProject and the mixed path to MixedProject.
    const struct {
        int button;
        const char* editor;
        std::string JobRecord::*field;
    } cases[] = {{3, "audio", &JobRecord::AudioProject}, {4, "mixed", &JobRecord::MixedProject}};
    for (const auto& c : cases) {
        JobRecord* other = NewJob(*dialog, c.button);
        recorder.answer = std::string("/p/") + c.editor;
        dialog->OnCreateJob();
        EXPECT_EQ(recorder.calls.back().editor, c.editor);
        // Compares a string with an optional string, which is equal only if the optional holds a
        // value and the values match.
        EXPECT_EQ(other->*c.field, recorder.answer);
    }

    JobRecord* video = NewJob(*dialog, 5);
    // The recorder is never emptied, so the count before the command is the index of the entry the
    // command will add. If no editor opened, at() throws and the test fails instead of reading
    // past the end.
    const std::size_t before = recorder.calls.size();
    recorder.textsAnswer.reset();
    dialog->OnCreateJob();
    // The editor is offered the texts of an untouched job, in the order volume label, publisher,
    // application. The answers checked below come back in the same order.
    EXPECT_EQ(recorder.calls.at(before).texts, (DvdVideoTexts{"DVDVideo", "", "Trundlebay"}));
    EXPECT_EQ(video->VolumeLabel, "DVDVideo");  // Cancel leaves the texts
    recorder.textsAnswer = DvdVideoTexts{"Holiday", "Me", "Player"};
    dialog->OnCreateJob();
    EXPECT_EQ(video->VolumeLabel, "Holiday");
    EXPECT_EQ(video->Publisher, "Me");
    EXPECT_EQ(video->Application, "Player");

    NewJob(*dialog, 1);  // print only: no editor
    const std::size_t calls = recorder.calls.size();
    dialog->OnCreateJob();
    EXPECT_EQ(recorder.calls.size(), calls);
    CloseAndWait(*dialog);
}

TEST_F(JobPanelTest, TheProgramsEditorsGetTheCapacityAndTheBinding) {
    // Has to come before OpenReady. Without the recorder the real editor windows open, and the
    // handlers below close them.
    editors = nullptr;
    auto dialog = OpenReady();
    JobRecord* data = NewJob(*dialog, 2);
    Choose(Child<QComboBox>(*dialog, kIdMediaList), 4);
    std::uint64_t capacity = 0;
    // Set up before the command, because OnCreateJob opens the editor and comes back after it is
    // closed. That is also why a local variable can be captured by reference and read on the line
    // after the command.
    WhenModal<editors::CBurnProject>([&](editors::CBurnProject* editor) {
        capacity = editor->Capacity();
        editor->done(QDialog::Rejected);
    });
    dialog->OnCreateJob();
    EXPECT_EQ(capacity, 55882352941u);
    EXPECT_EQ(data->BurnFile, "");

    // Starts as null, so it holds a device only if the handler ran. The audio and mixed editors
    // must get the dialog's own binding, not one they opened themselves.
    CRondelineDLL* audioBinding = nullptr;
    NewJob(*dialog, 3);
    WhenModal<editors::CAudioBurnProject>([&](editors::CAudioBurnProject* editor) {
        audioBinding = editor->Device();
        editor->done(QDialog::Rejected);
    });
    dialog->OnCreateJob();
    EXPECT_EQ(audioBinding, dialog->Binding());

    CRondelineDLL* mixedBinding = nullptr;
    NewJob(*dialog, 4);
    WhenModal<editors::CMixedProject>([&](editors::CMixedProject* editor) {
        mixedBinding = editor->Device();
        editor->done(QDialog::Rejected);
    });
    dialog->OnCreateJob();
    EXPECT_EQ(mixedBinding, dialog->Binding());
    CloseAndWait(*dialog);
}

TEST_F(JobPanelTest, BurnOptionsChangeTheJobOnlyWithOk) {
    auto dialog = OpenReady();
    JobRecord* job = NewJob(*dialog, 2);
    // A value that differs from the 3 the clicked option stores in the settings, so the checks can
    // tell the job's own choice from the default for new jobs.
    job->FailedBurn = 1;
    // A copy of the whole record, so that the comparison after Cancel covers fields this test does
    // not name.
    const JobRecord before = *job;
    WhenModal<dialogs::CBurnOptions>([](dialogs::CBurnOptions* options) {
        options->findChild<QComboBox*>("1049")->setCurrentIndex(1);
        options->findChild<QCheckBox*>("1040")->click();
        options->findChild<QRadioButton*>("1108")->click();  // "Print specified PRN file"
        options->reject();
    });
    Child<QPushButton>(*dialog, kIdOptions)->click();
    EXPECT_EQ(*job, before);
    EXPECT_EQ(app.Profile().ReadInt("FailedBurn", 0), 3);  // written at once, for new jobs

    // The list shows "CDROM/CDDA" again: the choice made before Cancel was not carried into the
    // next opening, and the window is filled from the job.
    WhenModal<dialogs::CBurnOptions>([](dialogs::CBurnOptions* options) {
        EXPECT_EQ(options->findChild<QComboBox*>("1049")->currentText(), "CDROM/CDDA");
        options->findChild<QComboBox*>("1049")->setCurrentIndex(1);  // "CDROM-XA"
        options->accept();
    });
    dialog->OnBurnoptions();
    EXPECT_EQ(job->CdromXa, 1);
    // OK stores the choice made this time and leaves the job's own FailedBurn at 1, though the
    // setting for new jobs is 3 by now.
    EXPECT_EQ(job->FailedBurn, 1);
    CloseAndWait(*dialog);
}

TEST_F(JobPanelTest, SwitchingToAUnitWhoseGoThreadRunsShowsStop) {
    // Switching takes a second unit, which is index 1 in the list and in the run states.
    fake->SetResult("dllGetFirstPrinter", 2);
    auto dialog = OpenReady();
    // A reference to the supervisor's own atomic value. Writing to it makes the unit look as if
    // its run were going, without starting one, and the value found there is kept to be put back.
    auto& runState = dialog->Supervisor().Flags().runState[1];
    const std::int32_t watching = runState.load();
    runState = kRunGo;
    auto* units = Child<QComboBox>(*dialog, kIdActiveUnit);
    Choose(units, 1);
    EXPECT_EQ(dialog->ActiveUnit(), 1);
    EXPECT_EQ(dialog->GoButtonText(), "Stop");
    Choose(units, 0);
    EXPECT_EQ(dialog->GoButtonText(), "GO");
    // Put back before closing. Otherwise the window would close while the unit still counts as
    // running, with no run behind it that could end.
    runState = watching;
    CloseAndWait(*dialog);
}

TEST_F(JobPanelTest, SelectFileAsksByTheJobMode) {
    auto dialog = OpenReady();
    // One row per job type: the button, the kind of question, the extension and filter it must
    // offer, and the job field the answer goes to. Filters are pairs of description and pattern,
    // each ended by a bar. The folder rows leave both texts empty because a folder question is
    // checked by its prompt alone.
    const struct {
        int button;
        ui::ScriptedPrompter::Kind kind;
        const char* extension;
        const char* filter;
        std::string JobRecord::*field;
    } cases[] = {
        {2, ui::ScriptedPrompter::Kind::OpenFile, ".vkd",
         "Data Job Types(*.vkd,*.iso)|*.vkd;*.iso|CD/DVD Data Job file (*.vkd)|*.vkd|CD/DVD ISO Image file "
         "(*.iso)|*.iso|",
         &JobRecord::BurnFile},
        {3, ui::ScriptedPrompter::Kind::OpenFile, ".vka", "Audio Job file (*.vka)|*.vka|",
         &JobRecord::AudioProject},
        {4, ui::ScriptedPrompter::Kind::OpenFile, ".vkm", "Mixed Job file (*.vkm)|*.vkm|",
         &JobRecord::MixedProject},
        {5, ui::ScriptedPrompter::Kind::PickFolder, "", "", &JobRecord::VideoTsFolder},
        {8, ui::ScriptedPrompter::Kind::PickFolder, "", "", &JobRecord::ImageFolder},
    };
    for (const auto& c : cases) {
        JobRecord* job = NewJob(*dialog, c.button);
        const std::string chosen = (root.path() / ("Chosen" + std::to_string(c.button))).string();
        prompter.QueuePath(chosen);
        Child<QPushButton>(*dialog, kIdFileButton)->click();
        const auto question = prompter.Log().back();
        EXPECT_EQ(question.kind, c.kind) << c.button;
        if (c.kind == ui::ScriptedPrompter::Kind::PickFolder) {
            EXPECT_EQ(question.text, "\nPlease Select Folder:");
        } else {
            EXPECT_EQ(question.file.defaultExtension, c.extension);
            EXPECT_EQ(question.file.filter, c.filter);
            EXPECT_EQ(question.file.startupView, 2);
        }
        // Checks just the start, as the stored path may have something added to the one chosen.
        EXPECT_TRUE(std::string(job->*c.field).starts_with(chosen)) << c.button << " " << job->*c.field;
        // A cancelled choice leaves the field.
        const std::string kept = job->*c.field;
        // An empty path is the prompter's Cancel. The field is compared with what it held after
        // the first choice, not with an empty text, so clearing it would fail too.
        prompter.QueuePath(std::nullopt);
        dialog->OnSelectJob();
        EXPECT_EQ(job->*c.field, kept);
    }

    JobRecord* insert = NewJob(*dialog, 9);
    const fs::path text = root.path() / "notes.txt";
    const fs::path program = root.path() / "eject-all";
    // A newly written file has no execute permission, so the two files differ in the mode bits set
    // below. The text file is refused with one message and the command stays empty; the executable
    // one is taken.
    std::ofstream(text) << "x";
    std::ofstream(program) << "#!/bin/sh\n";
    ::chmod(program.c_str(), 0755);
    prompter.QueuePath(text.string());
    dialog->OnSelectJob();
    EXPECT_EQ(insert->ExternalCommand, "");
    ASSERT_EQ(prompter.MessageTexts().size(), 1u);
    prompter.QueuePath(program.string());
    dialog->OnSelectJob();
    EXPECT_EQ(insert->ExternalCommand, program.string());
    CloseAndWait(*dialog);
}

TEST_F(JobPanelTest, SelectLabelAsksForALabelAndStoresIt) {
    auto dialog = OpenReady();
    JobRecord* job = NewJob(*dialog, 1);
    prompter.QueuePath("/labels/Disc.qlb");
    Child<QPushButton>(*dialog, kIdSelectLabel)->click();
    const auto question = prompter.Log().back();
    EXPECT_EQ(question.file.defaultExtension, ".qlb");
    EXPECT_EQ(question.file.filter, kLabelFileFilter);
    // The filter offers exactly the extensions the label check accepts.
    const std::string filter = question.file.filter;
    std::set<std::string> offered;
    // Collects what follows each "*" up to the next separator. In "*.qlb;" the star is at 0 and
    // the semicolon at 5, so four characters from position 1 give ".qlb". The set swallows
    // extensions that the filter names more than once, and a pattern ending the string without a
    // separator is cut at its end.
    for (std::size_t at = filter.find("*."); at != std::string::npos; at = filter.find("*.", at + 1))
        offered.insert(filter.substr(at + 1, filter.find_first_of(",;)|", at) - at - 1));
    EXPECT_EQ(offered, std::set<std::string>(kLabelExtensions.begin(), kLabelExtensions.end()));
    EXPECT_EQ(question.file.startupView, 3);
    EXPECT_EQ(question.file.width, 600);
    EXPECT_EQ(question.file.height, 400);
    EXPECT_EQ(job->LabelFile, "/labels/Disc.qlb");
    EXPECT_EQ(Child<QLineEdit>(*dialog, kIdLabelEdit)->text(), "/labels/Disc.qlb");
    CloseAndWait(*dialog);
}

TEST_F(JobPanelTest, ARowDraggedOntoAnotherMovesThere) {
    auto dialog = OpenReady();
    std::vector<JobRecord*> jobs;
    for (int i = 0; i < 3; ++i) {
        // Selects the last row before each new one, so the jobs end up in the order they were
        // made; the asserts below rely on it. On the first pass the list is empty and the argument
        // is -1.
        dialog->ActiveList()->SelectRow(dialog->ActiveList()->GetRowCount() - 1);
        jobs.push_back(NewJob(*dialog, 1));
        // The quantities 1, 2 and 3 serve as name tags, so the checks can tell where each job
        // went.
        jobs.back()->Quantity = i + 1;
    }
    auto* list = dialog->ActiveList();
    ASSERT_EQ(list->GetRowCount(), 3);
    ASSERT_EQ(list->GetJob(0)->Quantity, 1);
    QWidget* viewport = list->viewport();
    // The middle of a row's cell in viewport coordinates, which is what the events sent to the
    // viewport need.
    const auto at = [&](int row) { return QPointF(list->visualRect(list->model()->index(row, 1)).center()); };
    const auto send = [&](QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
        QMouseEvent event(type, point, viewport->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    // Press on row 0, pass over row 1, release on row 2. The quantities go from 1, 2, 3 to 2, 3,
    // 1: the dragged job takes the target's place and the others move up, so it is a move and not
    // a swap.
    send(QEvent::MouseButtonPress, at(0), Qt::LeftButton);
    send(QEvent::MouseMove, at(1), Qt::LeftButton);
    send(QEvent::MouseMove, at(2), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at(2), Qt::NoButton);
    EXPECT_EQ(list->GetJob(2)->Quantity, 1);
    EXPECT_EQ(list->GetJob(0)->Quantity, 2);
    EXPECT_EQ(list->GetJob(1)->Quantity, 3);

    // A click without a move moves nothing.
    send(QEvent::MouseButtonPress, at(0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at(0), Qt::NoButton);
    EXPECT_EQ(list->GetJob(0)->Quantity, 2);
    CloseAndWait(*dialog);
}

// The library's disc worker: starts at once, finishes after `delay` on a thread of its own.
void ScriptEjectWorker(FakeLibrary& fake, std::chrono::milliseconds delay,
                       std::vector<std::thread>& workers) {
    fake->SetResult("dllCreateExtDrive", 1);
    // Holds the caller's vector by reference, so that vector has to live as long as the library
    // may be asked to eject. The caller also joins the threads.
    fake->SetHandler("dllEjectExtBurner", [&workers, delay](const FakeCall& call) -> std::uint64_t {
        // Copied out of the call, because the thread below uses it after this handler has
        // returned.
        const DiscCallbackRecord disc = *FindArg<DiscCallbackRecord>(call);
        disc.Call(5, 0, rondelinectrl::DiscEventKind::WorkerStarting, 0, 0, 0);
        // A delay of zero reports the start and never the finish, which is how a test gets a
        // worker that hangs.
        if (delay.count() > 0) {
            workers.emplace_back([disc, delay] {
                std::this_thread::sleep_for(delay);
                disc.Call(5, 0, rondelinectrl::DiscEventKind::WorkerFinished, 1, 0, 0);
            });
        }
        return 0;
    });
}

std::vector<std::string> EjectCalls(FakeLibrary& fake) {
    std::vector<std::string> names;
    // Cuts the call log down to taking, ejecting and giving back the drive, in order. The second
    // argument tells the two drive calls apart: 1 takes the drive, as in "dllCreateExtDrive(0,1)",
    // and 0 gives it back.
    for (const FakeCall& call : fake->Calls()) {
        if (call.name == "dllCreateExtDrive")
            names.push_back(call.name + "(" + std::to_string(std::get<std::int64_t>(call.args[0])) + "," +
                            std::to_string(std::get<std::uint64_t>(call.args[1])) + ")");
        if (call.name == "dllEjectExtBurner") names.push_back(call.name);
    }
    return names;
}

TEST_F(JobPanelTest, SourceDriveTestWaitsForTheDiscWorkerWithoutBlocking) {
    std::vector<std::thread> workers;
    ScriptEjectWorker(fake, 300ms, workers);
    // The library holds the caller while it takes the drive: the window keeps serving events
    // meanwhile, disabled.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // Replaces the plain result set by ScriptEjectWorker. Only the call that takes the drive is
    // held; the one that gives it back returns at once. The flag is shared, so it stays valid for
    // as long as the handler is installed.
    fake->SetHandler("dllCreateExtDrive", [release](const FakeCall& call) -> std::uint64_t {
        if (std::get<std::uint64_t>(call.args[1]) == 1) {
            while (!release->load()) std::this_thread::sleep_for(2ms);
        }
        return 1;
    });
    auto dialog = OpenReady();
    NewJob(*dialog, 7);
    dialog->OnSourcedrivetest();
    EXPECT_TRUE(dialog->SourceDriveTestRunning());  // back in the event loop at once
    bool served = false;
    // A zero timer fires only when the event loop turns, so it proves the window is still served
    // while the library holds its caller.
    QTimer::singleShot(0, [&] { served = true; });
    ASSERT_TRUE(PumpUntil([&] { return served; }));
    EXPECT_FALSE(dialog->findChild<QMenuBar*>()->isEnabled());
    release->store(true);
    // The worker needs 300 ms more to finish, so at this point there must be two calls. A third
    // would mean the drive was given back while the worker was still using it.
    ASSERT_TRUE(PumpUntil([&] { return EjectCalls(fake).size() == 2; }));
    EXPECT_EQ(EjectCalls(fake), (std::vector<std::string>{"dllCreateExtDrive(0,1)", "dllEjectExtBurner"}));
    ASSERT_TRUE(PumpUntil([&] { return !dialog->SourceDriveTestRunning(); }));
    EXPECT_TRUE(dialog->findChild<QMenuBar*>()->isEnabled());
    EXPECT_EQ(EjectCalls(fake), (std::vector<std::string>{"dllCreateExtDrive(0,1)", "dllEjectExtBurner",
                                                          "dllCreateExtDrive(0,0)"}));
    EXPECT_TRUE(prompter.MessageTexts().empty());
    // Destroying a std::thread that was not joined ends the whole program, so this has to happen
    // before the vector goes away.
    for (auto& worker : workers) worker.join();
    CloseAndWait(*dialog);
}

TEST_F(JobPanelTest, SourceDriveTestGivesUpOnAWorkerThatDoesNotEnd) {
    std::vector<std::thread> workers;
    ScriptEjectWorker(fake, 0ms, workers);  // never finishes
    // Shortens the wait before the dialog is opened, so the test sees the time-out after 300 ms.
    ejectWait = 300ms;
    auto dialog = OpenReady();
    NewJob(*dialog, 7);
    dialog->OnSourcedrivetest();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->SourceDriveTestRunning(); }));
    EXPECT_EQ(prompter.MessageTexts(),
              std::vector<std::string>{"The source drive did not finish ejecting in time."});
    // The drive stays with the library's worker.
    EXPECT_EQ(EjectCalls(fake), (std::vector<std::string>{"dllCreateExtDrive(0,1)", "dllEjectExtBurner"}));

    fake->SetResult("dllCreateExtDrive", 0);  // no drive: nothing more
    dialog->OnSourcedrivetest();
    ASSERT_TRUE(PumpUntil([&] { return !dialog->SourceDriveTestRunning(); }));
    // Two calls from the first run and one from this one: when the drive cannot be taken, neither
    // an eject nor a give-back follows.
    EXPECT_EQ(EjectCalls(fake).size(), 3u);
    CloseAndWait(*dialog);
}

}  // namespace
}  // namespace brisquel::jobmanager::test

namespace brisquel::jobmanager::test {
namespace {

// A window taller than its content needs: no group takes the spare room as empty space.
TEST_F(JobPanelTest, PrintOnlyKeepsItsLabelFieldAtTheTopAndNoFrameIsLeftEmpty) {
    for (const bool queue : {false, true}) {
        SCOPED_TRACE(queue ? "queue mode" : "wizard mode");
        app.Profile().WriteInt("Queue", queue ? 1 : 0);
        auto dialog = OpenReady();
        dialog->show();
        // Adds 300 pixels beyond what the content asks for. Without spare room the height checks
        // below would pass whatever the layout did with it.
        dialog->resize(dialog->width(), dialog->sizeHint().height() + 300);
        Child<QRadioButton>(*dialog, kIdFirstJobTypeRadio)->click();  // "Print Only"
        QApplication::processEvents();

        auto* group = Child<QGroupBox>(*dialog, kIdLabelGroup);
        auto* field = Child<QLineEdit>(*dialog, kIdLabelEdit);
        ASSERT_TRUE(field->isVisible());
        EXPECT_LE(group->height(), group->sizeHint().height());
        // The field's position is relative to its group, so this says it begins in the upper half
        // and is not centred or pushed down.
        EXPECT_LT(field->y(), group->height() / 2);

        EXPECT_EQ(Child<QGroupBox>(*dialog, kIdQueueFrame)->isVisible(), queue);
        for (const QGroupBox* frame : dialog->findChildren<QGroupBox*>()) {
            if (!frame->isVisible()) continue;
            // Direct children only, so each frame answers for its own content. A frame with no
            // children fails too, because any_of over nothing is false.
            const auto children = frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            EXPECT_TRUE(std::any_of(children.begin(), children.end(),
                                    [](const QWidget* w) { return w->isVisible(); }))
                << frame->title().toStdString() << " is shown empty";
        }
        CloseAndWait(*dialog);
    }
}

}  // namespace
}  // namespace brisquel::jobmanager::test
