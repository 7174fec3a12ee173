// The main window's menus and file commands, offscreen against the fake library.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSpinBox>
#include <fstream>

#include "jobmanager/jobs/JobFileFormat.h"
#include "jobmanager/jobs/JobLoader.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/run/PanelControl.h"
#include "jobmanager/run/UnitSupervisor.h"
#include "jobmanager/shared/CDownload.h"
#include "jobmanager/shared/CIconButton.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "platform/settings/Key.h"
#include "tests/jobmanager/app/AppFixture.h"
#include "tests/jobmanager/shared/LoopbackHttpServer.h"

namespace brisquel::jobmanager::test {
namespace {

namespace fs = std::filesystem;

// Used to read saved files back in a test: it answers no to each question and drops the messages,
// so the loader needs no window.
class NoQuestions final : public LoadPrompter {
public:
    bool AskYesNo(std::string_view) override { return false; }
    void ShowMessage(std::string_view) override {}
};

// Fixture for the menu and file commands. It leaves the queue setting alone, so unless a test
// writes it the window opens in wizard mode.
class MainDialogCommandsTest : public MainDialogFixture {
protected:
    void SetUp() override {
        // The installed data folder lies in the test's root (the Help items' files).
        fs::create_directories(root.path() / "share" / "brisquel");
        MainDialogFixture::SetUp();
        fake->SetResult("dllGetFirstPrinter", 1);
        fake->SetResult("dllGetNextPrinter", 1);
    }
    // Null if the dialog made no such item, which is how the Help test recognises the items left
    // out.
    static QAction* Command(CSpindlecastDlg& dialog, int id) {
        return dialog.findChild<QAction*>(QString::number(id));
    }
    // Finds a menu by one of its items, because UpdateMenu takes a whole menu. The result is null
    // if no menu holds the item.
    static QMenu* MenuOf(CSpindlecastDlg& dialog, int id) {
        for (QMenu* menu : dialog.findChildren<QMenu*>()) {
            if (menu->actions().contains(Command(dialog, id))) return menu;
        }
        return nullptr;
    }
    static JobRecord* Selected(CSpindlecastDlg& dialog) {
        auto* list = dialog.ActiveList();
        return list->GetJob(list->GetSelectedRow());
    }
    // The label becomes both the job's LabelFile and the name of the file, so a loaded row shows
    // which file it came from. It must therefore be usable as a file name.
    fs::path JobFile(const std::string& label) {
        JobRecord job = NewJobRecord();
        job.LabelFile = label;
        const fs::path path = root.path() / (label + ".vkj");
        // EXPECT and not ASSERT, since a GoogleTest ASSERT returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_TRUE(SaveJob(path, job));
        return path;
    }
};

TEST_F(MainDialogCommandsTest, MenuRulesFollowTheQueueSettingTheSelectionAndBusy) {
    auto dialog = OpenReady();
    ASSERT_NE(MenuOf(*dialog, kIdSaveJob), nullptr);
    struct Expect {
        int id;
        bool enabled;
        bool checked;
    };
    // Updates three menus, each found through one of its items, and then compares enabled and
    // checked for each item listed. The text says which state was being checked when an
    // expectation fails.
    const auto check = [&](std::initializer_list<Expect> expected, const char* when) {
        for (int id : {kIdSaveJob, kIdEnableQueue, kIdAbout}) dialog->UpdateMenu(MenuOf(*dialog, id));
        for (const Expect& e : expected) {
            EXPECT_EQ(Command(*dialog, e.id)->isEnabled(), e.enabled) << when << " " << e.id;
            EXPECT_EQ(Command(*dialog, e.id)->isChecked(), e.checked) << when << " " << e.id;
        }
    };
    check({{kIdSaveJob, false, false},
           {kIdNew, false, false},
           {kIdSaveQueue, false, false},
           {kIdEnableWizard, true, true},
           {kIdEnableQueue, true, false},
           {kIdExit, true, false}},
          "wizard mode, empty queue");

    Command(*dialog, kIdEnableQueue)->trigger();
    EXPECT_EQ(app.Profile().ReadInt("Queue", 0), 1);
    EXPECT_TRUE(dialog->ActiveList()->isVisible());
    // The check above left New disabled, and triggering a disabled action does nothing. The menu
    // has to be updated for the new mode first or no row would be added.
    dialog->UpdateMenu(MenuOf(*dialog, kIdNew));  // as when the File menu opens
    Command(*dialog, kIdNew)->trigger();
    EXPECT_EQ(dialog->ActiveList()->GetRowCount(), 1);
    // Set directly, so the busy state is there without a run. Of the items listed, Properties is
    // the one that is greyed while busy; saving and adding jobs stay available.
    dialog->Supervisor().Flags().busy[0] = 1;
    check({{kIdSaveJob, true, false},
           {kIdNew, true, false},
           {kIdSaveQueue, true, false},
           {kIdEnableWizard, true, false},
           {kIdEnableQueue, true, true},
           {kIdExit, true, false},
           {kIdAbout, true, false},
           {kIdProperties, false, false}},
          "queue mode, one row, busy");
    // Cleared before closing, so the window does not take the unit for busy when it shuts down.
    dialog->Supervisor().Flags().busy[0] = 0;
    CloseAndWait(*dialog);
}

TEST_F(MainDialogCommandsTest, HelpItemsWhoseTargetIsNotThereAreLeftOut) {
    // Only the manual is installed; no FAQ or support address is set by default.
    const fs::path manual = app.InstalledDataFolder() / app.GetBranding().ManualFile;
    // Makes sure the path lies in the test's own folder before anything is written or removed
    // there.
    ASSERT_TRUE(manual.string().starts_with(root.path().string()));
    fs::create_directories(manual.parent_path());
    std::ofstream(manual) << "%PDF";
    // Whether a Help item exists is decided when the window is made, so the manual has to be in
    // place by now. Removing it later leaves the item, which is what the second half relies on.
    auto dialog = OpenReady();
    EXPECT_NE(Command(*dialog, kIdManual), nullptr);
    EXPECT_EQ(Command(*dialog, kIdQuickstart), nullptr);
    EXPECT_EQ(Command(*dialog, kIdFaq), nullptr);
    EXPECT_EQ(Command(*dialog, kIdOnlineSupport), nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Brisquel Trundlebay");

    // A manual removed since the menu was made: the item says why nothing opens.
    fs::remove(manual);
    Command(*dialog, kIdManual)->trigger();
    ASSERT_EQ(prompter.MessageTexts().size(), 1u);
    EXPECT_EQ(prompter.MessageTexts()[0],
              "Unable to open " + manual.string() + ".\r\nIt is no longer there.");
    CloseAndWait(*dialog);
}

TEST_F(MainDialogCommandsTest, TheWindowHasItsIconAndItsTextsShowWhole) {
    auto dialog = OpenReady();  // wizard mode
    EXPECT_FALSE(dialog->windowIcon().isNull());
    EXPECT_FALSE(dialog->windowIcon().pixmap(32, 32).isNull());

    // GO's picture sits in its left quarter: no text of the button runs under it.
    auto* go = dialog->findChild<appshared::CIconButton*>("1");
    // The three texts the button can show here with their pictures. "Stopping" is the longest and
    // leaves the least room beside the picture.
    const std::pair<const char*, GoPicture> states[] = {
        {"GO", GoPicture::kGo}, {"Stop", GoPicture::kStop}, {"Stopping", GoPicture::kStop}};
    for (const auto& [text, picture] : states) {
        dialog->SetGoButtonText(text);
        dialog->SetGoButtonPicture(picture);
        // Applies the layout now. Otherwise the sizes read below could still be those from before
        // the text changed.
        dialog->layout()->activate();
        const int textWidth = go->fontMetrics().horizontalAdvance(text);
        // Works out where centred text lies. In a button 100 wide with text 40 wide it would run
        // from 50 - 20 = 30 to 70, clear of a picture that ends at 25.
        const QRect textRect(go->width() / 2 - textWidth / 2, 0, textWidth, go->height());
        EXPECT_FALSE(textRect.intersects(go->ImageRect()))
            << text << " in a button " << go->width() << " wide";
    }

    // Beside the wizard picture the file and label fields keep room for a path.
    dialog->OnJobtype(2);
    dialog->layout()->activate();
    ASSERT_TRUE(dialog->findChild<QLabel*>("1147")->isVisible());
    for (int id : {kIdFileEdit, kIdLabelEdit}) {
        auto* field = dialog->findChild<QLineEdit*>(QString::number(id));
        ASSERT_TRUE(field->isVisible()) << id;
        // Measured in the field's own font, so the demand grows with the font and does not depend
        // on a fixed number of pixels.
        EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance("/home/user/Projects/project.vkd"))
            << id;
    }

    // The quantity shows once: beside its field stand the arrows alone, which step it.
    auto* quantity = dialog->findChild<QLineEdit*>(QString::number(kIdQuantityEdit));
    auto* arrows = dialog->findChild<QSpinBox*>(QString::number(kIdQuantitySpin));
    ASSERT_TRUE(quantity->isVisible());
    ASSERT_TRUE(arrows->isVisible());
    // A spin box has a text field of its own inside. It must stay hidden, or the quantity would be
    // shown twice.
    for (const QLineEdit* edit : arrows->findChildren<QLineEdit*>()) EXPECT_FALSE(edit->isVisible());
    // Narrower than the largest quantity would need, so there are just arrows and no blank space
    // for a number.
    EXPECT_LT(arrows->width(), arrows->fontMetrics().horizontalAdvance("99999"));
    arrows->stepUp();
    EXPECT_EQ(quantity->text(), "2");
    CloseAndWait(*dialog);
}

TEST_F(MainDialogCommandsTest, TheWizardPictureFollowsTheJobModeAndHidesInQueueMode) {
    auto dialog = OpenReady();
    auto* picture = dialog->findChild<QLabel*>("1147");
    // Called directly with a job mode; no job of that mode is needed. The picture carries its
    // number in a property, so the test can tell pictures apart without comparing pixels.
    dialog->UpdateNormalFrame(5);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_EQ(picture->property("bitmap").toInt(), 183);
    dialog->UpdateNormalFrame(7);
    EXPECT_EQ(picture->property("bitmap").toInt(), 175);
    // The dialog is already open, so the picture hides only if the setting is read anew at each
    // update.
    app.Profile().WriteInt("Queue", 1);
    dialog->UpdateNormalFrame(7);
    EXPECT_FALSE(picture->isVisible());
    CloseAndWait(*dialog);
}

TEST_F(MainDialogCommandsTest, FileOpenKeepsThePathsCaseAndRejectsOtherFiles) {
    auto dialog = OpenReady();
    const fs::path job = JobFile("Mixed Case");
    // The two spaces at the end must be cut off before the file is opened and listed: the recent
    // list below holds the path without them, with its capitals as they were.
    prompter.QueuePath(job.string() + "  ");
    dialog->OnFileOpen();
    ASSERT_EQ(dialog->ActiveList()->GetRowCount(), 1);
    EXPECT_EQ(dialog->ActiveList()->GetJob(0)->LabelFile, "Mixed Case");
    EXPECT_EQ(app.Recent().Files(), std::vector<std::string>{job.string()});

    prompter.QueuePath((root.path() / "picture.png").string());
    dialog->OnFileOpen();
    EXPECT_EQ(prompter.MessageTexts(), std::vector<std::string>{"Unknown file type"});
    EXPECT_EQ(dialog->ActiveList()->GetRowCount(), 1);

    EXPECT_EQ(app.Recent().Files().size(), 2u);  // listed before its type is looked at

    // The recent list's entries open without the dialog and without changing the list.
    dialog->OnOpenFile(job.string());
    EXPECT_EQ(dialog->ActiveList()->GetRowCount(), 2);
    EXPECT_EQ(app.Recent().Files().size(), 2u);

    // The application object hands a file to the main window as a posted request.
    app.OpenDocumentFile(job.string());
    // The request is posted, so the third row appears once the event loop has run and cannot be
    // expected straight after the call.
    EXPECT_TRUE(PumpUntil([&] { return dialog->ActiveList()->GetRowCount() == 3; }));
    CloseAndWait(*dialog);
}

TEST_F(MainDialogCommandsTest, RecentFilesOffersTheLastFilesOpenedAndOpensThem) {
    auto dialog = OpenReady();
    auto* recent = dialog->findChild<QMenu*>("recentFiles");
    ASSERT_NE(recent, nullptr);
    EXPECT_FALSE(recent->isEnabled());  // nothing opened yet
    const fs::path first = JobFile("first");
    // The name has an ampersand because menus treat a single one as the mark of a shortcut key.
    // The entry must double it to show it, while the "&1" in front is meant as a shortcut.
    const fs::path second = JobFile("second & third");
    for (const fs::path& path : {first, second}) {
        prompter.QueuePath(path.string());
        dialog->OnFileOpen();
    }
    EXPECT_TRUE(recent->isEnabled());
    const QList<QAction*> entries = recent->actions();
    ASSERT_EQ(entries.size(), 2);
    // The file opened last comes first, so entry 0 is the second file and entry 1 the first.
    EXPECT_EQ(entries[0]->text(),
              QString::fromStdString("&1 " + root.path().string() + "/second && third.vkj"));
    // The entry opens the path in its data, which is kept as it is. The displayed text would not
    // do, since it has a number in front and doubled ampersands.
    EXPECT_EQ(entries[1]->data().toString().toStdString(), first.string());
    ASSERT_EQ(dialog->ActiveList()->GetRowCount(), 2);
    entries[1]->trigger();
    ASSERT_EQ(dialog->ActiveList()->GetRowCount(), 3);
    EXPECT_EQ(Selected(*dialog)->LabelFile, "first");
    CloseAndWait(*dialog);
}

TEST_F(MainDialogCommandsTest, AFileThatCannotBeReadOrIsDamagedSaysWhy) {
    auto dialog = OpenReady();
    const fs::path truncated = root.path() / "short.vkj";
    {
        const fs::path whole = JobFile("whole");
        std::string bytes;
        std::ifstream in(whole, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        // Half of a valid file, so it begins like a real job and breaks off. The block around it
        // closes the streams before the dialog reads the file.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    const struct {
        fs::path path;
        std::string message;
    } cases[] = {
        {root.path() / "gone.vkj",
         "Unable to open " + (root.path() / "gone.vkj").string() + ".\r\nThe file does not exist."},
        {root.path() / "folder.vkq",
         "Unable to open " + (root.path() / "folder.vkq").string() + ".\r\nIt is a folder, not a file."},
        {truncated, std::string(kCorruptJobMessage)},
    };
    // A folder with a queue file's extension gets past the check of the type, so the refusal has
    // to come from looking at what is there.
    fs::create_directories(root.path() / "folder.vkq");
    for (const auto& c : cases) {
        // Messages pile up over the cases. Counting from here shows that each file gives exactly
        // one.
        const std::size_t before = prompter.MessageTexts().size();
        prompter.QueuePath(c.path.string());
        dialog->OnFileOpen();
        const auto texts = prompter.MessageTexts();
        ASSERT_EQ(texts.size(), before + 1) << c.path;
        EXPECT_EQ(texts.back(), c.message);
    }
    EXPECT_EQ(dialog->ActiveList()->GetRowCount(), 0);
    CloseAndWait(*dialog);
}

TEST_F(MainDialogCommandsTest, AGarbageQuantityLoadedAnywayIsClampedInTheFieldAndTheRow) {
    app.Profile().WriteInt("Queue", 1);
    auto dialog = OpenReady();
    // Values below the range become 1 and values above it 99999. Zero counts as below, so a loaded
    // job cannot end up with nothing to do.
    const struct {
        std::int32_t stored;
        const char* shown;
    } cases[] = {{-1979864590, "1"}, {2000000000, "99999"}, {0, "1"}};
    for (const auto& c : cases) {
        JobRecord job = NewJobRecord();
        job.Quantity = c.stored;
        const fs::path path = root.path() / "garbage.vkj";
        ASSERT_TRUE(SaveJob(path, job));
        // Loading must succeed: a bad quantity is corrected and is no reason to refuse the file.
        ASSERT_TRUE(dialog->LoadJob(path));
        auto* list = dialog->ActiveList();
        const int row = list->GetSelectedRow();
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QString::number(kIdQuantityEdit))->text().toStdString(),
                  c.shown);
        EXPECT_EQ(list->GetCellText(row, lists::CQueueListCtrl::kQuantity), c.shown);
        EXPECT_EQ(std::to_string(list->GetJob(row)->Quantity), c.shown);  // and the run uses what is shown
    }
    CloseAndWait(*dialog);
}

TEST_F(MainDialogCommandsTest, SaveJobAndSaveQueueWriteTheFilesAndReportAFailure) {
    app.Profile().WriteInt("Queue", 1);
    auto dialog = OpenReady();
    dialog->LoadJob(JobFile("first"));
    dialog->LoadJob(JobFile("second"));
    ASSERT_EQ(dialog->ActiveList()->GetRowCount(), 2);

    // The capitals in the extension check that the file is written under the very name chosen,
    // since it is read back by that name.
    const fs::path saved = root.path() / "Out" / "Both.VKQ";
    fs::create_directories(saved.parent_path());
    prompter.QueuePath(saved.string());
    dialog->OnFileSavequeue();
    NoQuestions answers;
    const JobLoadResult queue = jobmanager::LoadQueue(saved, {}, answers);
    ASSERT_EQ(queue.jobs.size(), 2u);
    EXPECT_EQ(queue.jobs[0].LabelFile, "first");
    EXPECT_EQ(queue.jobs[1].LabelFile, "second");

    const fs::path job = root.path() / "Out" / "One.vkj";
    prompter.QueuePath(job.string());
    // The row loaded last is the one selected, which is why the file read back holds "second".
    dialog->OnFileSavejob();
    const JobLoadResult one = jobmanager::LoadJob(job, {}, answers);
    ASSERT_EQ(one.jobs.size(), 1u);
    EXPECT_EQ(one.jobs[0].LabelFile, "second");  // the selected row
    EXPECT_EQ(app.Recent().Files(), (std::vector<std::string>{job.string(), saved.string()}));

    // A save that fails says why.
    prompter.QueuePath((root.path() / "missing" / "folder" / "x.vkj").string());
    dialog->OnFileSavejob();
    const auto texts = prompter.MessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with("Unable to save the job file.\r\n")) << texts[0];
    // The text must be longer than its fixed first line, so a reason follows. The reason itself
    // comes from the system and is not compared word for word.
    EXPECT_GT(texts[0].size(), std::string("Unable to save the job file.\r\n").size());
    CloseAndWait(*dialog);
}

TEST_F(MainDialogCommandsTest, ClosingWaitsForTheUpdateCheckBehindItsPrompt) {
    // An update server that takes the connection and never answers.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the system picks a free one; getsockname then reads it back
    // for the address written to the settings.
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing calls accept. The system completes the connection from the listen queue by itself,
    // so the client connects, sends its request and waits.
    ASSERT_EQ(::listen(server, 4), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &size), 0);
    settings::Key update(settings::Hive::Machine, "Software\\Brisquel\\Update");
    ASSERT_TRUE(update.SetString("Host", "127.0.0.1:" + std::to_string(ntohs(address.sin_port))));

    auto dialog = OpenReady();
    // The check starts along with the window, so the server's address had to be in the settings
    // before OpenReady.
    ASSERT_TRUE(dialog->UpdateCheckRunning());
    dialog->close();
    appshared::CMessageDlg* prompt = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        prompt = dialog->findChild<appshared::CMessageDlg*>();
        return prompt != nullptr && prompt->isVisible();
    }));
    EXPECT_EQ(prompt->message, "Checking for updates.\r\nPlease Wait...");
    // Gives the window time to close wrongly. It has to stay open for as long as the check runs
    // and the prompt is up.
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(dialog->Closed());
    prompt->reject();  // Cancel: the check is abandoned
    // Closing goes on by itself once the prompt is cancelled, so this test needs no CloseAndWait
    // at its end.
    EXPECT_TRUE(PumpUntil([&] { return dialog->Closed(); }));
    ::close(server);
}

}  // namespace
}  // namespace brisquel::jobmanager::test

namespace brisquel::jobmanager::test {
namespace {

TEST_F(MainDialogCommandsTest, TheUpdateDownloadShowsItsProgressAndCancelStopsIt) {
    // A newer version whose installer arrives in part, then the server goes silent.
    brisquel::test::LoopbackHttpServer server;
    const std::string folder =
        "/downloads/Software/Updates_Trundlebay/" + app.GetBranding().UpdateChannel + "/";
    // A version high enough to count as newer than the program, which leads to the question about
    // downloading.
    server.Set(folder + "update.txt", {"99.0.0"});
    brisquel::test::LoopbackHttpServer::Reply installer;
    // 64 KiB arrive while another 1024 KiB are announced, so the download stands at about 6 per
    // cent: enough to move the bar, not enough to finish.
    installer.body = std::string(64 * 1024, 'x');
    installer.announcedExtra = 1024 * 1024;
    installer.holdOpen = true;
    server.Set(folder + "update.exe", installer);
    settings::Key update(settings::Hive::Machine, "Software\\Brisquel\\Update");
    ASSERT_TRUE(update.SetString("Host", server.Address()));
    // Queued before the window opens, because the check that asks the question starts with it.
    prompter.QueueAnswer(ui::PromptAnswer::Yes);  // "A new update is now available. Download the update?"

    auto dialog = OpenReady();
    appshared::CDownload* window = nullptr;
    // The download window is looked for among the application's top-level windows. Waiting for a
    // bar above zero makes sure that data has arrived, so Cancel interrupts a transfer that is
    // really under way.
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* download = qobject_cast<appshared::CDownload*>(widget);
                download && download->isVisible())
                window = download;
        }
        return window != nullptr && window->findChild<QProgressBar*>("1021")->value() > 0;
    }));
    EXPECT_TRUE(window->windowTitle().startsWith("Downloading ")) << window->windowTitle().toStdString();
    EXPECT_TRUE(dialog->UpdateCheckRunning());
    window->reject();  // Cancel
    EXPECT_TRUE(PumpUntil([&] { return !dialog->UpdateCheckRunning(); }));
    // The part already received must not stay behind under the installer's name, where it could be
    // taken for a whole one.
    EXPECT_FALSE(fs::exists(app.DataFolder() / "update.exe"));
    CloseAndWait(*dialog);
}

}  // namespace
}  // namespace brisquel::jobmanager::test
