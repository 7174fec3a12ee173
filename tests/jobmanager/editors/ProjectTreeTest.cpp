/*
 * Each test builds real files in a temporary folder, gives them to a ProjectPane and then compares
 * the tree items, the sector total, the text of the space bar and the recorded messages.
 * OnDropFile is the main way in: with a null target the item lands under the root, with a target
 * it lands in that item's folder. Sizes are counted in 2048-byte sectors, so the expected totals
 * are multiples of 2048 rather than file lengths. The tree items mirror the project held by the
 * tree, which is what gets saved and read back. The later tests reach the same code through Qt
 * drag, clipboard, mouse, focus and key events.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "common/ManualClock.h"
#include "jobmanager/process/CProcessing.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/DataTreeFormat.h"
#include "tests/jobmanager/editors/ProjectFixture.h"

namespace brisquel::editors {
namespace {

using test::MakeFile;
using test::ProjectPane;
namespace fs = std::filesystem;
using jobmanager::DataTree;

constexpr const char* kDuplicate = "Duplicate File/Folder Found";

// A size is rounded up to whole 2048-byte sectors: 1 byte takes one sector, 2048 bytes still take
// one, and 2049 bytes take two, which makes 4096. An empty file takes none.
TEST(ProjectTree, CountsWholeSectors) {
    brisquel::test::TempRoot temp;
    struct Case {
        std::size_t bytes;
        std::uint64_t counted;
    };
    for (const Case c : {Case{1, 2048}, Case{2048, 2048}, Case{0, 0}, Case{2049, 4096}}) {
        MakeFile(temp / "f", c.bytes);
        EXPECT_EQ(CFileTreeCtrl::GetFileSize(temp / "f"), c.counted) << c.bytes;
    }
    // A folder counts as nothing itself, so a total is the sum of the files alone.
    EXPECT_EQ(CFileTreeCtrl::GetFileSize(temp.path()), 0u);
}

TEST(ProjectTree, RootAndEmptyPicture) {
    ProjectPane pane;
    ASSERT_NE(pane.tree.Root(), nullptr);
    EXPECT_EQ(pane.tree.Root()->text().toStdString(), "My Disc");
    EXPECT_EQ(pane.tree.GetTreeItem(pane.tree.Root()).image, 9);
    EXPECT_EQ(pane.tree.GetTreeItem(pane.tree.Root()).selectedImage, 9);
    // A picture number that cannot be used gives false and must not stop a later one from loading;
    // the size shows that the second picture was really read.
    EXPECT_FALSE(pane.tree.SetBackgroundImage(1));
    EXPECT_TRUE(pane.tree.SetBackgroundImage(153));
    EXPECT_EQ(pane.tree.BackgroundImage().size(), QSize(263, 178));
}

// Two items in one folder may not share a name, whatever path they come from, but names that
// differ only in case are two different names. The refused file leaves one message and no item.
TEST(ProjectTree, DuplicatesAreRefusedAndCaseCounts) {
    ProjectPane pane;
    MakeFile(pane.temp / "a/Report.txt", 10);
    MakeFile(pane.temp / "b/Report.txt", 10);
    MakeFile(pane.temp / "c/report.txt", 10);
    pane.tree.OnDropFile(nullptr, (pane.temp / "a/Report.txt").string());
    EXPECT_TRUE(pane.prompter.MessageTexts().empty());
    pane.tree.OnDropFile(nullptr, (pane.temp / "b/Report.txt").string());
    EXPECT_EQ(pane.prompter.MessageTexts(), std::vector<std::string>{kDuplicate});
    pane.tree.OnDropFile(nullptr, (pane.temp / "c/report.txt").string());
    EXPECT_EQ(pane.prompter.MessageTexts().size(), 1u);
    EXPECT_EQ(ProjectPane::Children(pane.tree.Root()),
              (std::vector<std::string>{"Report.txt", "report.txt"}));
    // Two files of 10 bytes take one sector each, 2 * 2048 = 4096, so the refused third file must
    // not have been counted.
    EXPECT_EQ(pane.tree.Total(), 4096u);
    // Three drops leave the count at 3, although one of them added nothing.
    EXPECT_EQ(pane.changes, 3);
}

// A file cannot hold children, so a drop on x.txt goes to its parent, Docs. The files arrive in
// the order x, b, A and must still end up sorted by name, in the tree and in the list alike.
TEST(ProjectTree, DropOntoAFileLandsInItsFolderAndTargetsAreSortedByText) {
    ProjectPane pane;
    MakeFile(pane.temp / "src/Docs/x.txt", 1);
    MakeFile(pane.temp / "src/b.txt", 1);
    MakeFile(pane.temp / "src/A.txt", 1);
    pane.tree.OnDropFile(nullptr, (pane.temp / "src/Docs").string());
    QStandardItem* docs = ProjectPane::Child(pane.tree.Root(), "Docs");
    ASSERT_NE(docs, nullptr);
    QStandardItem* x = ProjectPane::Child(docs, "x.txt");
    ASSERT_NE(x, nullptr);
    pane.tree.OnDropFile(x, (pane.temp / "src/b.txt").string());
    pane.tree.OnDropFile(x, (pane.temp / "src/A.txt").string());
    EXPECT_EQ(ProjectPane::Children(docs), (std::vector<std::string>{"A.txt", "b.txt", "x.txt"}));
    // The list shows the folder the drop went to.
    EXPECT_EQ(pane.ListTexts(), (std::vector<std::string>{"A.txt", "b.txt", "x.txt"}));
    // Three files of 1 byte take 3 * 2048 = 6144 bytes, which is 6.00 Kbytes.
    EXPECT_EQ(pane.bar.Text().toStdString(), "6.00 Kbytes used");
}

// A dropped folder is walked to its full depth. In each folder the subfolders come before the
// files, and names sort without regard to case: alpha stands before Sub, which a plain byte
// comparison would turn round. Links to files are taken as files, while the looping link, the pipe
// and the name with a line break get no item.
TEST(ProjectTree, DroppedFolderKeepsHiddenFilesFoldersFirstAndSkipsLoopsAndFifos) {
    ProjectPane pane;
    const fs::path src = pane.temp / "Album";
    MakeFile(src / "zeta.txt", 3000);
    MakeFile(src / ".hidden", 1);
    MakeFile(src / "Sub/inner.txt", 1);
    MakeFile(src / "alpha/deep/one.txt", 1);
    // Following this link would lead to Album/Sub/loop/Sub/loop and so on, so the walk has to
    // notice that it is back in a folder it came from.
    fs::create_directory_symlink(src, src / "Sub/loop");  // a link back up
    fs::create_symlink(src / "zeta.txt", src / "link-to-file");
    // Opening a pipe for reading waits for a writer, and there is none here, so a walk that opened
    // it would hang.
    ASSERT_EQ(mkfifo((src / "pipe").c_str(), 0600), 0);
    // The project text keeps each name on a line of its own, so a name with a line break could not
    // be stored and read back.
    MakeFile(src / "two\nlines", 1);

    pane.tree.OnDropFile(nullptr, src.string());
    QStandardItem* album = ProjectPane::Child(pane.tree.Root(), "Album");
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(ProjectPane::Children(album),
              (std::vector<std::string>{"alpha", "Sub", ".hidden", "link-to-file", "zeta.txt"}));
    EXPECT_EQ(ProjectPane::Children(ProjectPane::Child(album, "Sub")), std::vector<std::string>{"inner.txt"});
    // Three entries are missing from the tree, yet just one message may appear; the walk goes on
    // to add the rest.
    EXPECT_EQ(pane.prompter.MessageTexts(), std::vector<std::string>{"Error adding file to tree"});
    // zeta 4096, its link 4096, .hidden, inner, one: 2048 each.
    EXPECT_EQ(pane.tree.Total(), 4096u * 2 + 2048u * 3);
}

TEST(ProjectTree, DeletingAFolderTakesItsFilesOffAndTheRootStays) {
    ProjectPane pane;
    MakeFile(pane.temp / "Music/a.flac", 5000);
    MakeFile(pane.temp / "Music/Live/b.flac", 1);
    MakeFile(pane.temp / "notes.txt", 1);
    pane.tree.OnDropFile(nullptr, (pane.temp / "Music").string());
    pane.tree.OnDropFile(nullptr, (pane.temp / "notes.txt").string());
    // 5000 bytes need three sectors, 6144, and the two files of 1 byte need 2048 each.
    ASSERT_EQ(pane.tree.Total(), 6144u + 2048u + 2048u);
    const int changes = pane.changes;

    // The Delete key acts on the selected item, so the selection has to come first. Removing Music
    // must also take off the file in the nested Live folder: 10240 - 6144 - 2048 leaves 2048,
    // reported as a single change for the whole branch.
    pane.tree.SelectItem(ProjectPane::Child(pane.tree.Root(), "Music"));
    QTest::keyClick(&pane.tree, Qt::Key_Delete);
    EXPECT_EQ(pane.tree.Total(), 2048u);
    EXPECT_EQ(pane.bar.Text().toStdString(), "2.00 Kbytes used");
    EXPECT_EQ(ProjectPane::Children(pane.tree.Root()), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(pane.changes, changes + 1);

    // Delete on the root does nothing at all: the root stays, and so does its one remaining child,
    // both in the project and in the tree.
    pane.tree.SelectItem(pane.tree.Root());
    QTest::keyClick(&pane.tree, Qt::Key_Delete);
    EXPECT_NE(pane.tree.Root(), nullptr);
    EXPECT_EQ(pane.tree.Project().item(DataTree::kRoot).children.size(), 1u);
    EXPECT_EQ(pane.tree.Root()->rowCount(), 1);

    // The root takes a new name, and that is what the project stores.
    EXPECT_TRUE(pane.tree.OnEndLabelEdit(pane.tree.Root(), "Backup 2026"));
    std::string text;
    ASSERT_TRUE(jobmanager::WriteDataTree(pane.tree.Project(), &text));
    // "ROOT" with its line end is 5 characters and "Backup 2026" with its own is 12, together 17.
    EXPECT_EQ(text.substr(0, 17), "ROOT\nBackup 2026\n");
    // The name would spill over into the next line of the stored project, so the edit is refused.
    EXPECT_FALSE(pane.tree.OnEndLabelEdit(pane.tree.Root(), "two\nlines"));
}

TEST(ProjectTree, ProcessingWindowAfterTwoSecondsAndCancelKeepsWhatWasAdded) {
    ProjectPane pane;
    ManualClock clock;
    // The clock moves only when the test advances it, so the two seconds pass without any waiting.
    // It has to be set before the drop that reads it.
    pane.tree.SetClock(&clock);
    const fs::path src = pane.temp / "Big";
    for (const char* folder : {"a", "b", "c"}) MakeFile(src / folder / "file.bin", 1);

    std::vector<bool> shown;
    std::vector<std::string> texts;
    // The hook runs once for each folder entered, before that folder's files are added. Time
    // advances at its end, so the next folder is the first to see the new time.
    pane.tree.SetFolderStepHook([&](jobmanager::CProcessing& window) {
        shown.push_back(window.isVisible());
        if (window.isVisible()) {
            texts.push_back(window.findChild<QLabel*>("1031")->text().toStdString());
            window.reject();  // Cancel
        }
        clock.Advance(std::chrono::milliseconds(1500));
    });
    pane.tree.OnDropFile(nullptr, src.string());
    // Big at 0 ms, a at 1500 ms (hidden), b at 3000 ms: shown, with b, cancelled.
    EXPECT_EQ(shown, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(texts, std::vector<std::string>{(src / "b").string()});
    QStandardItem* big = ProjectPane::Child(pane.tree.Root(), "Big");
    ASSERT_NE(big, nullptr);
    // All three subfolders have items although c was never entered: a folder's subfolders are
    // added before the walk goes down into them. Cancelling keeps those items, but b and c stay
    // empty and only the file in a is counted.
    EXPECT_EQ(ProjectPane::Children(big), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ProjectPane::Children(ProjectPane::Child(big, "a")), std::vector<std::string>{"file.bin"});
    EXPECT_TRUE(ProjectPane::Children(ProjectPane::Child(big, "b")).empty());
    EXPECT_EQ(pane.tree.Total(), 2048u);
}

// The size limit gives a warning, not a refusal: 3,000,000,000 bytes is above 2 GB
// (2,147,483,648), and the file still gets its item.
TEST(ProjectTree, LargeFileIsAddedWithTheWarning) {
    ProjectPane pane;
    const fs::path big = pane.temp / "image.iso";
    MakeFile(big, 0);
    fs::resize_file(big, 3'000'000'000ULL);  // sparse
    pane.tree.OnDropFile(nullptr, big.string());
    ASSERT_EQ(pane.prompter.MessageTexts().size(), 1u);
    EXPECT_EQ(
        pane.prompter.MessageTexts()[0],
        "Warning: The file being added is larger than 2 GB.\r\nISO9660 does not support file sizes larger "
        "than 2GB.\r\nThe generated disc or image will be invalid.");
    EXPECT_EQ(ProjectPane::Children(pane.tree.Root()), std::vector<std::string>{"image.iso"});
}

// Saving and reading back must give the same text, order, total and bar. A FILE record is three
// lines, the word, the name and the source path; a FOLDER record has a name and runs to its
// ENDFOLDER, and END closes the root.
TEST(ProjectTree, BuiltProjectIsSavedByteForByteAndReadBack) {
    ProjectPane pane;
    const fs::path src = pane.temp / "Trip Photos";
    MakeFile(src / "Day 1/beach.jpg", 1);
    MakeFile(src / "Day 1/Night/moon.jpg", 1);
    MakeFile(src / ".thumbs", 1);
    MakeFile(pane.temp / "read me.txt", 1);
    pane.tree.OnDropFile(nullptr, src.string());
    pane.tree.OnDropFile(nullptr, (pane.temp / "read me.txt").string());

    const fs::path file = pane.temp / "project.vkd";
    ASSERT_TRUE(jobmanager::CDataProjectFile::SaveFile(file, pane.tree.Project()));
    const std::string s = src.string();
    // Two orders meet here. Items dropped on the root sort by name alone, so "read me.txt"
    // precedes "Trip Photos" though it was dropped later. Inside a dropped folder the subfolders
    // come first, so Night is written before beach.jpg.
    const std::string expected = "ROOT\nMy Disc\nFILE\nread me.txt\n" + (pane.temp / "read me.txt").string() +
                                 "\nFOLDER\nTrip Photos\nFOLDER\nDay 1\nFOLDER\nNight\nFILE\nmoon.jpg\n" + s +
                                 "/Day 1/Night/moon.jpg\nENDFOLDER\nFILE\nbeach.jpg\n" + s +
                                 "/Day 1/beach.jpg\nENDFOLDER\nFILE\n.thumbs\n" + s +
                                 "/.thumbs\nENDFOLDER\nEND\n";
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, expected);

    ProjectPane other;
    ASSERT_TRUE(jobmanager::CDataProjectFile::ReadFile(file, &other.tree.Project()));
    // ReadFile writes straight into the project, so the items, the total and the bar have to be
    // rebuilt from it before they are compared.
    other.tree.Reload();
    std::string again;
    ASSERT_TRUE(jobmanager::WriteDataTree(other.tree.Project(), &again));
    EXPECT_EQ(again, expected);
    EXPECT_EQ(ProjectPane::Children(other.tree.Root()),
              (std::vector<std::string>{"read me.txt", "Trip Photos"}));
    EXPECT_EQ(other.tree.Total(), pane.tree.Total());
    EXPECT_EQ(other.bar.Text(), pane.bar.Text());
}

}  // namespace
}  // namespace brisquel::editors

namespace brisquel::editors {
namespace {

using test::MakeFile;
using test::ProjectPane;

// The point is in viewport coordinates, so events that use it must go to the viewport. Qt gives an
// empty rectangle for an item inside a collapsed folder, so the parents have to be expanded first.
QPoint Centre(CFileTreeCtrl& tree, QStandardItem* item) {
    return tree.visualRect(tree.IndexFromItem(item)).center();
}

TEST(ProjectTreeInput, FilesDraggedFromAFileManagerLandInTheFolderOfTheItemUnderThem) {
    ProjectPane pane;
    MakeFile(pane.temp / "Docs/x.txt", 1);
    MakeFile(pane.temp / "new one.txt", 1);
    pane.tree.OnDropFile(nullptr, (pane.temp / "Docs").string());
    pane.tree.resize(300, 300);
    pane.tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane.tree));
    QStandardItem* docs = ProjectPane::Child(pane.tree.Root(), "Docs");
    pane.tree.expand(pane.tree.IndexFromItem(docs));
    QStandardItem* x = ProjectPane::Child(docs, "x.txt");

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((pane.temp / "new one.txt").string()))});
    const QPoint at = Centre(pane.tree, x);
    // Enter, move and drop are sent in the order of a real drag, all at the centre of x.txt. That
    // item is a file, so the new one must appear beside it in Docs.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane.tree.viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane.tree.viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane.tree.viewport(), &drop);
    EXPECT_EQ(ProjectPane::Children(docs), (std::vector<std::string>{"new one.txt", "x.txt"}));
}

TEST(ProjectTreeInput, MenusPasteRightClickAndFocus) {
    ProjectPane pane;
    MakeFile(pane.temp / "clip/a.txt", 1);
    MakeFile(pane.temp / "clip/b.txt", 1);
    pane.list.NewFolder();
    pane.tree.resize(300, 300);
    pane.tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane.tree));
    pane.tree.expand(pane.tree.IndexFromItem(pane.tree.Root()));

    // Finds an action by the command number kept in its data. A command that is not in the menu
    // fails the test instead of passing as a disabled one.
    auto enabled = [](QMenu& menu, int command) {
        for (QAction* action : menu.actions())
            if (action->data().toInt() == command) return action->isEnabled();
        ADD_FAILURE() << command;
        return false;
    };
    QGuiApplication::clipboard()->clear();
    pane.tree.selectionModel()->clearSelection();
    // Clearing the selection leaves Qt's current item in place, so that is reset as well; the menu
    // must be seen with nothing chosen and nothing to paste.
    pane.tree.selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    {
        auto menu = pane.tree.GetPopupMenu() == 180 ? pane.tree.ContextMenu() : nullptr;
        ASSERT_NE(menu, nullptr);
        std::vector<std::string> texts;
        for (QAction* action : menu->actions()) texts.push_back(action->text().toStdString());
        EXPECT_EQ(texts, (std::vector<std::string>{"&New Folder", "&Rename", "&Paste", "", "Re&move"}));
        EXPECT_FALSE(enabled(*menu, 57637));
        EXPECT_FALSE(enabled(*menu, 32771));
        EXPECT_TRUE(enabled(*menu, 32791));
    }

    // A right click selects the item under it.
    QStandardItem* folder = ProjectPane::Child(pane.tree.Root(), "NewFolder");
    // The context menu that follows is closed as soon as it is up.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    // Started before the click, because a popup that runs its own event loop would hold the test
    // until something closed it.
    closer.start(10);
    QTest::mousePress(pane.tree.viewport(), Qt::RightButton, {}, Centre(pane.tree, folder));
    QTest::mouseRelease(pane.tree.viewport(), Qt::RightButton, {}, Centre(pane.tree, folder));
    EXPECT_EQ(pane.tree.GetSelectedItem(), folder);

    // The clipboard takes ownership of the data, so it is not deleted here.
    auto* clip = new QMimeData;
    clip->setUrls({QUrl::fromLocalFile(QString::fromStdString((pane.temp / "clip/a.txt").string())),
                   QUrl::fromLocalFile(QString::fromStdString((pane.temp / "clip/b.txt").string()))});
    QGuiApplication::clipboard()->setMimeData(clip);
    {
        auto menu = pane.tree.ContextMenu();
        EXPECT_TRUE(enabled(*menu, 57637));
        EXPECT_TRUE(enabled(*menu, 32771));
    }
    // The list's Paste goes to the folder selected in the tree.
    pane.list.OnCommand(57637);
    EXPECT_EQ(ProjectPane::Children(folder), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(pane.ListTexts(), (std::vector<std::string>{"a.txt", "b.txt"}));

    // The list's selection is reported and cleared when the tree takes the focus; Delete in
    // the list removes through the tree.
    std::vector<int> selects;
    QObject::connect(&pane.list, &CFileListCtrl::ProjectSelect,
                     [&](int selected) { selects.push_back(selected); });
    // Row 1 is b.txt, as the list holds a.txt and then b.txt.
    pane.list.SelectItem(1);
    ASSERT_FALSE(selects.empty());
    EXPECT_EQ(selects.back(), 1);
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(&pane.tree, &focus);
    EXPECT_TRUE(pane.list.SelectedRows().empty());
    EXPECT_EQ(selects.back(), 0);
    // The focus event cleared the selection, so b.txt is selected again before the delete event;
    // a.txt with its 2048 bytes is what remains.
    pane.list.SelectItem(1);
    QEvent del(static_cast<QEvent::Type>(controls::UWM_KEY_DELETE));
    QCoreApplication::sendEvent(&pane.list, &del);
    EXPECT_EQ(ProjectPane::Children(folder), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(pane.tree.Total(), 2048u);
    // The clipboard belongs to the whole application, so files left on it would be seen by later
    // tests.
    QGuiApplication::clipboard()->clear();
}

}  // namespace
}  // namespace brisquel::editors
