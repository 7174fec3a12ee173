/*
 * Checks the shell list control and the path splitter. Most tests run on real files in a temporary
 * folder, where watching, renaming and opening can be seen on disk; the drag test uses an
 * in-memory namespace so that its paths, and thus the expected bytes, are fixed. The control sits
 * in a parent that records its notifications, and a scripted prompter collects its messages. A
 * test usually changes a setting, fills the list by showing or refilling the folder, and then
 * reads the rows back by name, since row numbers depend on the sort order.
 */
#include <gtest/gtest.h>

#include <QMimeData>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "jobmanager/controls/CIEShellListCtrl.h"
#include "jobmanager/controls/CSplitPath.h"
#include "jobmanager/controls/CWDClipboardData.h"
#include "jobmanager/controls/FakeShellFolder.h"
#include "jobmanager/controls/PosixShellFolder.h"
#include "jobmanager/controls/ShellIcons.h"
#include "platform/ui/ScriptedPrompter.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempRoot.h"

namespace brisquel::controls {
namespace {

namespace fs = std::filesystem;

// Keeps both parameters of each notification as plain numbers. When lParam is an address, the test
// that reads it must know its type and that the object still exists.
class Parent : public QWidget {
public:
    std::vector<std::pair<std::intptr_t, std::intptr_t>> notes;

protected:
    bool event(QEvent* event) override {
        if (event->type() == EventType(UWM_NOTIFY_PARENT)) {
            auto* notify = static_cast<ListNotifyEvent*>(event);
            notes.emplace_back(notify->wParam, notify->lParam);
            return true;
        }
        return QWidget::event(event);
    }
};

class ShellListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureQtApp(); }

    void SetUp() override {
        folder_ = root_ / "home/music";
        fs::create_directories(folder_ / "sub");
        // A folder named like a sound file shows whether a filter looks at the name alone or also
        // at the kind of item.
        fs::create_directories(folder_ / "x.wav");
        // The three sizes sit on the rounding edges: nothing, exactly one kilobyte, and one byte
        // more.
        Write("empty.wav", 0);
        Write("k1024.txt", 1024);
        Write("k1025.WAV", 1025);
        // The parent owns the list as its Qt child, so the fixture does not delete it.
        list_ = new CIEShellListCtrl(&parent_, PosixShellFolder::Desktop());
        list_->SetPrompter(&prompter_);
    }

    void Write(const std::string& name, std::size_t bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk when
        // the helper returns.
        std::ofstream(folder_ / name) << std::string(bytes, 'x');
    }

    int Row(const std::string& name) const {
        for (int row = 0; row < list_->RowCount(); ++row)
            if (list_->GetItemText(row, 0) == name) return row;
        // -1 stands for a name that is not listed, which some tests expect.
        return -1;
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int row = 0; row < list_->RowCount(); ++row) names.push_back(list_->GetItemText(row, 0));
        return names;
    }

    test::TempRoot root_;
    fs::path folder_;
    Parent parent_;
    ui::ScriptedPrompter prompter_;
    CIEShellListCtrl* list_ = nullptr;
};

TEST_F(ShellListTest, ShowsFoldersFirstWithSizesInKilobytes) {
    ASSERT_TRUE(list_->ShowFolderOfPath(folder_.string()));
    EXPECT_EQ(list_->Headings(), "Name|Size|Type|Modified");
    // Folders come before files, so "x.wav" stands ahead of "empty.wav", and names are in order
    // within each group.
    EXPECT_EQ(Names(), (std::vector<std::string>{"sub", "x.wav", "empty.wav", "k1024.txt", "k1025.WAV"}));
    // Sizes are rounded up to whole kilobytes and an empty file still shows 1 KB, while 1025 bytes
    // already make 2 KB. Folders show no size.
    EXPECT_EQ(list_->GetItemText(Row("empty.wav"), 1), "1 KB");
    EXPECT_EQ(list_->GetItemText(Row("k1024.txt"), 1), "1 KB");
    EXPECT_EQ(list_->GetItemText(Row("k1025.WAV"), 1), "2 KB");
    EXPECT_EQ(list_->GetItemText(Row("sub"), 1), "");
    // The expected type text is looked up for another .txt name, so the test does not depend on
    // its wording on this machine.
    EXPECT_EQ(list_->GetItemText(Row("k1024.txt"), 2), ShellIcons::Get().TypeOf("a.txt", false).comment);
    EXPECT_FALSE(list_->GetItemText(Row("k1024.txt"), 3).empty());
    NumberSymbols symbols;
    // 2048 * 1024 + 1 bytes is one byte over 2048 KB, which rounds up to 2049 and is then grouped.
    EXPECT_EQ(CIEShellListCtrl::SizeText(2048 * 1024 + 1, symbols), "2,049 KB");
}

TEST_F(ShellListTest, FilterListsMatchingFilesOnlyAndExcludedTypesLeaveFilesOut) {
    // The empty part before the semicolon is ignored. Folders drop out under a filter, even
    // "x.wav", and the pattern matches "k1025.WAV" in spite of its case.
    list_->SetFilter(";*.wav");
    ASSERT_TRUE(list_->ShowFolderOfPath(folder_.string()));
    EXPECT_EQ(Names(), (std::vector<std::string>{"empty.wav", "k1025.WAV"}));
    // Both patterns mean no filter: folders return, and "*.*" does not demand a dot in the name.
    for (const char* all : {"*.*", "*"}) {
        list_->SetFilter(all);
        list_->Refill();
        EXPECT_EQ(list_->RowCount(), 5) << all;
    }
    // A comma separates patterns too, and one that matches nothing adds nothing.
    list_->SetFilter("*.txt,*.none");
    list_->Refill();
    EXPECT_EQ(Names(), (std::vector<std::string>{"k1024.txt"}));
    list_->SetFilter("");
    // Types are excluded by their displayed text. One of the five entries has this type, which
    // leaves four.
    list_->SetExcludedTypes({ShellIcons::Get().TypeOf("a.txt", false).comment});
    list_->Refill();
    EXPECT_EQ(Row("k1024.txt"), -1);
    EXPECT_EQ(list_->RowCount(), 4);
}

TEST_F(ShellListTest, RefreshesWhenTheWatchedFolderChanges) {
    list_->SetReportChanges(true, "music");
    ASSERT_TRUE(list_->ShowFolderOfPath(folder_.string()));
    // Row 2 is "empty.wav". The new file sorts after it, so the same row must still be selected
    // after the refresh.
    list_->SelectItem(2);
    // The file may be written only once the folder is being watched, or its creation could go
    // unnoticed.
    QTRY_VERIFY(list_->Watcher().directories().contains(QString::fromStdString(folder_.string())));
    Write("new.wav", 1);
    // The QTRY macros keep the event loop running while they wait, which the watcher needs to
    // deliver its change.
    QTRY_COMPARE(list_->RowCount(), 6);
    EXPECT_EQ(list_->SelectedRows(), (std::vector<int>{2}));
    QTRY_VERIFY(!parent_.notes.empty());
    EXPECT_EQ(parent_.notes.back().first, kNotifyListChanged);
    // lParam is the address of a string with the name given to SetReportChanges.
    EXPECT_EQ(*reinterpret_cast<const std::string*>(parent_.notes.back().second), "music");
}

TEST_F(ShellListTest, RenameAlwaysRejectsTheLabelAndRefusesLeavingTheFolder) {
    ASSERT_TRUE(list_->ShowFolderOfPath(folder_.string()));
    // The result says whether the view may take over the typed label. It is false even when the
    // file was renamed, and the new name appears with the next fill.
    EXPECT_FALSE(list_->CanRenameItem(Row("k1024.txt"), 0, "renamed.txt"));
    EXPECT_TRUE(fs::exists(folder_ / "renamed.txt"));
    list_->Refill();
    // "../y" would move the file up into "home", so it is refused with one message and nothing
    // changes on disk.
    EXPECT_FALSE(list_->CanRenameItem(Row("renamed.txt"), 0, "../y"));
    EXPECT_FALSE(fs::exists(root_ / "home/y"));
    EXPECT_EQ(prompter_.MessageTexts().size(), 1u);
    list_->SetHideExtensions(true);
    list_->Refill();
    EXPECT_NE(Row("renamed"), -1);
    // With extensions hidden the row reads "renamed", and the rename must put ".txt" back on the
    // typed name.
    EXPECT_FALSE(list_->CanRenameItem(Row("renamed"), 0, "kept"));
    EXPECT_TRUE(fs::exists(folder_ / "kept.txt"));
}

TEST_F(ShellListTest, DragOfTwoRowsCarriesListsPathsAndText) {
    auto space = FakeShellNamespace::Create();
    space->AddFile("/music/a.wav", 5);
    space->AddFile("/music/b.wav", 5);
    space->AddFolder("/music/sub");
    CIEShellListCtrl list(nullptr, space->Desktop());
    ASSERT_TRUE(list.ShowFolderOfPath("/music"));
    ASSERT_EQ(list.RowCount(), 3);
    QMimeData data;
    // Row 0 is the folder, so rows 1 and 2 are the two files.
    EXPECT_EQ(list.GetDragEffects({1, 2}, data), 7u);
    const CWDClipboardData& formats = CWDClipboardData::Get();
    const auto mime = [&](std::size_t index) { return QString::fromLatin1(formats.GetFormat(index).data()); };
    std::vector<QString> ours;
    // The comparison covers the order of the known formats as well as their presence; others are
    // skipped.
    for (const QString& format : data.formats())
        if (formats.IsKnownFormat(format.toStdString())) ours.push_back(format);
    EXPECT_EQ(ours, (std::vector<QString>{mime(CWDClipboardData::kText), mime(CWDClipboardData::kShellIdList),
                                          mime(CWDClipboardData::kHDrop)}));
    // Two lines of 13 bytes plus four zero bytes make 30. The length is passed explicitly because
    // a QByteArray built from the literal alone would end at the first zero.
    EXPECT_EQ(data.data(mime(CWDClipboardData::kText)),
              QByteArray("/music/a.wav\n/music/b.wav\n\0\0\0\0", 30));
    // The first field, 0x14, is the offset of the names behind a 20-byte header. Two names of 13
    // bytes with their zeros and a closing zero bring the total to 47.
    EXPECT_EQ(data.data(mime(CWDClipboardData::kHDrop)),
              QByteArray("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0/music/a.wav\0/music/b.wav\0\0", 47));
    // The count of 2 covers the files; the parent folder comes on top, which gives three offsets:
    // 20, 30 and 40. Each list takes 10 bytes, terminator included. The literals are split after
    // \x01 because the letters a and b would otherwise be read as further hex digits.
    EXPECT_EQ(data.data(mime(CWDClipboardData::kShellIdList)),
              QByteArray("\x02\0\0\0\x14\0\0\0\x1e\0\0\0\x28\0\0\0\0\0\0\0"
                         "\x08\0\x02music\0\0"
                         "\x08\0\x01"
                         "a.wav\0\0"
                         "\x08\0\x01"
                         "b.wav\0\0",
                         20 + 10 + 10 + 10));
}

TEST_F(ShellListTest, AnswersTheTreeAndPathQueriesAndKeys) {
    auto space = FakeShellNamespace::Create();
    space->AddFile("/music/a.wav", 5);
    CIEShellListCtrl& list = *list_;
    ShellItemData record;
    record.folder = PosixShellFolder::Desktop();
    const auto parsed = record.folder->ParseDisplayName(folder_.string());
    ASSERT_TRUE(parsed);
    // The record describes the folder in two ways: by its full list from the desktop, and by its
    // last item relative to the parent folder.
    record.absolute = *parsed;
    record.folder = record.folder->BindToObject(CShellPidl::ParentPidl(*parsed));
    record.relative = CShellPidl::CopyLastItemID(*parsed);
    CRefreshShellFolder refresh(&record, nullptr);
    // The event carries the address of a local object, which works because sendEvent finishes
    // handling it before returning.
    ListNotifyEvent notify(UWM_NOTIFY_PARENT, kNotifySelection, reinterpret_cast<std::intptr_t>(&refresh));
    QCoreApplication::sendEvent(&list, &notify);
    EXPECT_EQ(notify.answer, 1);
    ASSERT_FALSE(parent_.notes.empty());
    EXPECT_EQ(parent_.notes.front(), (std::pair<std::intptr_t, std::intptr_t>{kNotifyShown, 0}));
    EXPECT_EQ(list.RowCount(), 5);

    // The query is answered in the event itself: the path is filled in and answer is set to 1.
    ShellPathEvent query(UWM_LIST_PATH, "");
    QCoreApplication::sendEvent(&list, &query);
    EXPECT_EQ(query.answer, 1);
    EXPECT_EQ(query.path, folder_.string());

    list.OnBackspace(0);
    EXPECT_EQ(prompter_.MessageTexts(), (std::vector<std::string>{"Needs to be implemented"}));
}

TEST_F(ShellListTest, EnterOpensTheItemThroughTheDesktopOpener) {
    std::vector<std::string> opened;
    // The replaced opener records the file and reports success, so nothing is opened on the
    // desktop.
    list_->GetLauncher().SetOpener([&](const QUrl& url) {
        opened.push_back(url.toLocalFile().toStdString());
        return true;
    });
    Write("run.sh", 3);
    fs::permissions(folder_ / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
    ASSERT_TRUE(list_->ShowFolderOfPath(folder_.string()));
    EXPECT_TRUE(list_->OnReturn(Row("empty.wav")));
    // The executable is accepted too, but does not go through the opener, so the record holds just
    // the sound file.
    EXPECT_TRUE(list_->OnReturn(Row("run.sh")));
    EXPECT_EQ(opened, (std::vector<std::string>{(folder_ / "empty.wav").string()}));
}

TEST_F(ShellListTest, SingleClickSettingSwitchesHotTrackingOnTheNextFill) {
    ASSERT_TRUE(list_->ShowFolderOfPath(folder_.string()));
    // The flag is read when the list is filled, so each change needs a Refill before the style
    // follows.
    list_->Settings().SetFlags(CShellSettings::fDoubleClickInWebView);
    list_->Refill();
    EXPECT_FALSE(list_->ExStyle() & CUIODListCtrl::kHotTracking);
    list_->Settings().SetFlags(0);
    list_->Refill();
    EXPECT_TRUE(list_->ExStyle() & CUIODListCtrl::kHotTracking);
}

TEST(SplitPathTest, SplitsDirectoryNameAndExtension) {
    const CSplitPath path("/music/live/song.take2.wav");
    EXPECT_EQ(path.GetDrive(), "");
    // The directory keeps its closing slash, and the last dot alone splits off the extension, so
    // "song.take2" stays whole.
    EXPECT_EQ(path.GetDirectory(), "/music/live/");
    EXPECT_EQ(path.GetFileName(), "song.take2");
    EXPECT_EQ(path.GetExtension(), ".wav");
    // A dot at the start belongs to the name and does not begin an extension.
    EXPECT_EQ(CSplitPath("/a/.hidden").GetFileName(), ".hidden");
    EXPECT_EQ(CSplitPath("/a/.hidden").GetExtension(), "");
}

}  // namespace
}  // namespace brisquel::controls
