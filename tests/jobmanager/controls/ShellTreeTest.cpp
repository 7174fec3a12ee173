/*
 * Checks the folder tree: which folders it lists and when, how it merges changes, how it selects,
 * notifies and drags, and how it renames on disk. Most tests use an in-memory namespace that
 * counts its listings, so they can prove that collapsed folders are not read; watching and
 * renaming need real folders in a temporary root. A tree is made under a recording parent and then
 * populated. Whatever affects the first fill, such as notify windows, change reports or the
 * hidden-files setting, has to be set between or before these steps. Children appear when a folder
 * is expanded, so tests expand a folder before looking inside it.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "jobmanager/controls/CIEShellTreeCtrl.h"
#include "jobmanager/controls/CUIListCtrlData.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/FakeShellFolder.h"
#include "jobmanager/controls/PosixShellFolder.h"
#include "platform/settings/Key.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::controls {
namespace {

namespace fs = std::filesystem;

// Records the notifications a view sends to it.
class Recorder : public QWidget {
public:
    std::vector<std::pair<std::intptr_t, Pidl>> notes;  // code and the notified folder's list
    // Lists from the event that the second window receives, kept apart from the direct
    // notifications.
    std::vector<Pidl> posted;
    // The texts sent along with change notifications.
    std::vector<std::string> changes;

protected:
    bool event(QEvent* event) override {
        if (event->type() == EventType(UWM_NOTIFY_PARENT)) {
            auto* notify = static_cast<ListNotifyEvent*>(event);
            // Stays null for notifications that do not carry a folder record, so a missing folder
            // differs from the desktop's empty list.
            Pidl pidl;
            // The record belongs to the sender and is reached through an address, so the list is
            // copied while the event is being handled.
            if (notify->wParam == kNotifySelection)
                if (const auto* refresh =
                        dynamic_cast<const CRefreshShellFolder*>(reinterpret_cast<CRefresh*>(notify->lParam)))
                    pidl = refresh->Record()->absolute;
            if (notify->wParam == kNotifyTreeChanged || notify->wParam == kNotifyListChanged)
                changes.push_back(*reinterpret_cast<const std::string*>(notify->lParam));
            notes.emplace_back(notify->wParam, pidl);
            // Marks the notification as handled for the sender, which can read the answer after
            // the event returns.
            notify->answer = 1;
            return true;
        }
        if (event->type() == EventType(UWM_SELECTED_PIDL)) {
            posted.push_back(static_cast<ShellPidlEvent*>(event)->pidl);
            return true;
        }
        return QWidget::event(event);
    }
};

// Reads the direct children in row order, so a comparison checks the sorting too. A null item
// gives an empty result.
std::vector<std::string> Texts(QStandardItem* item) {
    std::vector<std::string> texts;
    for (int row = 0; item && row < item->rowCount(); ++row)
        texts.push_back(item->child(row)->text().toStdString());
    return texts;
}

// Gives null for a null item or a missing name, and a lookup can therefore be used directly as a
// check that a folder is not shown.
QStandardItem* Child(QStandardItem* item, const char* text) {
    for (int row = 0; item && row < item->rowCount(); ++row)
        if (item->child(row)->text() == text) return item->child(row);
    return nullptr;
}

class ShellTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureQtApp(); }

    void SetUp() override {
        space_ = FakeShellNamespace::Create();
        // The names starting with a dot are hidden folders, one at the top level and one below
        // "music".
        for (const char* folder : {"/music/rock/live", "/docs", "/.hidden", "/music/.secret"})
            space_->AddFolder(folder);
        space_->AddFile("/music/song.wav", 10);
        space_->AddFolder("/zip", kAttrCompressed);
        space_->AddFolder("/shared", kAttrShare);
        space_->AddFolder("/ghost", kAttrGhosted);
        space_->AddFolder("/link", kAttrLink);
        // Carries two attributes that each have an overlay, to show which of them wins.
        space_->AddFolder("/both", kAttrShare | kAttrLink);
    }

    CIEShellTreeCtrl& MakeTree(std::shared_ptr<ShellFolder> desktop) {
        // The parent owns the tree, so replacing it also deletes a tree made earlier in the same
        // test.
        parent_ = std::make_unique<Recorder>();
        tree_ = new CIEShellTreeCtrl(parent_.get(), std::move(desktop));
        tree_->SetPrompter(&prompter_);
        return *tree_;
    }
    // Populates the tree at once. Tests that must configure it before the first fill call MakeTree
    // instead.
    CIEShellTreeCtrl& MakeFakeTree() {
        CIEShellTreeCtrl& tree = MakeTree(space_->Desktop());
        EXPECT_TRUE(tree.PopulateTree("", kCsidlDesktop));
        return tree;
    }

    test::TempRoot root_;
    std::shared_ptr<FakeShellNamespace> space_;
    ui::ScriptedPrompter prompter_;
    std::unique_ptr<Recorder> parent_;
    CIEShellTreeCtrl* tree_ = nullptr;
};

TEST_F(ShellTreeTest, PopulatesFoldersOnlyWithButtonsWhereThereAreSubfolders) {
    CIEShellTreeCtrl& tree = MakeFakeTree();
    QStandardItem* root = tree.GetRootItem();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(), "Desktop");
    EXPECT_TRUE(tree.isExpanded(tree.IndexFromItem(root)));
    // Neither the hidden folder nor any file is listed, and the rest is sorted by name.
    EXPECT_EQ(Texts(root),
              (std::vector<std::string>{"both", "docs", "ghost", "link", "music", "shared", "zip"}));
    QStandardItem* docs = Child(root, "docs");
    QStandardItem* music = Child(root, "music");
    // The expand button comes from whether a folder has subfolders to show, not from its rows:
    // "music" has a button while its row count is still 0.
    EXPECT_FALSE(tree.TreeModel()->hasChildren(tree.IndexFromItem(docs)));
    EXPECT_TRUE(tree.TreeModel()->hasChildren(tree.IndexFromItem(music)));
    EXPECT_EQ(music->rowCount(), 0);
    tree.expand(tree.IndexFromItem(music));
    // Expanding lists the folder. ".secret" is hidden and "song.wav" is a file, so one row
    // remains.
    EXPECT_EQ(Texts(music), (std::vector<std::string>{"rock"}));
    EXPECT_EQ(tree.GetItemPath(Child(music, "rock")), "/music/rock");
}

TEST_F(ShellTreeTest, AttributesGiveColourCutAndOverlay) {
    CIEShellTreeCtrl& tree = MakeFakeTree();
    QStandardItem* root = tree.GetRootItem();
    const auto colour = [&](const char* name) { return tree.GetItemRecord(Child(root, name))->TextColor(0); };
    const auto overlay = [&](const char* name) {
        return Child(root, name)->data(CIEFolderTreeCtrl::kOverlayRole).toInt();
    };
    // A compressed folder is drawn in blue, and an ordinary one must not be.
    EXPECT_EQ(colour("zip"), QColor(0, 0, 255));
    EXPECT_NE(colour("docs"), QColor(0, 0, 255));
    EXPECT_TRUE(Child(root, "ghost")->data(CIEFolderTreeCtrl::kCutRole).toBool());
    EXPECT_FALSE(Child(root, "docs")->data(CIEFolderTreeCtrl::kCutRole).toBool());
    EXPECT_EQ(overlay("shared"), 1);
    EXPECT_EQ(overlay("link"), 2);
    // When a folder is both shared and a link, the share overlay takes precedence.
    EXPECT_EQ(overlay("both"), 1);
    EXPECT_EQ(overlay("docs"), 0);
    // Painting with cut items and overlays.
    tree.resize(200, 300);
    // Grabbing renders the widget into a pixmap, which runs the painting code without a visible
    // window.
    EXPECT_FALSE(tree.grab().isNull());
}

TEST_F(ShellTreeTest, RefreshMergesExpandedFoldersAndLeavesCollapsedOnesUnlisted) {
    CIEShellTreeCtrl& tree = MakeFakeTree();
    QStandardItem* root = tree.GetRootItem();
    QStandardItem* music = Child(root, "music");
    tree.expand(tree.IndexFromItem(music));
    // The pointer is kept to show later that the refresh reuses the item and does not build a new
    // one.
    QStandardItem* rock = Child(music, "rock");
    space_->AddFolder("/music/zeta");
    space_->AddFolder("/music/alpha");
    space_->AddFolder("/docs/new");
    space_->AddFolder("/aaa");
    space_->Remove("/ghost");
    // The counts are taken right before the refresh, since populating and expanding have already
    // caused listings.
    const int docsListed = space_->Enumerations("/docs");
    const int musicListed = space_->Enumerations("/music");
    tree.Refresh();
    EXPECT_EQ(Texts(root),
              (std::vector<std::string>{"aaa", "both", "docs", "link", "music", "shared", "zip"}));
    // New folders are inserted at their sorted places on either side of the existing one.
    EXPECT_EQ(Texts(music), (std::vector<std::string>{"alpha", "rock", "zeta"}));
    EXPECT_EQ(Child(music, "rock"), rock);
    // The collapsed folder must not be listed again, and the expanded one exactly once.
    EXPECT_EQ(space_->Enumerations("/docs"), docsListed);
    EXPECT_EQ(space_->Enumerations("/music"), musicListed + 1);
    QStandardItem* docs = Child(root, "docs");
    EXPECT_EQ(docs->rowCount(), 0);
    // "docs" got its first subfolder, so it now has a button, but no rows until it is expanded.
    EXPECT_TRUE(tree.TreeModel()->hasChildren(tree.IndexFromItem(docs)));

    space_->Remove("/music/rock");
    space_->Remove("/music/zeta");
    space_->Remove("/music/alpha");
    tree.Refresh();
    EXPECT_TRUE(Texts(music).empty());
    // ".secret" still exists below "music", but a hidden folder does not keep the button alive.
    EXPECT_FALSE(tree.TreeModel()->hasChildren(tree.IndexFromItem(music)));
}

TEST_F(ShellTreeTest, SelectsByPathLevelByLevel) {
    CIEShellTreeCtrl& tree = MakeFakeTree();
    // Nothing below the root has been expanded yet, so the tree must open "music" and "rock" on
    // its way to "live".
    ShellPathEvent select(UWM_SELECT_PATH, "/music/rock/live");
    QCoreApplication::sendEvent(&tree, &select);
    EXPECT_EQ(select.answer, 1);
    ASSERT_TRUE(tree.GetSelectedItem());
    EXPECT_EQ(tree.GetSelectedItem()->text(), "live");
    EXPECT_TRUE(prompter_.MessageTexts().empty());

    // Another selection and a collapsed "music" set the stage: they show what the failing request
    // below changes and what it leaves alone.
    tree.SelectItem(Child(tree.GetRootItem(), "docs"));
    tree.collapse(tree.IndexFromItem(Child(tree.GetRootItem(), "music")));
    ShellPathEvent hidden(UWM_SELECT_PATH, "/music/.secret");
    QCoreApplication::sendEvent(&tree, &hidden);
    // The path exists in the namespace, so the request is answered with 1, but the tree does not
    // show the folder and reports it as not found. The selection stays on "docs", while "music"
    // remains expanded because the search got that far.
    EXPECT_EQ(hidden.answer, 1);
    EXPECT_EQ(prompter_.MessageTexts(), (std::vector<std::string>{"/music/.secret was not found"}));
    EXPECT_EQ(prompter_.Log().back().icon, ui::PromptIcon::Error);
    EXPECT_EQ(tree.GetSelectedItem()->text(), "docs");
    EXPECT_TRUE(tree.isExpanded(tree.IndexFromItem(Child(tree.GetRootItem(), "music"))));

    ShellPathEvent unknown(UWM_SELECT_PATH, "/nowhere");
    QCoreApplication::sendEvent(&tree, &unknown);
    // A path that cannot be resolved at all is answered with 0 and without a further message.
    EXPECT_EQ(unknown.answer, 0);
    EXPECT_EQ(prompter_.MessageTexts().size(), 1u);
}

TEST_F(ShellTreeTest, HiddenFoldersOnlyWhenTheUserShowsThem) {
    // The setting is written before the tree is populated, so that the first listing already
    // includes the hidden folders.
    settings::Key(settings::Hive::User, "Software\\Trundlebay\\Trundlebay\\Settings")
        .SetDword("ShowHiddenFiles", 1);
    CIEShellTreeCtrl& tree = MakeFakeTree();
    EXPECT_TRUE(Child(tree.GetRootItem(), ".hidden"));
    ShellPathEvent select(UWM_SELECT_PATH, "/music/.secret");
    QCoreApplication::sendEvent(&tree, &select);
    EXPECT_EQ(tree.GetSelectedItem()->text(), ".secret");
}

TEST_F(ShellTreeTest, SelectionNotifiesTheNotifyWindowAndPostsToTheSecond) {
    Recorder notify;
    Recorder second;
    CIEShellTreeCtrl& tree = MakeTree(space_->Desktop());
    // Both windows are set before populating, because the first selection already sends a
    // notification that the test counts.
    tree.SetNotifyWindow(&notify);
    tree.SetSecondWindow(&second);
    ASSERT_TRUE(tree.PopulateTree("", kCsidlDesktop));
    // The notification arrives through the event loop, so pending events have to run before it can
    // be checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(notify.notes.size(), 1u);
    EXPECT_EQ(notify.notes[0].first, kNotifySelection);
    // The desktop is selected first, and its absolute list is the empty one.
    EXPECT_EQ(notify.notes[0].second, (Pidl{0, 0}));
    // With a notify window set, the parent is not told about the selection.
    EXPECT_TRUE(parent_->notes.empty());
    QTRY_COMPARE(second.posted.size(), 1u);

    const Pidl music = CShellPidl::MakeItemID(ItemKind::kFolder, "music");
    ShellPidlEvent select(UWM_SELECT_PIDL, music);
    QCoreApplication::sendEvent(&tree, &select);
    QCoreApplication::processEvents();
    EXPECT_EQ(select.answer, 1);
    ASSERT_EQ(notify.notes.size(), 2u);
    EXPECT_EQ(notify.notes[1].second, music);
    QTRY_COMPARE(second.posted.size(), 2u);
    EXPECT_EQ(second.posted[1], music);
}

TEST_F(ShellTreeTest, DragCarriesPathFileAndIdentifierLists) {
    CIEShellTreeCtrl& tree = MakeFakeTree();
    QStandardItem* music = Child(tree.GetRootItem(), "music");
    tree.expand(tree.IndexFromItem(music));
    QMimeData data;
    // The point is the position of the drag start and reappears in the file list below.
    EXPECT_EQ(tree.OnBeginDragData(TreeDragStart{Child(music, "rock"), QPoint(3, 4), false}, data), 7u);
    const CWDClipboardData& formats = CWDClipboardData::Get();
    std::vector<QString> ours;
    for (const QString& format : data.formats())
        if (formats.IsKnownFormat(format.toStdString())) ours.push_back(format);
    const auto mime = [&](std::size_t index) { return QString::fromLatin1(formats.GetFormat(index).data()); };
    // The tree adds the file list before the identifier list, and the comparison fixes that order.
    EXPECT_EQ(ours, (std::vector<QString>{mime(CWDClipboardData::kText), mime(CWDClipboardData::kHDrop),
                                          mime(CWDClipboardData::kShellIdList)}));
    // The line ends in "\r\n", so 11 characters, 2 for the line end and four zero bytes make 17.
    EXPECT_EQ(data.data(mime(CWDClipboardData::kText)), QByteArray("/music/rock\r\n\0\0\0\0", 17));
    // After the offset of 20 come the coordinates 3 and 4 from the drag start. The header, the
    // name of 11 bytes and two closing zeros add up to 33.
    EXPECT_EQ(data.data(mime(CWDClipboardData::kHDrop)),
              QByteArray("\x14\0\0\0\x03\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\0/music/rock\0\0", 33));
    // One item and its parent need two offsets, 16 and 26. The parent "music" takes 10 bytes, and
    // "rock" takes 2 + 1 + 4 plus the terminator of 2, which is 9.
    EXPECT_EQ(data.data(mime(CWDClipboardData::kShellIdList)),
              QByteArray("\x01\0\0\0\x10\0\0\0\x1a\0\0\0\0\0\0\0"
                         "\x08\0\x02music\0\0"
                         "\x07\0\x02rock\0\0",
                         16 + 10 + 9));
    QMimeData none;
    // The root cannot be dragged, so no effect is allowed.
    EXPECT_EQ(tree.OnBeginDragData(TreeDragStart{tree.GetRootItem(), QPoint(), false}, none), 0u);
}

TEST_F(ShellTreeTest, WatchedFoldersMergeCreatedAndDeletedFolders) {
    const fs::path data = root_ / "home/data";
    fs::create_directories(data / "m");
    CIEShellTreeCtrl& tree = MakeTree(PosixShellFolder::Desktop());
    // Reporting is switched on before the fill, which is when the folder to watch becomes known.
    tree.SetReportChanges(true);
    ASSERT_TRUE(tree.PopulateTree(data.string(), kCsidlDesktop));
    QStandardItem* root = tree.GetRootItem();
    EXPECT_EQ(root->text(), "data");
    // Waiting for the watch comes first, as folders created earlier could be missed.
    QTRY_VERIFY(tree.Watcher().directories().contains(QString::fromStdString(data.string())));
    fs::create_directory(data / "z");
    fs::create_directory(data / "a");
    std::ofstream(data / "file.txt") << "files never show";
    // "a" and "z" must be merged around the existing "m", and the file must not add a row.
    QTRY_COMPARE(Texts(root), (std::vector<std::string>{"a", "m", "z"}));
    fs::remove(data / "m");
    QTRY_COMPARE(Texts(root), (std::vector<std::string>{"a", "z"}));
    ASSERT_FALSE(parent_->changes.empty());
    // No name was given to SetReportChanges, and the text reported is the path of the changed
    // folder.
    EXPECT_EQ(parent_->changes.back(), data.string());
}

TEST_F(ShellTreeTest, RenamesAndMovesFoldersOnDisk) {
    const fs::path data = root_ / "home/data";
    // The inner folder has the same name as the outer one, which would expose a rename that
    // replaces the wrong part of the path.
    fs::create_directories(data / "data/sub");
    CIEShellTreeCtrl& tree = MakeTree(PosixShellFolder::Desktop());
    ASSERT_TRUE(tree.PopulateTree(data.string(), kCsidlDesktop));
    QStandardItem* inner = Child(tree.GetRootItem(), "data");
    ASSERT_TRUE(inner);
    EXPECT_TRUE(tree.OnEndLabelEdit(inner, "x"));
    EXPECT_TRUE(fs::is_directory(data / "x/sub"));
    EXPECT_TRUE(fs::is_directory(data));
    // The item must follow the rename, or later actions would use the path that no longer exists.
    EXPECT_EQ(tree.GetItemPath(inner), (data / "x").string());

    // The typed name would lift the folder out of its parent into "home". It is refused with a
    // message, and the disk stays as it was.
    EXPECT_FALSE(tree.OnEndLabelEdit(inner, "../y"));
    EXPECT_FALSE(fs::exists(root_ / "home/y"));
    EXPECT_FALSE(tree.NotifyFlag());
    ASSERT_EQ(prompter_.MessageTexts().size(), 1u);

    // "sub" has no item until its parent is expanded.
    tree.expand(tree.IndexFromItem(inner));
    QStandardItem* sub = Child(inner, "sub");
    ASSERT_TRUE(sub);
    // "sub" lies inside "inner", so the move is refused with a second message and both folders
    // stay in place.
    EXPECT_FALSE(tree.MoveFolder(inner, sub));
    EXPECT_TRUE(fs::is_directory(data / "x/sub"));
    EXPECT_EQ(prompter_.MessageTexts().size(), 2u);
}

}  // namespace
}  // namespace brisquel::controls
