// The main window against the fake device library, offscreen.
#include <fcntl.h>
#include <sys/file.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <future>

#include "devicectl/exports/CallbackProtocol.h"
#include "jobmanager/app/StartupResult.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/jobs/JobFileFormat.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/lists/TProgress.h"
#include "jobmanager/run/UnitSupervisor.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "platform/settings/LockedFolder.h"
#include "platform/settings/UniqueFd.h"
#include "tests/jobmanager/app/AppFixture.h"

#include <fstream>
#include <set>

namespace brisquel::jobmanager::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakedevicelib::FakeCall;
using fakedevicelib::FindArg;

// Runs the main window against a fake device library and checks three things: what the window
// shows, which questions reached the prompter and which library calls were recorded. A test
// scripts the fake and queues the prompter's answers first, because opening the window starts the
// unit search on a worker thread. It then pumps Qt events until the window is ready or closed, as
// the worker's results arrive through the GUI thread. The derived GoStopTest adds a print job that
// keeps running, so that stopping and closing can be tried in the middle of it.
class MainDialogTest : public MainDialogFixture {
protected:
    // Units found by the search: each reports "Unit <n>" and the drive type.
    void ScriptUnits(int count, std::int32_t driveType = 1) {
        // The result of this call is the number of units found; the window then fetches them one
        // at a time through dllGetNextPrinter, which the handler below answers.
        fake->SetResult("dllGetFirstPrinter", static_cast<std::uint64_t>(count));
        // The handler shares ownership of the counter because it runs long after this function has
        // returned. Each call of ScriptUnits starts a new counter, so the first unit is "Unit 0".
        auto next = std::make_shared<int>(0);
        fake->SetHandler("dllGetNextPrinter", [next, driveType](const FakeCall& call) -> std::uint64_t {
            // Both arguments are output buffers of the caller, and they are dereferenced without a
            // check, so a call has to carry both.
            auto* name = static_cast<char*>(*FindArg<void*>(call, 0));
            auto* type = static_cast<std::int32_t*>(*FindArg<void*>(call, 1));
            const std::string text = "Unit " + std::to_string((*next)++);
            // The copy leaves out the terminator, so it is added by hand: "Unit 0" fills bytes 0
            // to 5 and the zero goes into byte 6.
            std::copy(text.begin(), text.end(), name);
            name[text.size()] = '\0';
            *type = driveType;
            return 1;
        });
    }
    // Saves one default job per label, in the order given. The label files themselves are not
    // created, so these queues are for loading, not for printing. The blank in the file name
    // matters to the test that passes it on a command line.
    fs::path QueueFile(const std::vector<std::string>& labels) {
        std::vector<JobRecord> jobs;
        for (const auto& label : labels) {
            JobRecord job = NewJobRecord();
            job.LabelFile = label;
            jobs.push_back(job);
        }
        const fs::path path = root.path() / "Jobs" / "Week 12.VKQ";
        fs::create_directories(path.parent_path());
        // An EXPECT, because a fatal ASSERT can only be used in a function that returns void.
        EXPECT_TRUE(SaveQueue(path, jobs));
        return path;
    }
    // Reads the rows from top to bottom, so comparing the result checks the order of the queue as
    // well as its content.
    static std::vector<std::string> Labels(lists::CQueueListCtrl& list) {
        std::vector<std::string> labels;
        for (int row = 0; row < list.GetRowCount(); ++row) labels.push_back(list.GetJob(row)->LabelFile);
        return labels;
    }
    std::set<std::int64_t> IdledUnits() const {
        std::set<std::int64_t> units;
        // Units are polled again and again; the set reduces the repeated calls to one entry per
        // unit index.
        for (const auto& call : fake->CallsOf("dllIdle")) units.insert(std::get<std::int64_t>(call.args[0]));
        return units;
    }
};

TEST_F(MainDialogTest, AStartUpErrorIsRetriedOnOkAndClosesOnCancel) {
    // Each value has its top bit set, so the cast to std::int32_t below makes it negative:
    // 0xFFFF0000 becomes -65536. It can therefore not be mistaken for a number of units.
    for (const std::uint32_t result : {0xFFFF0000u, 0xFFF80200u, 0xFFF90001u, 0xFFF40000u, 0xFFF30000u}) {
        // Clears the calls of the previous pass, so that the count of two below belongs to this
        // result alone.
        fake->Reset();
        fake->SetResult("dllGetFirstPrinter", result);
        // A fresh prompter for each pass keeps the messages apart. Ok after the first message
        // starts a second search, which fails in the same way; Cancel after the second message
        // closes the window. Being declared before the dialog, it also outlives it.
        ui::ScriptedPrompter answers;
        answers.QueueAnswer(ui::PromptAnswer::Ok);
        answers.QueueAnswer(ui::PromptAnswer::Cancel);
        auto dialog = Open({}, FAKE_DEVICE_LIB, &answers);
        ASSERT_TRUE(PumpUntil([&] { return dialog->Closed(); })) << std::hex << result;
        const std::string text = StartupErrorMessage(static_cast<std::int32_t>(result), "Corbelwind 388K");
        EXPECT_EQ(answers.MessageTexts(), (std::vector<std::string>{text, text})) << std::hex << result;
        EXPECT_EQ(fake->CallsOf("dllGetFirstPrinter").size(), 2u);
        EXPECT_TRUE(fake->CallsOf("dllGetNextPrinter").empty());
        EXPECT_EQ(dialog->Binding(), nullptr);
    }
}

TEST_F(MainDialogTest, ADeclinedFirmwareUpdateClosesWithoutAMessage) {
    fake->SetResult("dllGetFirstPrinter", kFirmwareUpdateDeclined);
    auto dialog = Open();
    ASSERT_TRUE(PumpUntil([&] { return dialog->Closed(); }));
    EXPECT_TRUE(prompter.MessageTexts().empty());
    // The single recorded call shows that this result leads neither to another search nor to
    // fetching units.
    EXPECT_EQ(Names(), std::vector<std::string>{"dllGetFirstPrinter"});
}

TEST_F(MainDialogTest, NoUnitOffersOfflineRetryAndClose) {
    prompter.QueueAnswer(ui::PromptAnswer::No);   // search again
    prompter.QueueAnswer(ui::PromptAnswer::Yes);  // then work OFFLINE
    auto dialog = Open();
    ASSERT_TRUE(PumpUntil([&] { return dialog->Ready(); }));
    EXPECT_EQ(
        prompter.MessageTexts(),
        std::vector<std::string>(2,
                                 "Unable to detect a Corbelwind 388K unit.\r\n\r\nWould you like to work "
                                 "OFFLINE?"));
    // The child widgets are looked up by object name, which here is the control's number written
    // as text.
    auto* units = dialog->findChild<QComboBox*>("1025");
    ASSERT_EQ(units->count(), 1);
    EXPECT_EQ(units->itemText(0), "OFFLINE");
    EXPECT_EQ(dialog->Supervisor().UnitType(0), kOfflineUnit);
    // A check made at once could pass merely because a worker had not got round to its first call,
    // so the window is given time in which an idle call would show up.
    PumpFor(700ms);
    EXPECT_TRUE(fake->CallsOf("dllIdle").empty());
    EXPECT_EQ(fake->CallsOf("dllGetFirstPrinter").size(), 2u);
    CloseAndWait(*dialog);
}

TEST_F(MainDialogTest, SevenUnitsGiveFiveListedAndWatched) {
    ScriptUnits(7);
    auto dialog = OpenReady();
    auto* units = dialog->findChild<QComboBox*>("1025");
    ASSERT_EQ(units->count(), 5);
    EXPECT_EQ(units->itemText(4), "Unit 4");
    // Of the 7 units reported, the window does not even ask for the last two, so the list ends at
    // "Unit 4".
    EXPECT_EQ(fake->CallsOf("dllGetNextPrinter").size(), 5u);
    // The order in which the units are first polled is not fixed, so the test waits for the set.
    // Equality also rules out a sixth unit being polled.
    ASSERT_TRUE(PumpUntil([&] { return IdledUnits() == std::set<std::int64_t>{0, 1, 2, 3, 4}; }));

    CloseAndWait(*dialog);
    EXPECT_EQ(dialog->Binding(), nullptr);
    // Taken after the close has finished, so calls made while shutting down are already in it and
    // only a later one would raise it.
    const std::size_t calls = fake->Calls().size();
    PumpFor(700ms);
    EXPECT_EQ(fake->Calls().size(), calls);  // no worker is left after the binding went
}

TEST_F(MainDialogTest, TheDriveCountPicksTheBars) {
    // Maps the drive count to the numbers of the progress bars that must be visible. Three drives
    // have no layout of their own and show no bar.
    const std::map<int, std::set<int>> shown{
        {1, {1034}}, {2, {1039, 1040}}, {3, {}}, {4, {1035, 1036, 1037, 1038}}};
    for (const auto& [count, bars] : shown) {
        fake->Reset();
        ScriptUnits(1);
        fake->SetResult("dllGetDriveCount", static_cast<std::uint64_t>(count));
        auto dialog = OpenReady();
        std::set<int> visible;
        for (int id : {1034, 1035, 1036, 1037, 1038, 1039, 1040}) {
            // In Qt a child counts as visible only while its window is shown too, so this has to
            // be read before the close.
            if (dialog->findChild<lists::TProgress*>(QString::number(id))->isVisible()) visible.insert(id);
        }
        EXPECT_EQ(visible, bars) << count;
        EXPECT_EQ(dialog->findChild<QLabel*>("1177")->isVisible(), count == 1);
        EXPECT_EQ(dialog->findChild<QLabel*>("1178")->isVisible(), count == 2 || count == 4);
        // With two drives, drive 1 moves bar 1040, the second of the pair, so drives are counted
        // from 0. For the other counts the call only has to go through.
        dialog->SetDriveProgressPos(1, 40);
        if (count == 2) {
            EXPECT_EQ(dialog->findChild<lists::TProgress*>("1040")->value(), 40);
        }
        CloseAndWait(*dialog);
    }
}

TEST_F(MainDialogTest, AQueueFileOnTheCommandLineFillsUnitZero) {
    // The second unit is there to show that the file goes to unit 0 alone.
    ScriptUnits(2);
    const fs::path queue = QueueFile({"/l/a.qlb", "/l/b.qlb", "/l/c.qlb"});
    // The path contains a blank, so the quotes are what keeps it in one piece; neither they nor
    // the trailing blanks may end up in the name that is opened.
    std::string line = "\"";
    line += queue.string();
    line += "\"  ";  // quoted, with trailing blanks
    auto dialog = OpenReady(line);
    EXPECT_EQ(Labels(*dialog->QueueList(0)), (std::vector<std::string>{"/l/a.qlb", "/l/b.qlb", "/l/c.qlb"}));
    // Loading leaves the last row selected: three jobs give row 2, and the panel shows that job's
    // label.
    EXPECT_EQ(dialog->QueueList(0)->GetSelectedRow(), 2);
    EXPECT_EQ(dialog->QueueList(1)->GetRowCount(), 0);
    EXPECT_EQ(dialog->ReadPanel().labelFile, "/l/c.qlb");
    CloseAndWait(*dialog);
}

TEST_F(MainDialogTest, AHandOverDuringTheSearchWaitsForTheQueues) {
    auto release = std::make_shared<std::promise<void>>();
    // A shared_future can be copied into the handler, where it holds the search on its worker
    // until the test sets the promise.
    std::shared_future<void> released = release->get_future().share();
    fake->SetHandler("dllGetFirstPrinter", [released](const FakeCall&) -> std::uint64_t {
        released.wait();
        return 1;
    });
    fake->SetResult("dllGetNextPrinter", 1);
    const fs::path queue = QueueFile({"/l/x.qlb", "/l/y.qlb"});
    auto dialog = Open();
    // The window keeps serving events while the search runs.
    ASSERT_TRUE(PumpUntil([&] { return fake->CallsOf("dllGetFirstPrinter").size() == 1; }));
    // The file arrives while the search is still blocked, so the window has to keep it until the
    // queues can take it.
    dialog->OnCopyData(queue.string());
    // Gives the window time to act on the hand-over, which must not make it ready before the
    // search has ended.
    PumpFor(100ms);
    EXPECT_FALSE(dialog->Ready());
    release->set_value();
    ASSERT_TRUE(PumpUntil([&] { return dialog->Ready(); }));
    EXPECT_EQ(Labels(*dialog->QueueList(0)), (std::vector<std::string>{"/l/x.qlb", "/l/y.qlb"}));
    CloseAndWait(*dialog);
}

// The search's start-up events reach the start-up window and the user through the GUI
// thread while the search runs on its worker.
TEST_F(MainDialogTest, StartUpQuestionsAreAnsweredOnTheGuiThread) {
    // The handler fills this on the search's worker without a lock; the test reads it only after
    // OpenReady, when the search is over.
    auto answers = std::make_shared<std::vector<std::uint32_t>>();
    fake->SetHandler("dllGetFirstPrinter", [answers](const FakeCall& call) -> std::uint64_t {
        // The callback record is taken from the call's own arguments and used as the library would
        // use it. Call returns the user's answer, so the worker waits while the GUI thread asks.
        const RobotCallbackRecord startup = *FindArg<RobotCallbackRecord>(call);
        answers->push_back(startup.Call(0, 27, rondelinectrl::StartupCode::STARTUP_START, 0, 0));
        answers->push_back(startup.Call(0, 27, rondelinectrl::StartupCode::STARTUP_UPDATEAVAILABLE, 0, 0));
        answers->push_back(startup.Call(0, 27, rondelinectrl::StartupCode::STARTUP_UPDATEAVAILABLE, 0, 0));
        answers->push_back(startup.Call(0, 27, rondelinectrl::StartupCode::STARTUP_CLOSE, 0, 0));
        return 1;
    });
    fake->SetResult("dllGetNextPrinter", 1);
    prompter.QueueAnswer(ui::PromptAnswer::Ok);
    prompter.QueueAnswer(ui::PromptAnswer::Cancel);
    auto dialog = OpenReady();
    // The start and close events are answered with 1 and no question. Between them, Ok gives
    // AcceptFirmwareUpdate and Cancel gives 0, which accounts for exactly two messages.
    EXPECT_EQ(*answers,
              (std::vector<std::uint32_t>{1, rondelinectrl::CallbackAnswer::AcceptFirmwareUpdate, 0, 1}));
    EXPECT_EQ(
        prompter.MessageTexts(),
        std::vector<std::string>(2,
                                 "The firmware on the Corbelwind 388K needs to be updated.\r\nPress OK to "
                                 "continue."));
    EXPECT_EQ(dialog->StartupWindow(), nullptr);  // gone with the search
    CloseAndWait(*dialog);
}

TEST_F(MainDialogTest, AMissingLibraryIsReportedWithItsReasonAndNothingIsCalled) {
    // A second handle, on the library the window is told to load, so that the calls of both
    // libraries can be checked at the end.
    FakeLibrary incomplete(FAKE_DEVICE_LIB_INCOMPLETE);
    auto dialog = Open({}, FAKE_DEVICE_LIB_INCOMPLETE);
    ASSERT_TRUE(PumpUntil([&] { return dialog->Closed(); }));
    const auto texts = prompter.MessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with("Unable to load Rondelinectrl.dll!\r\n\r\n")) << texts[0];
    // The reason has to name the missing function; the rest of its wording is left open.
    EXPECT_NE(texts[0].find("dllGetDriveCount"), std::string::npos) << texts[0];
    EXPECT_TRUE(incomplete->Calls().empty());
    EXPECT_TRUE(fake->Calls().empty());
}

// Puts a unit in the middle of a print, so that GO, Stop and closing meet a job that is really
// running on its worker.
class GoStopTest : public MainDialogTest {
protected:
    // One unit with one print-only job that runs until the unit's callbacks answer "cancel".
    std::unique_ptr<CSpindlecastDlg> OpenWithEndlessJob(int units = 1) {
        // Units and job behaviour are scripted before the window opens, because the search reads
        // them at once.
        ScriptUnits(units);
        ScriptEndlessPrintOnly();
        const fs::path label = root.path() / "label.prn";
        std::ofstream(label) << "x";
        JobRecord job = NewJobRecord();
        job.JobMode = 0;
        job.LabelFile = label.string();
        job.Quantity = 1;
        const fs::path file = root.path() / "print.vkj";
        EXPECT_TRUE(SaveJob(file, job));
        // The path is passed without quotes here, and a job file gives unit 0 a queue of one row.
        return OpenReady(file.string());
    }
    // One button serves for starting and stopping: its text follows the state of the unit shown,
    // and so does the effect of a click.
    static QPushButton* Go(CSpindlecastDlg& dialog) { return dialog.findChild<QPushButton*>("1"); }

    // GO on a job that does not listen to "cancel" (it runs until `release` is set), then the
    // window's close, answered Yes to stopping the running jobs: the window stays closing.
    void QuitDuringAJobDeafToCancel(CSpindlecastDlg& dialog) {
        // Replaces the cancellable job scripted by OpenWithEndlessJob, so it has to come after
        // that. The handler copies the shared pointer, which keeps the flag alive as long as the
        // handler.
        fake->SetHandler("dllPrintOnly", [release = release](const FakeCall&) -> std::uint64_t {
            while (!release->load()) std::this_thread::sleep_for(5ms);
            return 0;
        });
        Go(dialog)->click();
        // The job has to be inside the library before the close, or there would be no running job
        // to ask about.
        ASSERT_TRUE(PumpUntil([&] { return fake->CallsOf("dllPrintOnly").size() == 1; }));
        prompter.QueueAnswer(ui::PromptAnswer::Yes);  // stop the running jobs and quit
        dialog.close();
    }
    // Atomic, because the test sets it while the job's thread polls it.
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(GoStopTest, GoThenStopEndToEnd) {
    auto dialog = OpenWithEndlessJob();
    ASSERT_EQ(dialog->QueueList(0)->GetRowCount(), 1);
    Go(*dialog)->click();
    ASSERT_TRUE(PumpUntil([&] { return fake->CallsOf("dllPrintOnly").size() == 1; }));
    EXPECT_EQ(dialog->GoButtonText(), "Stop");

    prompter.QueueAnswer(ui::PromptAnswer::Yes);  // "Are you sure you want to STOP ..."
    Go(*dialog)->click();
    EXPECT_EQ(dialog->GoButtonText(), "Stopping");
    // This prompt is a child widget of the window and does not go through the prompter, so the
    // test has to find it and reject it by itself.
    appshared::CMessageDlg* prompt = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        prompt = dialog->findChild<appshared::CMessageDlg*>();
        return prompt != nullptr;
    }));
    prompt->reject();  // Cancel: the discs in progress are cancelled
    ASSERT_TRUE(PumpUntil([&] { return dialog->GoButtonText() == "GO"; }));
    EXPECT_EQ(dialog->QueueList(0)->GetJob(0)->FailedDiscs, -1);
    EXPECT_EQ(fake->CallsOf("dllResetMachine").size(), 2u);
    CloseAndWait(*dialog);
}

// While one unit stops, the button is the other unit's to press: each unit shows its own state.
TEST_F(GoStopTest, WhileOneUnitStopsTheOtherUnitsButtonCanBePressed) {
    auto dialog = OpenWithEndlessJob(2);
    auto* units = dialog->findChild<QComboBox*>(QString::number(kIdActiveUnit));
    ASSERT_NE(units, nullptr);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand to switch the window to the unit.
    const auto show = [&](int unit) {
        units->setCurrentIndex(unit);
        emit units->activated(unit);
        QApplication::processEvents();
    };
    Go(*dialog)->click();
    ASSERT_TRUE(PumpUntil([&] { return fake->CallsOf("dllPrintOnly").size() == 1; }));
    prompter.QueueAnswer(ui::PromptAnswer::Yes);  // "Are you sure you want to STOP ..."
    Go(*dialog)->click();
    ASSERT_EQ(dialog->GoButtonText(), "Stopping");
    EXPECT_FALSE(Go(*dialog)->isEnabled());

    show(1);
    EXPECT_EQ(dialog->GoButtonText(), "GO");
    EXPECT_TRUE(Go(*dialog)->isEnabled());
    show(0);
    EXPECT_EQ(dialog->GoButtonText(), "Stopping");
    EXPECT_FALSE(Go(*dialog)->isEnabled());

    appshared::CMessageDlg* prompt = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        prompt = dialog->findChild<appshared::CMessageDlg*>();
        return prompt != nullptr;
    }));
    show(1);
    prompt->reject();  // the stop of unit 0 ends while unit 1 is shown
    // While unit 1 is shown the button says nothing about unit 0, so the second reset call serves
    // as the sign that its stop has gone through.
    ASSERT_TRUE(PumpUntil([&] { return fake->CallsOf("dllResetMachine").size() == 2; }));
    // The stop ended out of sight, so unit 0 has to come back with GO and not with the text it had
    // when it was left.
    show(0);
    ASSERT_TRUE(PumpUntil([&] { return dialog->GoButtonText() == "GO"; }));
    EXPECT_TRUE(Go(*dialog)->isEnabled());
    CloseAndWait(*dialog);
}

TEST_F(GoStopTest, ClosingDuringAJobLeavesNoWorkerAfterTheBinding) {
    auto dialog = OpenWithEndlessJob();
    Go(*dialog)->click();
    ASSERT_TRUE(PumpUntil([&] { return fake->CallsOf("dllPrintOnly").size() == 1; }));
    prompter.QueueAnswer(ui::PromptAnswer::Yes);  // "A job is running. Stop it and quit?"
    CloseAndWait(*dialog);
    EXPECT_EQ(dialog->Binding(), nullptr);
    // Neither the idle polling nor the print job may make another call; either would raise this
    // count during the next 700 ms.
    const std::size_t calls = fake->Calls().size();
    PumpFor(700ms);
    EXPECT_EQ(fake->Calls().size(), calls);
}

TEST_F(GoStopTest, AUnitThatDoesNotStopIsNamedAndClosingGoesOnOnceItEnds) {
    // How long the closing window waits for its units before it asks whether to quit anyway; kept
    // short here so that the question comes soon.
    closeWait = 300ms;
    auto dialog = OpenWithEndlessJob();
    QuitDuringAJobDeafToCancel(*dialog);
    // Only the first question has a queued answer; the second gets the prompter's default, which
    // counts as No.
    ASSERT_TRUE(PumpUntil([&] { return prompter.MessageTexts().size() == 2; }));
    EXPECT_EQ(prompter.MessageTexts()[1], "The unit Unit 0 does not stop.\r\nQuit anyway?");
    EXPECT_FALSE(dialog->Closed());  // answered No: it waits on
    // Once the job returns, the window closes by itself without asking again.
    release->store(true);
    EXPECT_TRUE(PumpUntil([&] { return dialog->Closed(); }));
    EXPECT_EQ(dialog->Binding(), nullptr);
}

TEST_F(GoStopTest, TheGoButtonDoesNothingOnceTheWindowIsClosing) {
    // Long enough to keep the question about a unit that does not stop out of this test, so the
    // message count can stay at one.
    closeWait = 20s;
    auto dialog = OpenWithEndlessJob();
    QuitDuringAJobDeafToCancel(*dialog);
    ASSERT_TRUE(PumpUntil([&] { return prompter.MessageTexts().size() == 1; }));
    const std::size_t calls = fake->Calls().size();
    Go(*dialog)->click();  // "Stop" for the running unit: no question, no call
    PumpFor(200ms);
    EXPECT_EQ(prompter.MessageTexts().size(), 1u);
    EXPECT_EQ(fake->Calls().size(), calls);
    release->store(true);
    EXPECT_TRUE(PumpUntil([&] { return dialog->Closed(); }));
}

}  // namespace
}  // namespace brisquel::jobmanager::test

namespace brisquel::jobmanager::test {
namespace {

// Another writer holds the profile's lock past the wait: the setting the user changed and the
// recent file list are not saved, and the window tells him why.
TEST_F(MainDialogTest, ASettingThatCannotBeSavedIsToldToTheUser) {
    // Saved while the locks are still free, so that an old value exists to compare with at the
    // end.
    app.Profile().WriteInt("Queue", 0);
    app.Recent().Add("/a/One.vkq");
    std::vector<std::unique_ptr<settings::UniqueFd>> holders;
    for (const char* section : {"Settings", "Recent File List"}) {
        const fs::path lockFile = ProfileSection(section).folder() / settings::LockedFolder::kLockFileName;
        // Opened without O_CREAT, so the lock file has to exist already; the writes above come
        // first for that reason. A flock belongs to the open file and not to the process, so this
        // descriptor shuts out a writer in the same process too.
        holders.push_back(
            std::make_unique<settings::UniqueFd>(::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC)));
        ASSERT_EQ(::flock(holders.back()->get(), LOCK_EX), 0) << lockFile;
    }
    auto dialog = Open();
    app.Profile().WriteInt("Queue", 1);
    app.Recent().Add("/a/Two.vkq");
    std::vector<std::string> told;
    // No events are pumped after the writes, so both messages must have been given by the time the
    // writes return. The filter passes over what the unit search may ask meanwhile.
    for (const std::string& text : prompter.MessageTexts())
        if (text.starts_with("The setting could not be saved")) told.push_back(text);
    ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(prompter.MessageTexts());
    EXPECT_NE(told[0].find("Trundlebay\\Settings\" is locked by another writer"), std::string::npos)
        << told[0];
    EXPECT_NE(told[1].find("Trundlebay\\Recent File List\" is locked by another writer"), std::string::npos)
        << told[1];
    // The default of -1 tells a lost value from the old one: 0 means the earlier setting is
    // untouched.
    EXPECT_EQ(app.Profile().ReadInt("Queue", -1), 0);
    // Destroying the holders closes the descriptors, which drops both locks before the window
    // shuts down.
    holders.clear();
    CloseAndWait(*dialog);
}

}  // namespace
}  // namespace brisquel::jobmanager::test
