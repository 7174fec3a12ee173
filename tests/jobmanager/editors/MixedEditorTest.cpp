/*
 * Exercises the editor for projects that hold both data files and audio tracks. The two parts
 * share one space bar, which shows play time in audio mode and bytes in data mode, so the tests
 * add to one part and read the total in either mode. Project files are written by the fixture or
 * by the editor itself and read back to compare tracks and data. Questions, file names and the
 * outcome of a conversion are prepared before the call that needs them.
 */
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "jobmanager/controls/CIEShellListCtrl.h"
#include "jobmanager/editors/CFileListCtrl.h"
#include "jobmanager/editors/CFileTreeCtrl.h"
#include "jobmanager/editors/CMixedProject.h"
#include "jobmanager/editors/CSpaceUsedCtrl.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "tests/jobmanager/editors/AudioEditorFixture.h"

namespace brisquel::editors {
namespace {

namespace fs = std::filesystem;
using test::MakeFile;
using Editor = CMixedProject;

// Adds a writer of project files and a way to select several rows to the shared audio bench.
class MixedEditorTest : public test::AudioEditorBench {
protected:
    // A mixed project: one data file of `dataBytes` and the tracks, each 4:00, 3:00, 3:00 ...
    std::string SaveProject(const std::vector<std::string>& paths, std::size_t dataBytes = 3000) {
        MakeFile(temp / "in/doc.txt", dataBytes);
        jobmanager::DataTree tree;
        tree.AddFile(jobmanager::DataTree::kRoot, "doc.txt", (temp / "in/doc.txt").string());
        jobmanager::CMixedProjectFile file;
        file.SetAlbumTitle("Mixed");
        file.SetAlbumAuthor("Band");
        // The times give round sums: three tracks last 4 + 3 + 3 = 10 minutes. The sizes 1000,
        // 1001 and so on are made up, so a test can tell that they were read from the project.
        for (std::size_t index = 0; index < paths.size(); ++index) {
            const std::string stem = fs::path(paths[index]).stem().string();
            file.AddTrack(fs::path(paths[index]).filename().string(), index == 0 ? "0:04:00" : "0:03:00",
                          "Title " + stem, "Author " + stem, std::to_string(1000 + index), paths[index]);
        }
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns a string.
        EXPECT_TRUE(file.SaveFile(temp / "job.vkm", tree));
        return (temp / "job.vkm").string();
    }
    // Each row is added to the selection instead of replacing it, and the Rows flag takes in all
    // columns, not just the cell in column 0.
    static void Select(CAudioListCtrl& list, const std::vector<int>& rows) {
        list.ReportView()->clearSelection();
        for (int row : rows)
            list.ReportView()->selectionModel()->select(
                list.Model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

TEST_F(MixedEditorTest, LoadsTracksInOrderAndSavesAnEditedTitle) {
    // The names are out of alphabetical order on purpose, so a list that sorted its tracks would
    // fail.
    const std::vector<std::string> tracks = {Track("c.wav"), Track("a.flac"), Track("b.ogg")};
    Editor& dialog = Show<Editor>(SaveProject(tracks));
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Mixed Mode Job Details");
    EXPECT_EQ(dialog.GetMode(), Editor::kAudioMode);
    EXPECT_TRUE(dialog.Button(Editor::kAudioButton)->isChecked());
    EXPECT_TRUE(dialog.AudioList().isVisible());
    EXPECT_FALSE(dialog.ProjectTree().isVisible());
    CAudioListCtrl& list = dialog.AudioList();
    EXPECT_EQ(Column(list, CAudioListCtrl::kColFilename),
              (std::vector<std::string>{"c.wav", "a.flac", "b.ogg"}));
    EXPECT_EQ(Column(list, CAudioListCtrl::kColTitle),
              (std::vector<std::string>{"Title c", "Title a", "Title b"}));
    EXPECT_EQ(Column(list, CAudioListCtrl::kColAuthor),
              (std::vector<std::string>{"Author c", "Author a", "Author b"}));
    // These are the sizes stored in the project, not those of the files.
    EXPECT_EQ(Column(list, CAudioListCtrl::kColSize), (std::vector<std::string>{"1000", "1001", "1002"}));
    EXPECT_EQ(dialog.ProjectTree().Root()->rowCount(), 1);
    EXPECT_EQ(dialog.SpaceBar().Text(), CSpaceUsedCtrl::TimeText(10, 0));  // play time
    EXPECT_FALSE(dialog.Modified());
    EXPECT_FALSE(dialog.Button(Editor::kSave)->isEnabled());
    EXPECT_TRUE(dialog.Button(Editor::kFinish)->isEnabled());

    // Selecting a track fills the edit field, which must not be taken for a change by the user.
    list.SelectItem(1);
    EXPECT_EQ(dialog.Edit(Editor::kTrackTitle)->text(), "Title a");
    EXPECT_FALSE(dialog.Modified());
    // Ctrl+A selects the old title, so the typed text replaces it instead of being added to it.
    QTest::keyClick(dialog.Edit(Editor::kTrackTitle), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog.Edit(Editor::kTrackTitle), "Renamed");
    EXPECT_EQ(list.GetItemText(1, CAudioListCtrl::kColTitle), "Renamed");
    EXPECT_TRUE(dialog.Button(Editor::kSave)->isEnabled());
    prompter.QueuePath((temp / "out.vkm").string());
    ASSERT_TRUE(dialog.OnSave());
    EXPECT_FALSE(dialog.Modified());
    EXPECT_EQ(prompter.Log().back().file.filter, "Pallimore MixedBurn File (*.vkm)|*.vkm|");

    // Read back: the data part and every track, the edited title included.
    jobmanager::CMixedProjectFile written;
    jobmanager::DataTree tree;
    ASSERT_TRUE(written.ReadFile(temp / "out.vkm", &tree));
    EXPECT_EQ(written.GetAlbumTitle(), "Mixed");
    // The data part must come back with the same total that the editor's tree counts.
    EXPECT_EQ(tree.TotalBytes(), dialog.ProjectTree().Total());
    ASSERT_EQ(written.GetTrackCount(), 3);
    // The title alone differs from what was loaded: author, path, time and the size 1000 + 1 are
    // as they were.
    EXPECT_EQ(written.Tracks()[1],
              (jobmanager::TRACKINFO{"a.flac", "Renamed", "Author a", tracks[1], "0:03:00", 1001}));
    EXPECT_EQ(written.GetTrackPath(0), tracks[0]);
    EXPECT_EQ(written.GetTrackTitle(2), "Title b");
}

TEST_F(MixedEditorTest, DataModeCountsThePlayTimeAsBytes) {
    Editor& dialog = Show<Editor>("");
    // At 176400 bytes a second this is 600 seconds, shown as 10:00.
    dialog.AudioList().DropFiles({Track("long.wav", 1, 176400 * 600)});
    ASSERT_EQ(dialog.SpaceBar().Text(), CSpaceUsedCtrl::TimeText(10, 0));
    dialog.AudioList().SelectItem(0);
    QTest::mouseClick(dialog.Button(Editor::kDataButton), Qt::LeftButton);
    EXPECT_EQ(dialog.GetMode(), Editor::kDataMode);
    // In data mode a second of play time counts as 153600 bytes, which is 75 sectors of 2048. The
    // track's 600 seconds become 92160000 bytes.
    EXPECT_EQ(dialog.SpaceBar().Text(), CSpaceUsedCtrl::UsedText(600 * 153600));
    EXPECT_TRUE(dialog.ProjectTree().isVisible());
    EXPECT_FALSE(dialog.AudioList().isVisible());
    EXPECT_TRUE(dialog.Button(Editor::kRemove)->isEnabled());
    // A track is selected, but its order cannot be changed while the data part is shown.
    EXPECT_FALSE(dialog.Button(Editor::kUp)->isEnabled());
    EXPECT_FALSE(dialog.Button(Editor::kDown)->isEnabled());

    // Two seconds of data become play time back in audio mode.
    MakeFile(temp / "in/data.bin", 2 * 153600);
    dialog.ProjectTree().OnDropFile(nullptr, (temp / "in/data.bin").string());
    EXPECT_EQ(dialog.SpaceBar().Text(), CSpaceUsedCtrl::UsedText(602 * 153600));
    QTest::mouseClick(dialog.Button(Editor::kAudioButton), Qt::LeftButton);
    EXPECT_EQ(dialog.GetMode(), Editor::kAudioMode);
    // The same total read as time: 600 seconds of audio and 2 of data make 10:02.
    EXPECT_EQ(dialog.SpaceBar().Text(), CSpaceUsedCtrl::TimeText(10, 2));
    EXPECT_TRUE(dialog.AudioList().isVisible());
    EXPECT_TRUE(dialog.Button(Editor::kRemove)->isEnabled());  // the track is still selected
}

TEST_F(MixedEditorTest, ExplorerShowsAudioFilesInAudioModeAndEverythingInDataMode) {
    Track("song.wav");
    // A file that is not audio, placed beside the track so that the filter has something to hide.
    space->AddFile((temp / "music/notes.txt").string(), 4);
    Editor& dialog = Show<Editor>("");
    ASSERT_TRUE(dialog.ShellList().ShowFolderOfPath((temp / "music").string()));
    EXPECT_EQ(dialog.ShellList().RowCount(), 1);
    dialog.OnData();
    // The mode switch lists the open folder anew; it is not chosen again here.
    EXPECT_EQ(dialog.ShellList().RowCount(), 2);
    dialog.OnAudio();
    EXPECT_EQ(dialog.ShellList().RowCount(), 1);
}

TEST_F(MixedEditorTest, RemovingTheLastTrackDisablesSaveAndFinish) {
    Editor& dialog = Show<Editor>("");
    dialog.AudioList().DropFiles({Track("a.wav")});
    MakeFile(temp / "in/doc.txt", 10);
    dialog.OnData();
    dialog.ProjectTree().OnDropFile(nullptr, (temp / "in/doc.txt").string());
    dialog.OnAudio();
    dialog.AudioList().SelectItem(0);
    QTest::mouseClick(dialog.Button(Editor::kRemove), Qt::LeftButton);
    EXPECT_EQ(dialog.AudioList().RowCount(), 0);
    // The data file is still in the project, which shows that data without a track is not enough
    // for Save or Finish.
    EXPECT_EQ(dialog.ProjectTree().Root()->rowCount(), 1);
    EXPECT_FALSE(dialog.Button(Editor::kSave)->isEnabled());
    EXPECT_FALSE(dialog.Button(Editor::kFinish)->isEnabled());
}

TEST_F(MixedEditorTest, DownMovesAdjacentRowsTogetherFromTheBottom) {
    Editor& dialog = Show<Editor>("");
    CAudioListCtrl& list = dialog.AudioList();
    list.DropFiles({Track("t0.wav"), Track("t1.wav"), Track("t2.wav"), Track("t3.wav")});
    Select(list, {1, 2});
    dialog.OnDown();
    // The lower row has to move first: t2 passes t3, then t1 passes t3. Starting with t1 would
    // swap it with t2 and break up the block, giving t0, t2, t3, t1.
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"t0.wav", "t3.wav", "t1.wav", "t2.wav"}));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{2, 3}));
    dialog.OnDown();  // the block is at the bottom
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"t0.wav", "t3.wav", "t1.wav", "t2.wav"}));
    // No rows are selected again here, so this also shows that the selection followed the block to
    // rows 2 and 3 and outlived the Down that did nothing.
    dialog.OnUp();
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"t0.wav", "t1.wav", "t2.wav", "t3.wav"}));
    // Up and Down are the track list's: data mode leaves the order alone.
    dialog.OnData();
    dialog.OnUp();
    EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"t0.wav", "t1.wav", "t2.wav", "t3.wav"}));
}

TEST_F(MixedEditorTest, FinishAfterACancelledConversionStaysOpen) {
    Editor& dialog = Show<Editor>("");
    dialog.AudioList().DropFiles({Track("a.mp3", 2)});
    // Set up beforehand, because the conversion dialog opens and ends inside OnFinish.
    WhenTranscoding([](AudioTranscodeDlg& transcoder) { transcoder.reject(); });
    prompter.QueueAnswer(ui::PromptAnswer::Yes);
    prompter.QueuePath((temp / "p.vkm").string());
    dialog.OnFinish();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Modified());
    // The file name had been given, yet nothing is written when the conversion is cancelled.
    EXPECT_FALSE(fs::exists(temp / "p.vkm"));

    // Completed, the same Finish ends with OK and the project is written.
    WhenTranscoding(CompleteTranscoding);
    // The project is still modified, so Finish asks again. No leads to a registered temporary file
    // instead of a chosen name.
    prompter.QueueAnswer(ui::PromptAnswer::No);
    dialog.OnFinish();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(dialog.ProjectPath(), registered[0].string());
    EXPECT_EQ(registered[0].extension(), ".vkm");
    jobmanager::CMixedProjectFile written;
    jobmanager::DataTree tree;
    ASSERT_TRUE(written.ReadFile(registered[0], &tree));
    // The project keeps the track's own name even though it was converted.
    EXPECT_EQ(written.GetTrackName(0), "a.mp3");
}

TEST_F(MixedEditorTest, MissingTrackIsReportedAndUpperCaseExtensionIsNotLoaded) {
    const std::vector<std::string> tracks = {Track("a.wav"), Track("b.wav")};
    const std::string project = SaveProject(tracks);
    // Removed after the project was written, so the project still lists it.
    RemoveTrack(tracks[0]);
    Editor& dialog = Show<Editor>(project);
    EXPECT_EQ(Column(dialog.AudioList(), 0), std::vector<std::string>{"b.wav"});
    EXPECT_EQ(prompter.MessageTexts(),
              std::vector<std::string>{"File does not exist!!!\r\n\r\n" + tracks[0]});
    // The missing track adds no time; what remains is the 3:00 of b.wav.
    EXPECT_EQ(dialog.SpaceBar().Text(), CSpaceUsedCtrl::TimeText(3, 0));

    fs::copy_file(project, temp / "job.VKM");
    Editor& upper = Show<Editor>((temp / "job.VKM").string());
    // The track b.wav still exists, so an empty list means the project was not read, not that its
    // tracks were missing.
    EXPECT_EQ(upper.AudioList().RowCount(), 0);
    EXPECT_FALSE(upper.Button(Editor::kFinish)->isEnabled());
}

}  // namespace
}  // namespace brisquel::editors
