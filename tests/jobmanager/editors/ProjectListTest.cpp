/*
 * Covers the list that accepts dropped paths and the project list built around a tree. A drop is
 * filtered by mode flags and extension, then goes to a callback or becomes a row. In the project
 * list the rows are the children of the folder selected in the tree, so adding, renaming, removing
 * and opening are checked on both sides.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "tests/jobmanager/editors/ProjectFixture.h"

namespace brisquel::editors {
namespace {

using test::MakeFile;
using test::ProjectPane;
namespace fs = std::filesystem;

// The list's label edit end, as the in-place editor reports it.
class EditableList : public CFileListCtrl {
public:
    using CFileListCtrl::OnEndLabelEdit;
};

TEST(FileDropList, DropFlagsFilterAndDuplicates) {
    brisquel::test::TempRoot temp;
    brisquel::test::EnsureQtApp();
    MakeFile(temp / "song.WAV", 1);
    MakeFile(temp / "notes.txt", 1);
    fs::create_directory(temp / "folder");
    CFileDropListCtrl list;
    list.InitListCtrl("Path");
    // A refused mode must leave the previous one, here 3, in force.
    EXPECT_FALSE(list.SetDropMode(0x20));
    EXPECT_EQ(list.DropMode(), 3u);

    std::vector<std::pair<std::string, int>> seen;
    ASSERT_TRUE(
        list.SetDropMode(0x31, ".wav", [&](CFileDropListCtrl&, int, const std::string& path, int kind) {
            seen.emplace_back(path, kind);
            return 0;
        }));
    // Of the four paths one reaches the callback. The extension matches without regard to case,
    // while the text file, the folder and the missing file are dropped silently.
    list.DropFiles({(temp / "song.WAV").string(), (temp / "notes.txt").string(), (temp / "folder").string(),
                    (temp / "missing.wav").string()});
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{(temp / "song.WAV").string(), 0x80}}));

    ASSERT_TRUE(list.SetDropMode(0x03));
    // The second notes.txt is a duplicate and is ignored, which leaves two rows from three paths.
    list.DropFiles(
        {(temp / "notes.txt").string(), (temp / "folder").string(), (temp / "notes.txt").string()});
    EXPECT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 0), (temp / "folder").string());  // the newest on top
    EXPECT_EQ(list.AddPath((temp / "notes.txt").string()), -1);
    // Compared with 0x03, the added bit 0x04 lets a path appear twice. The result is the new row's
    // index, 0 because new paths go on top, where a refused duplicate gave -1.
    ASSERT_TRUE(list.SetDropMode(0x07));
    EXPECT_EQ(list.AddPath((temp / "notes.txt").string()), 0);
    EXPECT_EQ(list.RowCount(), 3);
}

TEST(FileDropList, ResolvesLinks) {
    brisquel::test::TempRoot temp;
    fs::create_directory(temp / "target");
    // The link stores a relative target, which must be resolved against the link's own folder and
    // not the working directory. A path that is no link gives an empty string.
    fs::create_directory_symlink("target", temp / "relative");
    EXPECT_EQ(CFileDropListCtrl::ResolveShortcut((temp / "relative").string()), (temp / "target").string());
    EXPECT_EQ(CFileDropListCtrl::ResolveShortcut((temp / "target").string()), "");
    EXPECT_EQ(CFileDropListCtrl::ResolveShortcut(""), "");
}

TEST(ProjectList, LinkToAFolderDroppedOnTheListAddsTheFolderToTheSelectedFolder) {
    ProjectPane pane;
    MakeFile(pane.temp / "real/Photos/a.jpg", 1);
    fs::create_directory_symlink(pane.temp / "real/Photos", pane.temp / "Photos link");
    MakeFile(pane.temp / "loose.txt", 1);
    pane.list.NewFolder();
    QStandardItem* folder = ProjectPane::Child(pane.tree.Root(), "NewFolder");
    ASSERT_NE(folder, nullptr);
    pane.tree.SelectItem(folder);
    // The folder is added under its target's name, Photos, not under the name of the link.
    pane.list.DropFiles({(pane.temp / "Photos link").string()});
    QStandardItem* photos = ProjectPane::Child(folder, "Photos");
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(ProjectPane::Children(photos), std::vector<std::string>{"a.jpg"});

    // With a file selected in the tree, a drop goes to that file's folder.
    pane.tree.SelectItem(ProjectPane::Child(photos, "a.jpg"));
    pane.list.DropFiles({(pane.temp / "loose.txt").string()});
    EXPECT_EQ(ProjectPane::Children(photos), (std::vector<std::string>{"a.jpg", "loose.txt"}));
}

TEST(ProjectList, RowsShowCountedSizesInFull) {
    ProjectPane pane;
    const fs::path big = pane.temp / "huge.bin";
    MakeFile(big, 0);
    fs::resize_file(big, 5'000'000'000ULL);  // sparse
    // Queued before the drop, since a message it raises has to be answered while the drop is
    // running.
    pane.prompter.QueueAnswer(ui::PromptAnswer::Ok);
    pane.tree.OnDropFile(nullptr, big.string());
    pane.list.NewFolder();
    ASSERT_EQ(pane.list.RowCount(), 2);
    EXPECT_EQ(pane.list.GetItemText(0, 0), "huge.bin");
    // 5000000000 bytes fill 2441406.25 sectors of 2048, rounded up to 2441407. The result does not
    // fit in 32 bits, so a narrower size type would show here.
    EXPECT_EQ(pane.list.GetItemText(0, 1), "5000001536 bytes");  // whole sectors
    EXPECT_EQ(pane.list.GetItemText(1, 0), "NewFolder");
    EXPECT_EQ(pane.list.GetItemText(1, 1), "0 bytes");
    // The two widths add up to the full 403, so no pixel is lost to rounding.
    EXPECT_EQ(CFileListCtrl::ColumnWidths(403), std::make_pair(300, 103));
}

TEST(ProjectList, NewFolderNamesAndRenaming) {
    ProjectPane pane;
    // Takes the place of the pane's own list, because the handler for a finished label edit is
    // reachable only through this class. Both links, list to tree and tree to list, have to be
    // set.
    EditableList list;
    list.SetTree(&pane.tree);
    pane.tree.SetList(&list);
    for (int i = 0; i < 3; ++i) list.NewFolder();
    std::vector<std::string> rows;
    for (int row = 0; row < list.RowCount(); ++row) rows.push_back(list.GetItemText(row, 0));
    EXPECT_EQ(rows, (std::vector<std::string>{"NewFolder", "NewFolder1", "NewFolder2"}));

    int changes = 0;
    // Connected after the folders were made, so their signals are not counted.
    QObject::connect(&list, &CFileListCtrl::ProjectChanged, [&] { ++changes; });
    // An empty name is not accepted and the old one stays.
    list.OnEndLabelEdit(1, 0, QString());
    EXPECT_EQ(list.GetItemText(1, 0), "NewFolder1");
    list.OnEndLabelEdit(1, 0, QStringLiteral("Scans"));
    EXPECT_EQ(list.GetItemText(1, 0), "Scans");
    EXPECT_TRUE(pane.tree.ChildExists(pane.tree.Root(), "Scans"));
    list.OnEndLabelEdit(1, 0, std::nullopt);  // cancelled
    // Three label edits give three signals, although just one of them changed a name.
    EXPECT_EQ(changes, 3);
}

TEST(ProjectList, RemovingTheLastRowsSelectsTheNewLastAndNeverTheRoot) {
    ProjectPane pane;
    for (int i = 0; i < 4; ++i) pane.list.NewFolder();
    pane.list.SelectItem(2);
    // Adds row 3 to the selection of row 2, so that Remove has two rows to take.
    pane.list.ReportView()->selectionModel()->select(pane.list.Model()->index(3, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    pane.list.Remove();
    EXPECT_EQ(pane.ListTexts(), (std::vector<std::string>{"NewFolder", "NewFolder1"}));
    EXPECT_EQ(ProjectPane::Children(pane.tree.Root()), (std::vector<std::string>{"NewFolder", "NewFolder1"}));
    // Rows 2 and 3 are gone, so the selection moves to the last row left, 1.
    EXPECT_EQ(pane.list.SelectedRows(), std::vector<int>{1});

    // Nothing selected in the list, the root selected in the tree: nothing goes.
    pane.list.ClearSelection();
    pane.tree.SelectItem(pane.tree.Root());
    pane.list.Remove();
    EXPECT_EQ(pane.tree.Root()->rowCount(), 2);
}

TEST(ProjectList, OpenAndGoUpWalkTheTree) {
    ProjectPane pane;
    MakeFile(pane.temp / "Top/Inner/f.txt", 1);
    pane.tree.OnDropFile(nullptr, (pane.temp / "Top").string());
    pane.tree.SelectItem(pane.tree.Root());
    EXPECT_EQ(pane.ListTexts(), std::vector<std::string>{"Top"});
    pane.list.SelectItem(0);
    // Opening a folder selects it in the tree, and the list then shows what it contains.
    pane.list.OpenSelection();
    EXPECT_EQ(pane.ListTexts(), std::vector<std::string>{"Inner"});
    pane.list.OnDblClick(0);
    EXPECT_EQ(pane.ListTexts(), std::vector<std::string>{"f.txt"});
    pane.list.OnDblClick(0);  // a file does nothing
    EXPECT_EQ(pane.ListTexts(), std::vector<std::string>{"f.txt"});
    pane.list.GoUp();
    EXPECT_EQ(pane.ListTexts(), std::vector<std::string>{"Inner"});
    pane.list.GoUp();
    // The first of these two steps goes from Top to the root. The second finds no parent and
    // clears the tree's selection, while the list goes on showing the root's content.
    pane.list.GoUp();
    EXPECT_EQ(pane.tree.GetSelectedItem(), nullptr);
    EXPECT_EQ(pane.ListTexts(), std::vector<std::string>{"Top"});
}

}  // namespace
}  // namespace brisquel::editors
