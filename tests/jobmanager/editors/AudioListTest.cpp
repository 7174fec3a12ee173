/*
 * Runs the audio track list against a fake device library, with the bar for used space and a
 * scripted prompter attached, and separately checks how a list shares its width among columns. Add
 * puts a small file on disk and records the kind and converted size the library will report for
 * it; DropFiles then makes the list ask the library, add or refuse the file and keep its running
 * time. Tracks go through Add before they are dropped, because an unrecorded name is refused. The
 * expected times follow from the recorded sizes, at 176400 bytes a second.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <map>

#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/controls/ColumnFit.h"
#include "jobmanager/controls/ListMessages.h"
#include "jobmanager/editors/CAudioListCtrl.h"
#include "jobmanager/editors/ProjectMessages.h"
#include "jobmanager/process/CProcessing.h"
#include "tests/jobmanager/editors/ProjectFixture.h"
#include "tests/jobmanager/fakedevicelib/FakeDeviceControl.h"

namespace brisquel::editors {
namespace {

using test::MakeFile;
namespace fs = std::filesystem;
using fakedevicelib::FakeCall;
using fakedevicelib::FindArg;

// The list with its context menu reachable.
class MenuAudioList : public CAudioListCtrl {
public:
    // The caller owns the menu. Its entries reflect the selection and clipboard of that moment, so
    // fetch a new one after changing either.
    std::unique_ptr<QMenu> MenuFor() { return LoadMenu(kMenu); }
};

// The track list over the binding of the fake library, whose answers come from a table of
// file names: kind and converted size, kind 0 for files it refuses.
struct AudioListPane {
    AudioListPane() {
        brisquel::test::EnsureQtApp();
        // RTLD_NOLOAD gives a handle only for a library that is already loaded. The library member
        // has loaded it by now, since members are initialized before this body runs, so this is
        // the same instance the list calls and not a second copy.
        handle = dlopen(FAKE_DEVICE_LIB, RTLD_NOW | RTLD_NOLOAD);
        auto entry =
            reinterpret_cast<fakedevicelib::FakeDeviceControl* (*)()>(dlsym(handle, "FakeDeviceLibControl"));
        fake = entry();
        fake->SetHandler("dllIsAudioFileSupported", [this](const FakeCall& call) -> std::uint64_t {
            const auto it = answers.find(fs::path(*FindArg<std::string>(call)).filename().string());
            // Runs in the middle of a drop, after the lookup and before the answer, so a test can
            // step in while a file is being examined.
            if (onSupported) onSupported(call);
            return it == answers.end() ? 0 : it->second.first;
        });
        fake->SetHandler("dllGetAudioFileSize", [this](const FakeCall& call) -> std::uint64_t {
            const auto it = answers.find(fs::path(*FindArg<std::string>(call)).filename().string());
            if (it == answers.end()) return 0;
            *static_cast<std::uint32_t*>(*FindArg<void*>(call)) = it->second.second;
            return 1;
        });
        list.SetDevice(&library);
        list.SetPrompter(&prompter);
        list.SetSpaceUsedCtrl(&bar);
        QObject::connect(&list, &CAudioListCtrl::FileListChanged, [this] { ++changes; });
    }
    ~AudioListPane() {
        // The handlers capture this pane, so the fake is reset here, while the members they use
        // still exist. dlclose then gives back the reference taken by dlopen.
        fake->Reset();
        dlclose(handle);
    }
    std::string Add(const char* name, int kind, std::uint32_t size) {
        // The file itself holds 16 bytes; the length a track seems to have comes from size alone,
        // so a test can claim an hour of audio without writing it.
        MakeFile(temp / name, 16);
        answers[name] = {kind, size};
        return (temp / name).string();
    }
    std::vector<std::string> Column(int column) const {
        std::vector<std::string> texts;
        for (int row = 0; row < list.RowCount(); ++row) texts.push_back(list.GetItemText(row, column));
        return texts;
    }

    brisquel::test::TempRoot temp;
    CRondelineDLL library{FAKE_DEVICE_LIB};
    void* handle = nullptr;
    fakedevicelib::FakeDeviceControl* fake = nullptr;
    std::map<std::string, std::pair<int, std::uint32_t>> answers;
    std::function<void(const FakeCall&)> onSupported;
    ui::ScriptedPrompter prompter;
    CSpaceUsedCtrl bar;
    // Comes after the library, the prompter and the bar, so it is destroyed before them: it has
    // been given pointers to all three.
    MenuAudioList list;
    int changes = 0;
};

TEST(AudioList, AddsTracksWithTimeSizeAndKind) {
    AudioListPane pane;
    ASSERT_TRUE(pane.library.IsLoaded());
    const std::string song = pane.Add("song.WAV", 2, 176400 * 61);
    // 3605 seconds, past the hour, so the hours field is used: 1:00:05. With the 61 seconds of the
    // first file the total is 3666 seconds, or 61 minutes and 6 seconds.
    const std::string other = pane.Add("other.flac", 1, 176400 * 3600 + 176400 * 5);
    fs::create_directory(pane.temp / "folder.wav");
    MakeFile(pane.temp / "notes.txt", 4);
    pane.list.DropFiles(
        {song, (pane.temp / "notes.txt").string(), (pane.temp / "folder.wav").string(), other});

    EXPECT_EQ(pane.list.RowCount(), 2);
    EXPECT_EQ(pane.Column(CAudioListCtrl::kColFilename),
              (std::vector<std::string>{"song.WAV", "other.flac"}));
    EXPECT_EQ(pane.Column(CAudioListCtrl::kColTime), (std::vector<std::string>{"0:01:01", "1:00:05"}));
    EXPECT_EQ(pane.Column(CAudioListCtrl::kColSize),
              (std::vector<std::string>{std::to_string(176400 * 61 / 1024) + "KB",
                                        std::to_string((176400u * 3605) / 1024) + "KB"}));
    EXPECT_EQ(pane.Column(CAudioListCtrl::kColPath), (std::vector<std::string>{song, other}));
    EXPECT_EQ(pane.list.GetItemUserData(0), 2u);
    EXPECT_EQ(pane.list.GetItemUserData(1), 1u);
    EXPECT_TRUE(pane.list.Model()->data(pane.list.Model()->index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_EQ(pane.list.AudioMinutes(), 61);
    EXPECT_EQ(pane.list.AudioSeconds(), 6);
    EXPECT_EQ(pane.bar.Text(), CSpaceUsedCtrl::TimeText(61, 6));
    // The text file and the folder never reach the library, nor a message.
    EXPECT_EQ(pane.fake->CallsOf("dllIsAudioFileSupported").size(), 2u);
    EXPECT_TRUE(pane.prompter.MessageTexts().empty());
    EXPECT_EQ(pane.changes, 3);  // once per file handed to the list
}

TEST(AudioList, TranscodedRowsBecomeBurnable) {
    AudioListPane pane;
    const std::string first = pane.Add("first.mp3", 2, 176400 * 4);
    const std::string plain = pane.Add("plain.wav", 1, 176400 * 4);
    const std::string second = pane.Add("second.ogg", 2, 176400 * 4);
    pane.list.DropFiles({first, plain, second});
    // Rows of kind 2 are listed in list order, and the wav between them is passed over.
    const std::vector<TRANSCODEFILEINFO> files = pane.list.FilesToTranscode();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "first.mp3");
    EXPECT_EQ(files[0].path, first);
    EXPECT_EQ(files[1].path, second);
    pane.list.MarkTranscoded();
    EXPECT_TRUE(pane.list.FilesToTranscode().empty());
    EXPECT_EQ(pane.list.GetItemUserData(0), 1u);
}

TEST(AudioList, RefusedFileShowsMessageAndNextIsAdded) {
    AudioListPane pane;
    const std::string refused = pane.Add("bad.mp3", 0, 0);
    const std::string unsized = pane.Add("unsized.ogg", 1, 0);
    pane.answers.erase("unsized.ogg");
    pane.answers["unsized.ogg"] = {1, 0};
    const std::string good = pane.Add("good.aif", 1, 176400 * 4);
    // Takes the place of the pane's handler to fail for one name. That file passes the kind
    // question and is refused at the size question, the other already at the first; both end in
    // the same message.
    pane.fake->SetHandler("dllGetAudioFileSize", [&](const FakeCall& call) -> std::uint64_t {
        const std::string name = fs::path(*FindArg<std::string>(call)).filename().string();
        if (name == "unsized.ogg") return 0;
        *static_cast<std::uint32_t*>(*FindArg<void*>(call)) = pane.answers[name].second;
        return 1;
    });
    pane.list.DropFiles({refused, unsized, good});
    EXPECT_EQ(pane.Column(CAudioListCtrl::kColFilename), (std::vector<std::string>{"good.aif"}));
    EXPECT_EQ(pane.prompter.MessageTexts(),
              (std::vector<std::string>(2, "This file is not a supported audio format.\r\n")));
}

// The list takes what a CD takes: no track beyond the 99th (the 98th beside a mixed CD's data
// track), said once for a drop, and none that plays less than 4 seconds.
TEST(AudioList, TrackTooManyOrTooShortForACdIsRefusedWithAMessage) {
    for (const int most : {99, 98}) {
        SCOPED_TRACE(most);
        AudioListPane pane;
        if (most != 99) pane.list.SetMaxTracks(most);
        std::vector<std::string> files;
        // 101 files are two too many for 99 and three for 98, yet one message is expected. Names
        // count from 0, so the first refused file bears the number of the limit: t99.wav after t0
        // to t98.
        for (int i = 0; i < 101; ++i)
            files.push_back(pane.Add(("t" + std::to_string(i) + ".wav").c_str(), 1, 176400 * 4));
        pane.list.DropFiles(files);
        EXPECT_EQ(pane.list.RowCount(), most);
        const std::string name = "t" + std::to_string(most) + ".wav";
        EXPECT_EQ(pane.prompter.MessageTexts(),
                  std::vector<std::string>{most == 99 ? "An audio CD holds at most 99 tracks: " + name +
                                                            " was not added."
                                                      : "A mixed CD holds at most 98 audio tracks beside its "
                                                        "data track: " +
                                                            name + " was not added."});
    }
    AudioListPane pane;
    // 705600 bytes are exactly 4 seconds and are accepted; one byte less is refused.
    const std::string tooShort = pane.Add("jingle.wav", 1, 176400 * 4 - 1);
    const std::string shortest = pane.Add("shortest.wav", 1, 176400 * 4);
    pane.list.DropFiles({tooShort, shortest});
    EXPECT_EQ(pane.Column(CAudioListCtrl::kColFilename), (std::vector<std::string>{"shortest.wav"}));
    EXPECT_EQ(pane.prompter.MessageTexts(),
              (std::vector<std::string>{
                  "jingle.wav plays less than 4 seconds, the shortest a CD track plays: it was not added."}));
}

TEST(AudioList, CancelKeepsFilesAlreadyAdded) {
    AudioListPane pane;
    const std::vector<std::string> files = {
        pane.Add("a.wav", 1, 176400 * 4), pane.Add("b.wav", 1, 176400 * 4), pane.Add("c.wav", 1, 176400 * 4)};
    pane.onSupported = [&](const FakeCall& call) {
        // The user presses Cancel while the second file is looked at.
        if (FindArg<std::string>(call)->ends_with("b.wav")) pane.list.Processing().reject();
    };
    pane.list.DropFiles(files);
    // b.wav is still added: Cancel came while it was being looked at, and the drop stops before
    // the next file, so c.wav is left out.
    EXPECT_EQ(pane.Column(CAudioListCtrl::kColFilename), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_FALSE(pane.list.Processing().isVisible());
    // A new drop starts afresh.
    pane.onSupported = nullptr;
    pane.list.DropFiles({files[2]});
    EXPECT_EQ(pane.list.RowCount(), 3);
}

TEST(AudioList, TimeArithmetic) {
    AudioListPane pane;
    pane.list.AddTime("0:01:30");
    pane.list.AddTime("0:01:30");
    EXPECT_EQ(pane.list.AudioMinutes(), 3);
    EXPECT_EQ(pane.list.AudioSeconds(), 0);
    // 3:00 less 0:45 is 2:15, or 135 seconds; at 153600 bytes a second that counts as 20736000
    // bytes used.
    pane.list.SubTime("0:00:45");
    EXPECT_EQ(pane.list.AudioMinutes(), 2);
    EXPECT_EQ(pane.list.AudioSeconds(), 15);
    EXPECT_EQ(pane.list.CalcBytesUsed(), 135u * 153600);
    EXPECT_EQ(pane.bar.Text(), CSpaceUsedCtrl::TimeText(2, 15));
    // Malformed times from a project file count nothing.
    for (const char* bad : {"", "1:30", "x:00:10", "0:61:00", "0:00:5x", "-1:00:00", "0:00:00:01"}) {
        pane.list.AddTime(bad);
        EXPECT_EQ(pane.list.AudioMinutes() * 60 + pane.list.AudioSeconds(), 135) << bad;
    }
    EXPECT_EQ(CAudioListCtrl::ParseTime("12:00:01"), 43201);
    // One byte short of 601 seconds: the unfinished second is dropped, giving 10:00. The bar shows
    // data and audio together, 10:00 and 2:15 making 12:15.
    pane.list.UpdateDataTime(600ull * 153600 + 153599);
    EXPECT_EQ(pane.list.DataMinutes(), 10);
    EXPECT_EQ(pane.list.DataSeconds(), 0);
    EXPECT_EQ(pane.bar.Text(), CSpaceUsedCtrl::TimeText(12, 15));
}

TEST(AudioList, DeleteSwapAndSelection) {
    AudioListPane pane;
    std::vector<std::string> files;
    // The tracks last 1, 2, 3, 4 and 5 minutes, 15 together, so the total shows which rows a
    // deletion took: t2 and t3 leave 8.
    for (const char* name : {"t0.wav", "t1.wav", "t2.wav", "t3.wav", "t4.wav"})
        files.push_back(pane.Add(name, 1, 176400 * 60 * static_cast<std::uint32_t>(files.size() + 1)));
    pane.list.DropFiles(files);
    ASSERT_EQ(pane.list.RowCount(), 5);
    EXPECT_EQ(pane.list.AudioMinutes(), 15);
    EXPECT_EQ(pane.list.IsItemActive(), -1);

    std::vector<int> selections;
    QObject::connect(&pane.list, &CAudioListCtrl::FileSelection,
                     [&](int value) { selections.push_back(value); });
    pane.list.SelectItem(2);
    pane.list.ReportView()->selectionModel()->select(pane.list.Model()->index(3, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(pane.list.IsItemActive(), 2);
    EXPECT_EQ(selections.front(), 1);
    pane.list.Delete();
    EXPECT_EQ(pane.Column(0), (std::vector<std::string>{"t0.wav", "t1.wav", "t4.wav"}));
    EXPECT_EQ(pane.list.AudioMinutes(), 15 - 3 - 4);
    EXPECT_EQ(pane.list.SelectedRows(), (std::vector<int>{2}));  // the row now at the last removed place

    pane.list.Delete();
    EXPECT_EQ(pane.list.SelectedRows(), (std::vector<int>{1}));  // the list became shorter

    // The whole row moves, time included, and the selection goes with t1 from 1 to 0.
    pane.list.SwapItems(1, 0);
    EXPECT_EQ(pane.Column(0), (std::vector<std::string>{"t1.wav", "t0.wav"}));
    EXPECT_EQ(pane.Column(1), (std::vector<std::string>{"0:02:00", "0:01:00"}));
    EXPECT_EQ(pane.list.SelectedRows(), (std::vector<int>{0}));
}

TEST(AudioList, MenuAndDeleteKey) {
    AudioListPane pane;
    pane.list.DropFiles({pane.Add("a.wav", 1, 176400 * 60), pane.Add("b.wav", 1, 176400 * 60)});
    // The clipboard is shared by the whole process, so what an earlier test left there must not
    // enable an entry; the last line clears it for the tests that follow.
    QGuiApplication::clipboard()->clear();
    auto enabled = [&] {
        std::vector<bool> states;
        const std::unique_ptr<QMenu> menu = pane.list.MenuFor();
        for (QAction* action : menu->actions()) states.push_back(action->isEnabled());
        return states;
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false}));
    // Owned by the clipboard once setMimeData has taken it, so it is not deleted here.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(pane.Add("c.wav", 1, 176400 * 60)))});
    QGuiApplication::clipboard()->setMimeData(data);
    pane.list.SelectItem(0);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true}));
    pane.list.OnListCommand(kCmdPaste);
    EXPECT_EQ(pane.list.RowCount(), 3);
    const int changes = pane.changes;
    // sendEvent delivers before it returns, so the event can live on the stack. One press removes
    // the selected row and announces a single change.
    QEvent key(static_cast<QEvent::Type>(controls::UWM_KEY_DELETE));
    QCoreApplication::sendEvent(&pane.list, &key);
    EXPECT_EQ(pane.list.RowCount(), 2);
    EXPECT_EQ(pane.changes, changes + 1);
    QGuiApplication::clipboard()->clear();
}

// The columns share the view: the captions' needs first, the texts' wants only when all fit,
// the name column the rest, never below its caption.
TEST(ListColumns, ShareTheViewCaptionsFirst) {
    // The needs add up to 220. The wants without the name column come to 690, so 1000 leaves it
    // 310, more than the 200 it wants.
    const std::vector<int> needs = {60, 30, 30, 40, 30, 30};
    const std::vector<int> wants = {200, 50, 90, 90, 60, 400};
    struct Case {
        int available;
        std::vector<int> widths;
    };
    // At 400 the texts do not fit, so the other columns take their captions' 160 and the name gets
    // 240. At 100 the result is the needs unchanged, 220 wide and so wider than the view.
    const Case cases[] = {
        {1000, {310, 50, 90, 90, 60, 400}},  // room for every text: the name gets the rest
        {400, {240, 30, 30, 40, 30, 30}},    // too little for the texts: the captions, the name the rest
        {100, {60, 30, 30, 40, 30, 30}},     // too little even for the captions: each whole, the list scrolls
    };
    for (const Case& c : cases)
        EXPECT_EQ(controls::ShareColumns(c.available, needs, wants), c.widths) << c.available;
}

}  // namespace
}  // namespace brisquel::editors
