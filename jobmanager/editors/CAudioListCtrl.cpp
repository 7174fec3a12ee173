/*
 * Keeps the track list of an audio disc and its running play time. A dropped or pasted file passes
 * the extension check, the track limit, the device library's verdict and the shortest-length check
 * before it becomes a row. Each row's time text is also the source of the totals: adding parses it
 * into the audio seconds, deleting parses it again to take the same amount off. Every change of
 * the totals is pushed to the space bar. The item data of a row decides whether it is handed out
 * for transcoding.
 */
#include "jobmanager/editors/CAudioListCtrl.h"

#include <sndfile.h>
#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QResizeEvent>
#include <QTableView>
#include <QUrl>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/controls/ColumnFit.h"
#include "jobmanager/controls/ListMessages.h"
#include "jobmanager/controls/ShellIcons.h"
#include "jobmanager/editors/CFileListCtrl.h"
#include "jobmanager/editors/CFileTreeCtrl.h"
#include "jobmanager/editors/CSpaceUsedCtrl.h"
#include "jobmanager/editors/ProjectMessages.h"
#include "jobmanager/process/CProcessing.h"
#include "platform/ui/Prompter.h"

namespace brisquel::editors {

namespace fs = std::filesystem;

namespace {

// Entries are lower case and carry their dot, because they are compared with what
// fs::path::extension returns. Passing this table is only the first gate: the device library still
// decides whether the file is taken.
constexpr std::array<std::string_view, 24> kAudioExtensions = {
    ".aif", ".au",  ".caf", ".fap", ".flac", ".gsm", ".ircam", ".mp3", ".nist", ".ogg", ".paf", ".pvf",
    ".raw", ".sds", ".sd2", ".sf",  ".snd",  ".svx", ".voc",   ".vox", ".w64",  ".wav", ".wma", ".xi"};

// The title and author stored in the file's tags; empty for files without them.
std::pair<std::string, std::string> ReadTags(const std::string& path) {
    // libsndfile wants the info record's format field zeroed before a file is opened for reading.
    // A file it cannot open yields two empty texts, so the track is still added, only without
    // title and author.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    // sf_get_string returns null for a tag that is not there. The text belongs to the open file,
    // so it is copied into a string before sf_close.
    auto text = [file](int field) {
        const char* value = sf_get_string(file, field);
        return std::string(value ? value : "");
    };
    std::pair<std::string, std::string> tags{text(SF_STR_TITLE), text(SF_STR_ARTIST)};
    sf_close(file);
    return tags;
}

}  // namespace

CAudioListCtrl::CAudioListCtrl(QWidget* parent)
    : CFileDropListCtrl(parent), processing_(std::make_unique<jobmanager::CProcessing>(this)) {
    SetDropMode(kAcceptFiles | kUseCallback, {},
                [this](CFileDropListCtrl&, int index, const std::string& path, int) {
                    return OnFileDropped(index, path);
                });
    InitListCtrl("Filename|Time|Title|Author|Size|Path");
    SetExStyleBit(kGridLines, true);
    SetExStyleBit(kFullRowSelect, true);
    EnableToolTips(true);
    SetMenu(kMenu);
    connect(ReportView()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                // Moving the selection from one row to another reports both a gain and a loss;
                // only the 1 is sent then. A 0 says that a row lost its selection, not that no row
                // is selected any more.
                if (!selected.isEmpty()) emit FileSelection(1);
                if (!deselected.isEmpty() && selected.isEmpty()) emit FileSelection(0);
            });
}

CAudioListCtrl::~CAudioListCtrl() = default;

bool CAudioListCtrl::IsAudioExtension(std::string_view path) {
    const QString extension = QString::fromStdString(fs::path(std::string(path)).extension().string());
    return std::any_of(kAudioExtensions.begin(), kAudioExtensions.end(), [&](std::string_view known) {
        return extension.compare(QString::fromUtf8(known.data(), static_cast<qsizetype>(known.size())),
                                 Qt::CaseInsensitive) == 0;
    });
}

std::string CAudioListCtrl::TimeText(std::uint64_t cdBytes) {
    // One second is 2352 * 75 = 176400 bytes and a begun second is dropped. For example 657090000
    // bytes are 3725 seconds, shown as "1:02:05"; the precision in the format pads minutes and
    // seconds to two digits.
    const std::uint64_t seconds = cdBytes / kSectorBytes / kSectorsPerSecond;
    char text[48];
    std::snprintf(text, sizeof text, "%u:%2.2u:%2.2u", static_cast<unsigned>(seconds / 3600),
                  static_cast<unsigned>(seconds % 3600 / 60), static_cast<unsigned>(seconds % 60));
    return text;
}

std::optional<std::int64_t> CAudioListCtrl::ParseTime(std::string_view text) {
    std::array<std::int64_t, 3> parts{};
    std::size_t part = 0;
    std::size_t start = 0;
    for (;;) {
        // With no further colon, find returns npos and min turns that into the end of the text. A
        // trailing colon, as in "1:02:", leaves an empty last part, which is refused below.
        const std::size_t end = std::min(text.find(':', start), text.size());
        // The part count is tested before parts is written, so a fourth field is refused rather
        // than stored past the array.
        if (part >= parts.size() || end == start) return std::nullopt;
        const char* first = text.data() + start;
        const char* last = text.data() + end;
        auto [next, error] = std::from_chars(first, last, parts[part]);
        // from_chars stops at the first character it cannot use, so "5a" is caught by next !=
        // last. It does accept a minus sign, hence the test for negative values.
        if (error != std::errc() || next != last || parts[part] < 0) return std::nullopt;
        ++part;
        if (end == text.size()) break;
        start = end + 1;
    }
    // All three fields are required: "02:05" is refused, while "1:02:05" gives 3600 + 120 + 5 =
    // 3725. Hours have no upper limit here.
    if (part != 3 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

void CAudioListCtrl::AddTime(std::string_view text) {
    // A malformed time (a damaged project file) counts nothing rather than a made-up length.
    audioSeconds_ += ParseTime(text).value_or(0);
    RefreshSpaceUsed();
}

void CAudioListCtrl::SubTime(std::string_view text) {
    // A malformed text takes nothing off, just as it added nothing. The floor of 0 keeps the total
    // from going negative when more is taken off than was added.
    audioSeconds_ = std::max<std::int64_t>(0, audioSeconds_ - ParseTime(text).value_or(0));
    RefreshSpaceUsed();
}

void CAudioListCtrl::UpdateDataTime(std::uint64_t bytes) {
    // Converts the size of the data part into play time so that it can share the bar with the
    // audio: 1536000 bytes count as 10 seconds.
    dataSeconds_ = static_cast<std::int64_t>(bytes / kDataBytesPerSecond);
    RefreshSpaceUsed();
}

std::uint64_t CAudioListCtrl::CalcBytesUsed() const {
    // Counts the audio tracks only, at the data disc rate rather than the CD audio rate: 60
    // seconds give 9216000 bytes. The data seconds are not included.
    return static_cast<std::uint64_t>(audioSeconds_) * kDataBytesPerSecond;
}

void CAudioListCtrl::RefreshSpaceUsed() {
    // The QPointer is null while no bar has been set and becomes null again when the bar is
    // destroyed; the totals are kept up to date either way.
    if (!bar_) return;
    // Minutes and seconds are added separately, without a carry: 1:40 of audio and 2:30 of data
    // are passed as 3 minutes and 70 seconds.
    bar_->SetTime(static_cast<unsigned>(AudioMinutes() + DataMinutes()),
                  static_cast<unsigned>(AudioSeconds() + DataSeconds()));
}

void CAudioListCtrl::ShowRefused() {
    if (prompter_)
        prompter_->Message("This file is not a supported audio format.\r\n", "", ui::PromptButtons::Ok,
                           ui::PromptIcon::None);
}

void CAudioListCtrl::Say(const std::string& text) {
    if (prompter_) prompter_->Message(text, "", ui::PromptButtons::Ok, ui::PromptIcon::None);
}

int CAudioListCtrl::OnFileDropped(int index, const std::string& path) {
    // Index 0 marks the start of a new drop, so the cancel state and the "list is full" message of
    // the previous drop are reset here and nowhere else.
    if (index == 0) {
        processing_->ResetCancel();
        fullSaid_ = false;
    } else if (processing_->IsCancelled()) {
        return -1;
    }
    // Running the event loop lets the progress window paint and a press of its cancel button
    // arrive. The cancel is looked at only when the next file comes in, so the current file is
    // still finished.
    processing_->show();
    QCoreApplication::processEvents();
    // Every return below this point goes through finish, so the window is hidden again and
    // FileListChanged is sent even for a file that was refused.
    auto finish = [this] {
        QCoreApplication::processEvents();
        processing_->hide();
        emit FileListChanged();
    };
    // A file with an unknown extension is passed over without a message, so a mixed drop does not
    // stop at each of its other files.
    if (!IsAudioExtension(path)) {
        finish();
        return 0;
    }
    const std::string name = fs::path(path).filename().string();
    if (RowCount() >= maxTracks_) {
        // Said once for a drop: the files after it find the list as full.
        if (!fullSaid_)
            Say(maxTracks_ < jobmanager::kMaxAudioCdTracks
                    ? "A mixed CD holds at most " + std::to_string(maxTracks_) +
                          " audio tracks beside its data track: " + name + " was not added."
                    : "An audio CD holds at most " + std::to_string(maxTracks_) + " tracks: " + name +
                          " was not added.");
        fullSaid_ = true;
        finish();
        return 0;
    }
    processing_->SetText(name);
    QCoreApplication::processEvents();

    std::int32_t kind = 0;
    std::uint32_t size = 0;
    // Without a loaded library kind stays 0 and the file is refused. A file that is supported but
    // whose size cannot be had gets -1, which ends in the same refusal.
    if (library_ && library_->IsLoaded()) {
        kind = library_->dllIsAudioFileSupported(0, path.c_str());
        if (kind != 0 && library_->dllGetAudioFileSize(0, path.c_str(), &size) == 0) kind = -1;
    }
    if (kind <= 0) {
        ShowRefused();
        finish();
        return 0;
    }
    if (size < jobmanager::kShortestCdTrackBytes) {
        Say(name + " plays less than 4 seconds, the shortest a CD track plays: it was not added.");
        finish();
        return 0;
    }
    const auto [title, author] = ReadTags(path);
    const std::string time = TimeText(size);
    const int row = AddTextItem(SmallIconFor(path));
    SetItemUserData(row, static_cast<std::uintptr_t>(kind));
    SetItemText(row, kColFilename, name);
    SetItemText(row, kColTime, time);
    SetItemText(row, kColTitle, title);
    SetItemText(row, kColAuthor, author);
    // This is the size of the track as CD audio, not of the source file: 705600 bytes, 4 seconds
    // of play, show as "689KB".
    SetItemText(row, kColSize, std::to_string(size / 1024) + "KB");
    SetItemText(row, kColPath, path);
    // The total is fed the text shown in the row, not the byte count. Deleting the row reads the
    // same text, so exactly the same whole seconds come off again.
    AddTime(time);
    finish();
    return 0;
}

int CAudioListCtrl::SmallIconFor(const std::string& path) {
    controls::ShellIcons& icons = controls::ShellIcons::Get();
    const int index = icons.IndexOf(icons.TypeOf(fs::path(path), false).mimeName);
    // A type met for the first time has just been given its icon.
    Model()->SetImages(icons.Icons());
    return index;
}

std::vector<TRANSCODEFILEINFO> CAudioListCtrl::FilesToTranscode() const {
    std::vector<TRANSCODEFILEINFO> files;
    for (int row = 0; row < RowCount(); ++row)
        if (GetItemUserData(row) == kTrackTranscode)
            files.push_back({GetItemText(row, kColFilename), GetItemText(row, kColPath)});
    return files;
}

void CAudioListCtrl::MarkTranscoded() {
    for (int row = 0; row < RowCount(); ++row)
        if (GetItemUserData(row) == kTrackTranscode) SetItemUserData(row, kTrackBurnable);
}

void CAudioListCtrl::Delete() {
    std::vector<int> rows = SelectedRows();
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    // Rows go from the bottom up, because each removal shifts the rows below it. The time is read
    // before its row is gone.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        SubTime(GetItemText(*it, kColTime));
        DeleteItem(*it);
    }
    // The row now standing where the last removed one stood.
    const int next = std::min(rows.back() - static_cast<int>(rows.size()) + 1, RowCount() - 1);
    // With rows 2 and 4 of six removed, next is 4 - 2 + 1 = 3, where the old row 5 now stands.
    // When the last row went, the new last row is taken; an empty list gives -1 and nothing is
    // selected.
    if (next >= 0) SelectItem(next);
}

void CAudioListCtrl::DeleteAllTracks() {
    DeleteAllItems();
    // Reset directly instead of subtracting row by row. The data seconds stay, as they do not come
    // from the tracks.
    audioSeconds_ = 0;
    RefreshSpaceUsed();
}

void CAudioListCtrl::SwapItems(int a, int b) {
    if (a < 0 || b < 0 || a >= RowCount() || b >= RowCount() || a == b) return;
    for (int column = 0; column < ColumnCount(); ++column) {
        const std::string textA = GetItemText(a, column);
        SetItemText(a, column, GetItemText(b, column));
        SetItemText(b, column, textA);
    }
    // The track kind has to travel with the texts, or the wrong row would be handed out for
    // transcoding.
    const std::uintptr_t dataA = GetItemUserData(a);
    SetItemUserData(a, GetItemUserData(b));
    SetItemUserData(b, dataA);
    QItemSelectionModel* selection = ReportView()->selectionModel();
    // Row a loses the selection and row b becomes selected and current, so the selection follows
    // the track that stood at a.
    selection->select(Model()->index(a, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    selection->setCurrentIndex(Model()->index(b, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

int CAudioListCtrl::IsItemActive() const {
    // SelectedRows is not relied on to be sorted; the topmost selected row counts.
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : *std::min_element(rows.begin(), rows.end());
}

void CAudioListCtrl::Paste() {
    if (!CFileTreeCtrl::ClipboardHasFiles()) return;
    std::vector<std::string> paths;
    // URLs that do not name a local file are skipped, since the drop handler works on file paths.
    for (const QUrl& url : QGuiApplication::clipboard()->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    DropFiles(paths);
}

void CAudioListCtrl::OnListCommand(int command) {
    if (command == kCmdPaste) Paste();
    if (command == kCmdRemove) Delete();
}

std::unique_ptr<QMenu> CAudioListCtrl::LoadMenu(int menuId) {
    if (menuId != kMenu) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    auto add = [&](const char* text, int command, bool enabled) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setData(command);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, command] { OnListCommand(command); });
    };
    // Whether an entry can be used is settled when the menu is built, from the clipboard and
    // selection at that moment.
    add("&Paste", kCmdPaste, CFileTreeCtrl::ClipboardHasFiles());
    add("&Remove", kCmdRemove, !SelectedRows().empty());
    return menu;
}

bool CAudioListCtrl::ShowItemMenu(int row, int, QPoint globalPos) {
    // Only the value -2 is turned away. Any other value, even one that names no row, opens the
    // same menu, which acts on the selection and not on this row.
    if (row == -2) return false;
    ShowContextMenu(globalPos);
    return true;
}

bool CAudioListCtrl::event(QEvent* event) {
    if (static_cast<int>(event->type()) == controls::UWM_KEY_DELETE) {
        // Delete sends no signal itself, so the key's handling sends it afterwards.
        Delete();
        emit FileListChanged();
        return true;
    }
    return CFileDropListCtrl::event(event);
}

// Every caption whole and in view: the columns share the list's width, rather than the name
// taking three quarters and the rest scrolling out of sight.
void CAudioListCtrl::resizeEvent(QResizeEvent* event) {
    // The base class handles the resize first, so that the widths set here are the last ones
    // applied.
    CFileDropListCtrl::resizeEvent(event);
    controls::FitColumnsToWidth(*ReportView(), event->size().width());
}

}  // namespace brisquel::editors
