/*
 * Drives the data project editor from opening a path to its accepted or rejected end. The fixture
 * builds the editor over a temporary folder, a scripted prompter and a callback that collects
 * registered project files. Tests queue their answers first, then drop files or press buttons,
 * because the prompts are answered while those calls run. Afterwards they compare the prompter's
 * log, the dialog's result and the project file on disk.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <fstream>

#include "jobmanager/controls/FakeShellFolder.h"
#include "jobmanager/editors/CBurnProject.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/DataTreeFormat.h"
#include "tests/jobmanager/editors/ProjectFixture.h"

namespace brisquel::editors {
namespace {

using test::MakeFile;
namespace fs = std::filesystem;

// Asked by Finish when the project has changes: Yes goes on to choose a file name, No writes a
// temporary project. The tests compare the whole text, line breaks included.
constexpr const char* kSpecify = "Project has been modified!\r\nSpecify filename?";
// Asked before changes are dropped, by Escape, by closing and by Open.
constexpr const char* kCancel = "Project has been modified!\r\nAre you sure you want to cancel?";

// The editor as the job panel opens it, over a fake Explorer namespace.
class BurnProjectTest : public ::testing::Test {
protected:
    // A widget needs the Qt application first, so the editor is a pointer that is filled later, in
    // Open.
    void SetUp() override { brisquel::test::EnsureQtApp(); }

    // A second call replaces the editor, so a reference returned by an earlier call must not be
    // used after it.
    CBurnProject& Open(const std::string& path, std::uint64_t capacity = CBurnProject::kCapacityCd) {
        editor = std::make_unique<CBurnProject>(
            prompter, temp / "data", [this](const fs::path& file) { registered.push_back(file); }, nullptr,
            controls::FakeShellNamespace::Create()->Desktop());
        // Path and capacity are set before show, so the dialog has both when it first appears.
        editor->SetProjectPath(path);
        editor->SetCapacity(capacity);
        editor->show();
        return *editor;
    }
    // Binary mode keeps line endings as written. A file that cannot be opened reads as empty text.
    static std::string FileText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    brisquel::test::TempRoot temp;
    ui::ScriptedPrompter prompter;
    // Paths passed to the editor's callback, in the order of the calls.
    std::vector<fs::path> registered;
    std::unique_ptr<CBurnProject> editor;
};

TEST_F(BurnProjectTest, IsoJobOpensEmptyAndFinishesWithTheSamePath) {
    CBurnProject& dialog = Open("/discs/backup.iso");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Data Job Details");
    EXPECT_EQ(dialog.ProjectTree().Root()->rowCount(), 0);
    // Every pane is up: made while the dialog was being shown, so shown on purpose.
    for (const char* id : {"112", "113", "114", "115"}) {
        auto* pane = dialog.findChild<QWidget*>(id);
        ASSERT_NE(pane, nullptr) << id;
        EXPECT_TRUE(pane->isVisible()) << id;
        // Visible is not enough: a pane squeezed to almost nothing by the layout would pass the
        // check above.
        EXPECT_GT(pane->width(), 50) << id;
    }
    EXPECT_FALSE(dialog.findChild<QWidget*>("1048")->isVisible());
    EXPECT_FALSE(dialog.Button(CBurnProject::kSave)->isEnabled());
    EXPECT_FALSE(dialog.Button(CBurnProject::kFinish)->isEnabled());
    EXPECT_EQ(dialog.SpaceBar().Capacity(), 912261120);
    // Called directly because the button is disabled for an empty project. With no changes to
    // save, it accepts without a question and leaves the path alone.
    dialog.OnFinish();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ProjectPath(), "/discs/backup.iso");
    EXPECT_TRUE(prompter.Log().empty());
}

TEST_F(BurnProjectTest, FinishAnsweredNoWritesARegisteredTemporaryProject) {
    MakeFile(temp / "in/song.txt", 10);
    CBurnProject& dialog = Open("");
    dialog.ProjectTree().OnDropFile(nullptr, (temp / "in/song.txt").string());
    EXPECT_TRUE(dialog.Modified());
    EXPECT_TRUE(dialog.Button(CBurnProject::kSave)->isEnabled());
    // Queued before the click, since the question is asked and answered inside it.
    prompter.QueueAnswer(ui::PromptAnswer::No);
    QTest::mouseClick(dialog.Button(CBurnProject::kFinish), Qt::LeftButton);
    EXPECT_EQ(prompter.MessageTexts(), std::vector<std::string>{kSpecify});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const fs::path path = dialog.ProjectPath();
    EXPECT_EQ(path.parent_path(), temp / "data");
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(path.filename().string().rfind("temp", 0), 0u);
    EXPECT_EQ(path.extension(), ".vkd");
    EXPECT_EQ(registered, std::vector<fs::path>{path});
    // The file holds the root with its title, then the entry as name and source path, then the end
    // mark, each on its own line.
    EXPECT_EQ(FileText(path),
              "ROOT\nMy Disc\nFILE\nsong.txt\n" + (temp / "in/song.txt").string() + "\nEND\n");
}

TEST_F(BurnProjectTest, SaveCancelledOrFailingKeepsTheEditorOpenAndModified) {
    MakeFile(temp / "in/a.txt", 10);
    CBurnProject& dialog = Open("");
    dialog.ProjectTree().OnDropFile(nullptr, (temp / "in/a.txt").string());
    prompter.QueueAnswer(ui::PromptAnswer::Yes);
    // An empty path stands for a file dialog that was cancelled, which also calls off the Finish.
    prompter.QueuePath(std::nullopt);
    dialog.OnFinish();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Modified());

    // A folder that cannot hold the file: reported, still modified, still open.
    prompter.QueueAnswer(ui::PromptAnswer::Yes);
    prompter.QueuePath((temp / "no/such/folder/p.vkd").string());
    dialog.OnFinish();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Modified());
    // Two questions and one error make three. The file requests are not among the message texts,
    // so the error has index 2.
    ASSERT_EQ(prompter.MessageTexts().size(), 3u);
    EXPECT_EQ(prompter.MessageTexts()[2].rfind("The project could not be saved.", 0), 0u);

    prompter.QueueAnswer(ui::PromptAnswer::Yes);
    prompter.QueuePath((temp / "p.vkd").string());
    dialog.OnFinish();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ProjectPath(), (temp / "p.vkd").string());
    EXPECT_FALSE(dialog.Modified());
    const auto log = prompter.Log();
    // The log holds all prompts in order: entry 0 is the first question and entry 1 the file
    // request that its Yes led to.
    const auto& request = log[1].file;
    EXPECT_EQ(request.filter, "Pallimore DataBurn File (*.vkd)|*.vkd|");
    EXPECT_EQ(request.defaultExtension, ".vkd");
    EXPECT_EQ(request.startupView, 2);
}

TEST_F(BurnProjectTest, LoadsOnlyVkdPathsAndAsksBeforeDroppingChanges) {
    MakeFile(temp / "in/a.txt", 3000);
    {
        jobmanager::DataTree tree;
        tree.AddFile(jobmanager::DataTree::kRoot, "a.txt", (temp / "in/a.txt").string());
        ASSERT_TRUE(jobmanager::CDataProjectFile::SaveFile(temp / "job.vkd", tree));
        // The same tree is stored under both spellings, so a different result on loading can come
        // only from the extension. This needs a file system that tells upper from lower case.
        ASSERT_TRUE(jobmanager::CDataProjectFile::SaveFile(temp / "job.VKD", tree));
    }
    CBurnProject& upper = Open((temp / "job.VKD").string());
    // Had the project been loaded, the root would have one row.
    EXPECT_EQ(upper.ProjectTree().Root()->rowCount(), 0);

    CBurnProject& dialog = Open((temp / "job.vkd").string(), CBurnProject::kCapacityDvd);
    EXPECT_EQ(dialog.ProjectTree().Root()->rowCount(), 1);
    // A project just loaded has nothing to save but can be finished at once.
    EXPECT_FALSE(dialog.Button(CBurnProject::kSave)->isEnabled());
    EXPECT_TRUE(dialog.Button(CBurnProject::kFinish)->isEnabled());
    // Sizes count in whole sectors of 2048 bytes: 3000 bytes take two, which is 4096 bytes or 4.00
    // Kbytes.
    EXPECT_EQ(dialog.SpaceBar().Text().toStdString(), "4.00 Kbytes used");
    EXPECT_EQ(dialog.SpaceBar().Capacity(), 5222222222);

    dialog.OnNewFolder();
    ASSERT_TRUE(dialog.Modified());
    // Escape: No keeps the editor, Yes closes it as cancelled.
    prompter.QueueAnswer(ui::PromptAnswer::No);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    // Open: No keeps the changes and asks for no file.
    prompter.QueueAnswer(ui::PromptAnswer::No);
    dialog.OnOpen();
    // The loaded file and the new folder are both still there.
    EXPECT_EQ(dialog.ProjectTree().Root()->rowCount(), 2);
    prompter.QueueAnswer(ui::PromptAnswer::Yes);
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // One question each for Escape, Open and close.
    EXPECT_EQ(prompter.MessageTexts(), (std::vector<std::string>{kCancel, kCancel, kCancel}));
    // Open asks about the changes first, so after a No the file dialog must not have appeared at
    // all.
    for (const auto& question : prompter.Log())
        EXPECT_NE(question.kind, ui::ScriptedPrompter::Kind::OpenFile);
}

// A project that names a file deleted since it was saved: the user is told which when it
// opens, and the list marks the file "Missing" instead of showing it as an empty one.
TEST_F(BurnProjectTest, OpeningAProjectWithADeletedFileMarksIt) {
    MakeFile(temp / "in/kept.txt", 3000);
    MakeFile(temp / "in/deleted.txt", 3000);
    jobmanager::DataTree tree;
    tree.AddFile(jobmanager::DataTree::kRoot, "kept.txt", (temp / "in/kept.txt").string());
    tree.AddFile(jobmanager::DataTree::kRoot, "deleted.txt", (temp / "in/deleted.txt").string());
    ASSERT_TRUE(jobmanager::CDataProjectFile::SaveFile(temp / "job.vkd", tree));
    // Deleted after the save, so the project names a file that was there when it was written.
    fs::remove(temp / "in/deleted.txt");

    CBurnProject& dialog = Open((temp / "job.vkd").string());
    EXPECT_EQ(prompter.MessageTexts(),
              std::vector<std::string>{"These files of the project no longer exist:\r\n\r\n" +
                                       (temp / "in/deleted.txt").string() +
                                       "\r\n\r\nRemove or replace them before burning."});
    const CFileListCtrl& list = dialog.ProjectList();
    ASSERT_EQ(list.RowCount(), 2);
    // Rows are matched by name, so the check does not depend on their order. The kept file shows
    // 4096 bytes because its 3000 are rounded up to two sectors.
    for (int row = 0; row < list.RowCount(); ++row) {
        const bool deleted = list.GetItemText(row, 0) == "deleted.txt";
        EXPECT_EQ(list.GetItemText(row, 1), deleted ? "Missing" : "4096 bytes") << list.GetItemText(row, 0);
    }
}

}  // namespace
}  // namespace brisquel::editors
