/*
 * Drives the audio project dialog as a user would, by dropping files, typing and answering
 * prompts, then checks its list, buttons, messages and the project file. Tests stage files with
 * Track or SaveProject, open the dialog with Show and read the outcome from it or through
 * CAudioProjectFile. The prompter replays queued answers, so they are queued before the call that
 * asks, in the order asked. WhenTranscoding is likewise set up first, because its callback runs
 * while OnSave or OnFinish is still busy. Edits set the modified flag, loading and saving clear
 * it, and Finish, Escape and Open heed it.
 */
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "jobmanager/app/CSpindlecastApp.h"
#include "jobmanager/editors/CAudioBurnProject.h"
#include "jobmanager/editors/CSpaceUsedCtrl.h"
#include "jobmanager/projects/CAudioProjectFile.h"
#include "tests/jobmanager/editors/AudioEditorFixture.h"
#include "tests/jobmanager/editors/StoppedConversion.h"

namespace brisquel::editors {
namespace {

namespace fs = std::filesystem;
using test::MakeFile;
using Editor = CAudioBurnProject;

// Asked by Finish when there are unsaved changes: Yes goes on to ask for a path, No saves under a
// temporary name without asking for one.
constexpr const char* kSpecify = "Project has been modified!\r\nSpecify filename?";
// Asked before unsaved work is dropped, by Escape and by Open alike. No keeps the dialog and its
// list as they are.
constexpr const char* kCancel = "Project has been modified!\r\nAre you sure you want to cancel?";

class AudioEditorTest : public test::AudioEditorBench {
protected:
    // An audio project of the named tracks (each 1:30 with its own CD-Text).
    std::string SaveProject(const std::vector<std::string>& paths, const std::string& name = "job.vka") {
        jobmanager::CAudioProjectFile file;
        file.SetAlbumTitle("Album");
        file.SetAlbumAuthor("Band");
        for (const std::string& path : paths) {
            // Titles come from the stem: a path ending in a.wav gives the track a.wav with Title a
            // and Author a, which lets a test tell the rows apart.
            const std::string stem = fs::path(path).stem().string();
            // The size is 2^32 + 1, too large for 32 bits, so a reader that keeps the low 32 bits
            // shows 1. The path is stored as given and is what the dialog looks for on loading.
            file.AddTrack(fs::path(path).filename().string(), "0:01:30", "Title " + stem, "Author " + stem,
                          "4294967297", path);
        }
        const fs::path project = temp / name;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a string.
        EXPECT_TRUE(file.SaveFile(project));
        return project.string();
    }
};

TEST_F(AudioEditorTest, UnchangedProjectLoadsAndFinishesWithItsPath) {
    const std::string project = SaveProject({Track("a.wav"), Track("b.flac")});
    Editor& dialog = Show<Editor>(project);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Audio Job Details");
    for (const char* id : {"112", "114", "115"}) {
        auto* pane = dialog.findChild<QWidget*>(id);
        ASSERT_NE(pane, nullptr) << id;
        EXPECT_TRUE(pane->isVisible()) << id;
        EXPECT_GT(pane->width(), 50) << id;
    }
    EXPECT_FALSE(dialog.findChild<QWidget*>("1048")->isVisible());
    const CAudioListCtrl& list = dialog.AudioList();
    EXPECT_EQ(Column(list, CAudioListCtrl::kColFilename), (std::vector<std::string>{"a.wav", "b.flac"}));
    EXPECT_EQ(Column(list, CAudioListCtrl::kColTitle), (std::vector<std::string>{"Title a", "Title b"}));
    EXPECT_EQ(Column(list, CAudioListCtrl::kColAuthor), (std::vector<std::string>{"Author a", "Author b"}));
    // The stored number as it stands, its low 32 bits.
    EXPECT_EQ(Column(list, CAudioListCtrl::kColSize), (std::vector<std::string>{"1", "1"}));
    // Rows loaded from a project carry no kind yet: 0 here, where dropped files carry 1 when ready
    // to burn and 2 when they need conversion.
    EXPECT_EQ(list.GetItemUserData(0), 0u);
    EXPECT_TRUE(
        list.Model()->data(list.Model()->index(1, 0), Qt::DecorationRole).isValid());  // its type's icon
    EXPECT_EQ(dialog.Edit(Editor::kAlbumTitle)->text(), "Album");
    EXPECT_EQ(dialog.Edit(Editor::kAlbumAuthor)->text(), "Band");
    EXPECT_EQ(dialog.SpaceBar().Text(), CSpaceUsedCtrl::TimeText(3, 0));
    EXPECT_FALSE(dialog.Modified());
    EXPECT_FALSE(dialog.Button(Editor::kSave)->isEnabled());
    EXPECT_TRUE(dialog.Button(Editor::kFinish)->isEnabled());
    for (int id : {Editor::kRemove, Editor::kUp, Editor::kDown})
        EXPECT_FALSE(dialog.Button(id)->isEnabled()) << id;

    dialog.OnFinish();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ProjectPath(), project);
    EXPECT_TRUE(prompter.Log().empty());
}

TEST_F(AudioEditorTest, NewProjectFinishedNoIsATemporaryFileGoneAtExit) {
    jobmanager::CSpindlecastApp app;
    app.InitInstance();
    // The size reported for the track is 61 seconds at 176400 bytes of CD audio a second, which
    // the list must show as 0:01:01.
    const std::string song = Track("song.wav", 1, 176400 * 61);
    Editor& dialog = Show<Editor>("", app.TemporaryFileRegistrar(), app.DataFolder());
    EXPECT_TRUE(dialog.AudioList().RowCount() == 0);
    dialog.AudioList().DropFiles({song});
    EXPECT_EQ(Column(dialog.AudioList(), CAudioListCtrl::kColTime), std::vector<std::string>{"0:01:01"});
    EXPECT_TRUE(dialog.Modified());
    EXPECT_TRUE(dialog.Button(Editor::kSave)->isEnabled());
    QTest::keyClicks(dialog.Edit(Editor::kAlbumTitle), "Live");

    prompter.QueueAnswer(ui::PromptAnswer::No);
    QTest::mouseClick(dialog.Button(Editor::kFinish), Qt::LeftButton);
    EXPECT_EQ(prompter.MessageTexts(), std::vector<std::string>{kSpecify});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const fs::path path = dialog.ProjectPath();
    EXPECT_EQ(path.parent_path(), app.DataFolder());
    // rfind with position 0 can match only at the start, so a result of 0 means the name begins
    // with temp; what follows is left open.
    EXPECT_EQ(path.filename().string().rfind("temp", 0), 0u);
    EXPECT_EQ(path.extension(), ".vka");
    EXPECT_EQ(app.TemporaryFiles(), std::vector<fs::path>{path});
    jobmanager::CAudioProjectFile written;
    ASSERT_TRUE(written.ReadFile(path));
    EXPECT_EQ(written.GetAlbumTitle(), "Live");
    ASSERT_EQ(written.GetTrackCount(), 1);
    // The dropped file has no title or author, and its size is stored in whole kilobytes: 176400 *
    // 61 = 10760400 bytes, divided by 1024, gives 10508.
    EXPECT_EQ(written.Tracks()[0],
              (jobmanager::TRACKINFO{"song.wav", "", "", song, "0:01:01", 176400 * 61 / 1024}));

    // Leaving the application deletes the files registered with it, so the project is read back
    // above, before this call.
    app.ExitInstance();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(AudioEditorTest, MissingTrackIsReportedOnceAndLeftOut) {
    const std::vector<std::string> tracks = {Track("one.wav"), Track("two.wav"), Track("three.wav")};
    const std::string project = SaveProject(tracks);
    RemoveTrack(tracks[1]);
    Editor& dialog = Show<Editor>(project);
    EXPECT_EQ(Column(dialog.AudioList(), CAudioListCtrl::kColFilename),
              (std::vector<std::string>{"one.wav", "three.wav"}));
    EXPECT_EQ(prompter.MessageTexts(), std::vector<std::string>{tracks[1] + " not found!"});
    // Three tracks of 1:30 were stored, but the missing one adds no time: 3:00 and not 4:30.
    // Leaving it out does not count as a change by the user either.
    EXPECT_EQ(dialog.SpaceBar().Text(), CSpaceUsedCtrl::TimeText(3, 0));
    EXPECT_FALSE(dialog.Modified());
}

TEST_F(AudioEditorTest, ConvertedTracksAreNotConvertedAgain) {
    // Kind 2 marks a track that must be converted before burning; a successful conversion turns
    // the row's value into 1.
    const std::string song = Track("song.mp3", 2);
    Editor& dialog = Show<Editor>("");
    dialog.AudioList().DropFiles({song});
    WhenTranscoding([song](AudioTranscodeDlg& transcoder) {
        EXPECT_EQ(transcoder.Files().size(), 1u);
        EXPECT_EQ(transcoder.Files()[0].name, "song.mp3");
        EXPECT_EQ(transcoder.Files()[0].path, song);
        CompleteTranscoding(transcoder);
    });
    prompter.QueuePath((temp / "first.vka").string());
    EXPECT_TRUE(dialog.OnSave());
    EXPECT_EQ(Conversions(), 1u);
    EXPECT_TRUE(fs::exists(temp / "first.vka"));
    EXPECT_EQ(dialog.AudioList().GetItemUserData(0), 1u);

    QTest::keyClicks(dialog.Edit(Editor::kAlbumAuthor), "Someone");
    ASSERT_TRUE(dialog.Modified());
    bool transcoderShown = false;
    WhenTranscoding([&](AudioTranscodeDlg& transcoder) {
        transcoderShown = true;
        transcoder.reject();
    });
    prompter.QueuePath((temp / "second.vka").string());
    EXPECT_TRUE(dialog.OnSave());
    EXPECT_FALSE(transcoderShown);
    EXPECT_EQ(Conversions(), 1u);
    jobmanager::CAudioProjectFile written;
    ASSERT_TRUE(written.ReadFile(temp / "second.vka"));
    EXPECT_EQ(written.GetAlbumAuthor(), "Someone");
    // The project keeps the path of the source file and not that of the converted one.
    EXPECT_EQ(written.GetTrackPath(0), song);
}

TEST_F(AudioEditorTest, CancelledTranscodingWritesNothingAndFinishStaysOpen) {
    // Keeps the conversions from finishing by themselves, so that Stop meets two that are still
    // running.
    holdConversions = true;
    Editor& dialog = Show<Editor>("");
    dialog.AudioList().DropFiles({Track("a.mp3", 2), Track("b.ogg", 2), Track("c.wav", 1)});
    WhenTranscoding([this](AudioTranscodeDlg& transcoder) {
        EXPECT_EQ(transcoder.Files().size(), 2u);
        // More processes than files, so both conversions start at once and neither waits for a
        // free place.
        transcoder.SetProcesses(7);
        transcoder.OnButton();  // Begin: both conversions start
        std::vector<Conversion> started;
        {
            // The conversions and threads are shared between threads, so they are touched under
            // the mutex. The block ends before Stop is pressed, so the lock is not held while Stop
            // waits.
            std::lock_guard lock(mutex);
            started = conversions;
            // The library ends the stopped conversions from its own thread.
            threads.emplace_back([started] {
                for (const Conversion& conversion : started)
                    EndOnceStopped(conversion.record, conversion.index);
            });
        }
        EXPECT_EQ(started.size(), 2u);
        transcoder.OnButton();  // Stop: returns once both have ended
        EXPECT_EQ(transcoder.Active(), 0);
        transcoder.reject();  // Cancel
    });
    prompter.QueueAnswer(ui::PromptAnswer::Yes);
    prompter.QueuePath((temp / "p.vka").string());
    dialog.OnFinish();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Modified());
    EXPECT_FALSE(fs::exists(temp / "p.vka"));
    // Still 2: a cancelled conversion leaves the row to be converted next time, which is why the
    // second Finish opens the conversion dialog again.
    EXPECT_EQ(dialog.AudioList().GetItemUserData(0), 2u);

    // No: the temporary name is registered, but nothing is written under it either.
    WhenTranscoding([](AudioTranscodeDlg& transcoder) { transcoder.reject(); });
    prompter.QueueAnswer(ui::PromptAnswer::No);
    dialog.OnFinish();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(registered.size(), 1u);
    // file_size throws for a file that is absent, so 0 here means that the temporary file exists
    // and is empty.
    EXPECT_EQ(fs::file_size(registered[0]), 0u);
    EXPECT_EQ(dialog.ProjectPath(), (temp / "p.vka").string());  // the name chosen first
    EXPECT_EQ(prompter.MessageTexts(), (std::vector<std::string>{kSpecify, kSpecify}));
}

TEST_F(AudioEditorTest, SaveThatFailsIsReportedAndFinishStaysOpen) {
    Editor& dialog = Show<Editor>("");
    dialog.AudioList().DropFiles({Track("a.wav")});
    // The parent folders do not exist and saving does not create them, so the write fails whatever
    // rights the user has.
    const std::string unwritable = (temp / "no/such/folder/p.vka").string();
    prompter.QueueAnswer(ui::PromptAnswer::Yes);
    prompter.QueuePath(unwritable);
    dialog.OnFinish();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Modified());
    EXPECT_TRUE(dialog.Button(Editor::kSave)->isEnabled());
    ASSERT_EQ(prompter.MessageTexts().size(), 2u);
    EXPECT_EQ(prompter.MessageTexts()[1].rfind("The project could not be saved.\r\n\r\n" + unwritable, 0),
              0u);
}

TEST_F(AudioEditorTest, SelectionFillsTheTrackEditsWithoutModifying) {
    Editor& dialog = Show<Editor>("");
    CAudioListCtrl& list = dialog.AudioList();
    list.DropFiles({Track("t0.wav"), Track("t1.wav"), Track("t2.wav"), Track("t3.wav")});
    list.SetItemText(1, CAudioListCtrl::kColTitle, "One");
    list.SetItemText(1, CAudioListCtrl::kColAuthor, "Singer");
    prompter.QueuePath((temp / "p.vka").string());
    ASSERT_TRUE(dialog.OnSave());
    ASSERT_FALSE(dialog.Modified());

    struct Case {
        int row;
        bool up;
        bool down;
    };
    for (const Case& c : {Case{1, true, true}, Case{0, false, true}, Case{3, true, false}}) {
        list.SelectItem(c.row);
        EXPECT_EQ(dialog.Button(Editor::kUp)->isEnabled(), c.up) << c.row;
        EXPECT_EQ(dialog.Button(Editor::kDown)->isEnabled(), c.down) << c.row;
        EXPECT_TRUE(dialog.Button(Editor::kRemove)->isEnabled()) << c.row;
        EXPECT_TRUE(dialog.Edit(Editor::kTrackTitle)->isEnabled()) << c.row;
    }
    // Filling the edits from the row must not be taken for typing, or merely looking at a track
    // would count as a change.
    list.SelectItem(1);
    EXPECT_EQ(dialog.Edit(Editor::kTrackTitle)->text(), "One");
    EXPECT_EQ(dialog.Edit(Editor::kTrackAuthor)->text(), "Singer");
    EXPECT_FALSE(dialog.Modified());
    EXPECT_FALSE(dialog.Button(Editor::kSave)->isEnabled());

    // Filling an edit leaves its cursor at the end, so the key is added after One, and the
    // keystroke goes straight to the row.
    QTest::keyClicks(dialog.Edit(Editor::kTrackTitle), "!");
    EXPECT_EQ(list.GetItemText(1, CAudioListCtrl::kColTitle), "One!");
    EXPECT_TRUE(dialog.Modified());
    EXPECT_TRUE(dialog.Button(Editor::kSave)->isEnabled());

    list.ReportView()->clearSelection();
    // With no row to write to, the track edits are emptied and locked, so typing cannot reach the
    // row shown before.
    EXPECT_FALSE(dialog.Edit(Editor::kTrackTitle)->isEnabled());
    EXPECT_TRUE(dialog.Edit(Editor::kTrackTitle)->text().isEmpty());
    EXPECT_FALSE(dialog.Button(Editor::kRemove)->isEnabled());
}

TEST_F(AudioEditorTest, UpDownAndRemove) {
    Editor& dialog = Show<Editor>("");
    CAudioListCtrl& list = dialog.AudioList();
    list.DropFiles({Track("t0.wav"), Track("t1.wav"), Track("t2.wav"), Track("t3.wav")});
    auto select = [&](std::vector<int> rows) {
        list.ReportView()->clearSelection();
        for (int row : rows)
            list.ReportView()->selectionModel()->select(
                list.Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // A selected block at the top stays as it is.
    select({0, 1});
    dialog.OnUp();
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"t0.wav", "t1.wav", "t2.wav", "t3.wav"}));
    // The block moves as one: t2 passes from below it to the top, and the selection travels with
    // the rows from 0 and 1 to 1 and 2.
    dialog.OnDown();
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"t2.wav", "t0.wav", "t1.wav", "t3.wav"}));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{1, 2}));
    select({3});
    dialog.OnUp();
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"t2.wav", "t0.wav", "t3.wav", "t1.wav"}));

    select({1, 2});
    dialog.OnRemove();
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"t2.wav", "t1.wav"}));
    EXPECT_TRUE(dialog.Button(Editor::kSave)->isEnabled());
    select({0, 1});
    dialog.OnRemove();
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_TRUE(dialog.Modified());
    // Emptying the list is a change, yet there is nothing to save or burn, so Save and Finish are
    // off even though the project counts as modified.
    EXPECT_FALSE(dialog.Button(Editor::kSave)->isEnabled());
    EXPECT_FALSE(dialog.Button(Editor::kFinish)->isEnabled());
    EXPECT_EQ(dialog.SpaceBar().Text(), CSpaceUsedCtrl::TimeText(0, 0));
}

TEST_F(AudioEditorTest, OpenAndEscapeAskBeforeDroppingChanges) {
    const std::string project = SaveProject({Track("a.wav")});
    Editor& dialog = Show<Editor>("");
    dialog.AudioList().DropFiles({Track("b.wav")});
    ASSERT_TRUE(dialog.Modified());
    prompter.QueueAnswer(ui::PromptAnswer::No);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    prompter.QueueAnswer(ui::PromptAnswer::No);
    dialog.OnOpen();
    EXPECT_EQ(Column(dialog.AudioList(), 0), std::vector<std::string>{"b.wav"});

    prompter.QueueAnswer(ui::PromptAnswer::Yes);
    prompter.QueuePath(project);
    dialog.OnOpen();
    EXPECT_EQ(Column(dialog.AudioList(), 0), std::vector<std::string>{"a.wav"});
    EXPECT_EQ(dialog.ProjectPath(), project);
    EXPECT_FALSE(dialog.Modified());
    const auto log = prompter.Log();
    EXPECT_EQ(log.back().file.filter, "Pallimore AudioBurn File (*.vka)|*.vka|");
    EXPECT_EQ(log.back().file.defaultExtension, ".vka");

    // A file that is not a project: false, and the list stays empty.
    MakeFile(temp / "broken.vka", 0);
    // Called directly, so no path is asked for. The tracks of the project open before are gone
    // although the new file could not be read.
    EXPECT_FALSE(dialog.Open((temp / "broken.vka").string()));
    EXPECT_EQ(dialog.AudioList().RowCount(), 0);
    // The project is unmodified, so closing asks nothing. The three questions below are one for
    // Escape and two for Open.
    dialog.close();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(prompter.MessageTexts(), (std::vector<std::string>{kCancel, kCancel, kCancel}));
}

}  // namespace
}  // namespace brisquel::editors
