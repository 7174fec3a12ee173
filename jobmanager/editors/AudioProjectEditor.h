#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Prompter.h"

class CRondelineDLL;
class QLineEdit;
class QFrame;
class QPushButton;

namespace brisquel::controls {
class CIEShellListCtrl;
class CIEShellTreeCtrl;
class ShellFolder;
}  // namespace brisquel::controls
namespace brisquel::jobmanager {
class AudioAlbum;
}

namespace brisquel::editors {

class CAudioListCtrl;
class CSpaceUsedCtrl;

// What the audio and the mixed project editors share: the album and track edits, the track
// list with its Up, Down and Remove buttons, the Explorer panes, the space bar and the
// Open, Save and Finish flow. The derived editor lays out its panes, reads and writes its
// project file (Load, Save) and may add a data part.
//
// The project is modified only by the user: typing in an edit, adding, removing or moving
// tracks. Filling the track edits from the selection is not a change. Finish ends with OK
// only once the project is written (or was not changed): a modified project is saved under
// a name the user picks, or under a temporary name in the data folder that the injected
// registrar deletes when the program ends. A save that fails or whose transcoding the user
// cancels keeps the project modified and the editor open. Closing, Escape and Open ask
// before unsaved changes are dropped. Questions and file choices go through the prompter.
// Children are named by their control ids. GUI thread only.
class AudioProjectEditor : public QDialog {
    Q_OBJECT
public:
    using Registrar = std::function<void(const std::filesystem::path&)>;

    enum ControlId : int {
        kAlbumTitle = 1039,
        kAlbumAuthor = 1038,
        kTrackTitle = 1037,
        kTrackAuthor = 1036,
        kUp = 1023,
        kDown = 1027,
        kRemove = 1018,
        kOpen = 1019,
        kSave = 1050,
        kFinish = 1026,
        kSpaceBar = 1021,
        kFrame = 1048,
        kShellTree = 112,
        kShellList = 114,
        kTrackList = 115,
    };
    // The shell list's pattern list while audio files are picked.
    static constexpr const char* kAudioFilter =
        ";*.aif;*.au;*.caf;*.fap;*.flac;*.gsm;*.ircam;*.mp3;*.nist;*.ogg;*.paf;*.pvf;*.raw;*.sds;*.sd2;*.sf;"
        "*.snd;*.svx;*.voc;*.vox;*.w64;*.wav;*.wma;*.xi";

    ~AudioProjectEditor() override;

    // The device library's binding, handed to the track list and the transcoding dialog.
    void SetDevice(CRondelineDLL* library);
    CRondelineDLL* Device() const { return library_; }
    void SetProjectPath(std::string path) { projectPath_ = std::move(path); }
    const std::string& ProjectPath() const { return projectPath_; }
    bool Modified() const { return modified_; }

    // Builds the panes and loads the project; runs once, when the dialog is first shown.
    void OnInitDialog();
    // Reads a project into the editor; false when the file cannot be read.
    virtual bool Load(const std::string& path) = 0;
    // Writes the project, transcoding first when tracks need it; false (reported) when the
    // file could not be written, false when the user cancelled the transcoding.
    virtual bool Save(const std::string& path) = 0;

    void OnUp();
    void OnDown();
    virtual void OnRemove();
    void OnOpen();
    // False when the user cancelled or the project was not written.
    bool OnSave();
    void OnFinish();
    void OnFileListSelection(int selected);
    void OnFileListChanged();
    void reject() override;

    CAudioListCtrl& AudioList() const { return *audioList_; }
    CSpaceUsedCtrl& SpaceBar() const { return *spaceBar_; }
    controls::CIEShellListCtrl& ShellList() const { return *shellList_; }
    QPushButton* Button(int id) const;
    QLineEdit* Edit(int id) const;

protected:
    // `extension` (".vka") and `filter` name the project files in the file dialogs.
    AudioProjectEditor(ui::Prompter& prompter, std::filesystem::path dataFolder, Registrar registrar,
                       QWidget* parent, std::shared_ptr<controls::ShellFolder> desktop, const char* title,
                       const char* extension, const char* filter);

    // Lays the panes over the placeholder's rectangle (client coordinates).
    virtual void CreatePanes(const QRect& pane) = 0;
    // True when the track edits and Up and Down follow the track list's selection.
    virtual bool TracksShown() const { return true; }

    QRect Dlu(int x, int y, int width, int height) const;
    QPushButton* AddButton(int id, const char* text, int y);
    void showEvent(QShowEvent* event) override;

    // The tracks (from the list) and the album (from the edits) into a project; false when a
    // text holds a line break.
    bool FillAlbum(jobmanager::AudioAlbum& album) const;
    // Empties the list and shows the project's album and tracks; a track whose file is not
    // found is reported with `missingFormat` (one "%s" for the path) and left out.
    void ShowAlbum(const jobmanager::AudioAlbum& album, const char* missingFormat);
    // Runs the transcoding dialog over the rows that need it. True when none needs it or
    // the dialog ended with OK (the converted rows are then burnable as they are).
    bool TranscodeTracks();
    // Reports a file that could not be written.
    void ReportSaveFailure(const std::string& path, const std::string& error);
    void SetModified();
    void SetSaved();
    void UpdateTrackButtons();

    ui::Prompter& prompter_;
    std::filesystem::path dataFolder_;
    Registrar registrar_;
    std::shared_ptr<controls::ShellFolder> desktop_;
    CRondelineDLL* library_ = nullptr;
    std::string projectPath_;
    bool modified_ = false;
    bool initialised_ = false;
    const char* extension_;
    const char* filter_;

    CSpaceUsedCtrl* spaceBar_;
    QFrame* frame_;
    CAudioListCtrl* audioList_ = nullptr;
    controls::CIEShellTreeCtrl* shellTree_ = nullptr;
    controls::CIEShellListCtrl* shellList_ = nullptr;

private:
    ui::FileRequest FileRequest() const;
    void OnTrackEdited(int column, const QString& text);
};

}  // namespace brisquel::editors
