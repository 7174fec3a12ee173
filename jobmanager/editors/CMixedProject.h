#pragma once

#include "jobmanager/editors/AudioProjectEditor.h"

namespace brisquel::lists {
class CSSplitter;
}

namespace brisquel::editors {

class CFileListCtrl;
class CFileTreeCtrl;

// "Mixed Mode Job Details": the modal editor of a mixed-mode disc, an audio part (album and
// tracks with their CD-Text) and a data part (a file tree). The project half shows either
// the track list (audio mode, the start) or the data panes, project tree above project
// list (data mode), switched by "Audio" and "Data"; the Explorer's file list shows audio
// files in audio mode and everything in data mode. The space bar counts both parts: play
// time in audio mode, bytes in data mode, a second of play taking 153600 bytes. See
// AudioProjectEditor for the flow of changes, saving and closing. GUI thread only.
class CMixedProject : public AudioProjectEditor {
    Q_OBJECT
public:
    static constexpr const char* kFilter = "Pallimore MixedBurn File (*.vkm)|*.vkm|";
    static constexpr const char* kExtension = ".vkm";
    enum MixedId : int {
        kAudioButton = 1152,
        kDataButton = 1153,
        kNewFolder = 1047,
        kRename = 1024,
        kProjectTree = 113,
        kProjectList = 115,
        kDataSplitter = 118,
        kProjectSplitter = 119,
        kExplorerSplitter = 120,
        kOuterSplitter = 121,
    };
    enum Mode : int { kDataMode = 0, kAudioMode = 1 };

    // `desktop` none: the file system's namespace.
    CMixedProject(ui::Prompter& prompter, std::filesystem::path dataFolder, Registrar registrar,
                  QWidget* parent = nullptr, std::shared_ptr<controls::ShellFolder> desktop = nullptr);
    ~CMixedProject() override;

    int GetMode() const { return mode_; }
    // Shows a mixed project (tracks whose files are gone are reported and left out); false
    // when the file cannot be read (what was read of the data part stays).
    bool Load(const std::string& path) override;
    bool Save(const std::string& path) override;

    void OnAudio();
    void OnData();
    void OnNewFolder();
    void OnRename();
    void OnRemove() override;
    void OnProjectChanged();

    CFileTreeCtrl& ProjectTree() const { return *projectTree_; }
    CFileListCtrl& ProjectList() const { return *projectList_; }

protected:
    void CreatePanes(const QRect& pane) override;
    bool TracksShown() const override { return mode_ == kAudioMode; }

private:
    void ShowAudioPane();
    void ShowDataPane();

    int mode_ = kAudioMode;
    CFileTreeCtrl* projectTree_ = nullptr;
    CFileListCtrl* projectList_ = nullptr;
    lists::CSSplitter* dataSplitter_ = nullptr;
    lists::CSSplitter* projectSplitter_ = nullptr;
    lists::CSSplitter* explorerSplitter_ = nullptr;
    lists::CSSplitter* outerSplitter_ = nullptr;
};

}  // namespace brisquel::editors
