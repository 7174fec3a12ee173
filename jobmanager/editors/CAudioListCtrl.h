#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "jobmanager/editors/AudioTranscodeDlg.h"
#include "jobmanager/editors/CFileDropListCtrl.h"
#include "jobmanager/projects/AudioAlbum.h"

class CRondelineDLL;

namespace brisquel::ui {
class Prompter;
}
namespace brisquel::jobmanager {
class CProcessing;
}

namespace brisquel::editors {

class CSpaceUsedCtrl;

// The track list of the audio and mixed project editors. Dropped or pasted audio files are
// asked of the device library (burnable as they are, to be transcoded, or refused) and
// sized as CD audio; each row shows the track's play time and the running total goes to
// the disc space bar. Rows carry their kind as item data: 1 burnable, 2 to transcode,
// 0 read from a project. A file is refused, with a message, when the list already holds as
// many tracks as the CD takes, or when it plays less than the 4 seconds of the shortest CD
// track. GUI thread only.
class CAudioListCtrl : public CFileDropListCtrl {
    Q_OBJECT
public:
    enum Column : int { kColFilename, kColTime, kColTitle, kColAuthor, kColSize, kColPath };
    enum TrackKind : int { kTrackFromProject = 0, kTrackBurnable = 1, kTrackTranscode = 2 };
    static constexpr int kMenu = 182;
    static constexpr int WM_APP_FILESELECTION = 0x8000 + 0x3FD;
    static constexpr int WM_APP_FILELISTCHANGED = 0x8000 + 0x3FE;
    // CD audio bytes per sector and sectors per second; the bytes a second of play takes
    // on a data disc.
    static constexpr std::uint32_t kSectorBytes = 2352;
    static constexpr std::uint32_t kSectorsPerSecond = 75;
    static constexpr std::uint64_t kDataBytesPerSecond = 153600;

    explicit CAudioListCtrl(QWidget* parent = nullptr);
    ~CAudioListCtrl() override;

    void SetSpaceUsedCtrl(CSpaceUsedCtrl* bar) { bar_ = bar; }
    void SetDevice(CRondelineDLL* library) { library_ = library; }
    void SetPrompter(ui::Prompter* prompter) { prompter_ = prompter; }
    // The most tracks the list takes: 99 on an audio CD, 98 beside a mixed CD's data track.
    void SetMaxTracks(int most) { maxTracks_ = most; }
    jobmanager::CProcessing& Processing() const { return *processing_; }

    // The drop handler: adds one file as a track. 0, or -1 when the drop was cancelled.
    int OnFileDropped(int index, const std::string& path);
    // True for the audio file extensions the list takes (any case).
    static bool IsAudioExtension(std::string_view path);
    // The columns' widths in a view `available` pixels wide: each column but the first as
    // wide as its caption needs (`needs`), or as its texts want (`wants`) when every column
    // can have that and stay in view; the first column the rest, never less than its caption.
    static std::vector<int> ColumnWidths(int available, std::span<const int> needs,
                                         std::span<const int> wants);
    // "h:mm:ss" for a CD audio byte count.
    static std::string TimeText(std::uint64_t cdBytes);
    // Seconds of an "h:mm:ss" text; nothing for a malformed text.
    static std::optional<std::int64_t> ParseTime(std::string_view text);

    void AddTime(std::string_view text);
    void SubTime(std::string_view text);
    void UpdateDataTime(std::uint64_t bytes);
    std::uint64_t CalcBytesUsed() const;
    void RefreshSpaceUsed();
    int AudioMinutes() const { return static_cast<int>(audioSeconds_ / 60); }
    int AudioSeconds() const { return static_cast<int>(audioSeconds_ % 60); }
    int DataMinutes() const { return static_cast<int>(dataSeconds_ / 60); }
    int DataSeconds() const { return static_cast<int>(dataSeconds_ % 60); }

    // The index of the file type's small icon in the shell's image list, which the rows use.
    int SmallIconFor(const std::string& path);

    // The rows still to be transcoded, as (name, path), in list order.
    std::vector<TRANSCODEFILEINFO> FilesToTranscode() const;
    // After a complete transcoding run the converted rows are burnable as they are, so that
    // a later save does not convert the converted files again.
    void MarkTranscoded();

    void Delete();
    // Every row gone and the play time back to 0 (before a project is shown).
    void DeleteAllTracks();
    void SwapItems(int a, int b);
    int IsItemActive() const;
    void Paste();
    void OnListCommand(int command);

signals:
    // 1 when a row became selected or focused, 0 when one lost that state.
    void FileSelection(int selected);
    // Files were added, or the Delete key removed rows.
    void FileListChanged();

protected:
    std::unique_ptr<QMenu> LoadMenu(int menuId) override;
    bool ShowItemMenu(int row, int column, QPoint globalPos) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowRefused();
    void Say(const std::string& text);

    std::unique_ptr<jobmanager::CProcessing> processing_;
    CRondelineDLL* library_ = nullptr;
    ui::Prompter* prompter_ = nullptr;
    QPointer<CSpaceUsedCtrl> bar_;
    std::int64_t audioSeconds_ = 0;
    std::int64_t dataSeconds_ = 0;
    int maxTracks_ = jobmanager::kMaxAudioCdTracks;
    bool fullSaid_ = false;  // the list was full for a file of the current drop
};

}  // namespace brisquel::editors
