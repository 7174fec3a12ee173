#pragma once

#include "jobmanager/editors/AudioProjectEditor.h"

namespace brisquel::lists {
class CSSplitter;
}

namespace brisquel::editors {

// "Audio Job Details": the modal editor of an audio CD job. The left half is the Explorer
// (folder tree above a file list showing audio files only), the right half the track list;
// the album and the selected track's CD-Text are edited above and below. The creator sets
// the device binding and the project path, runs the dialog and, when it ends with OK, takes
// the project path back as the job's burn file. See AudioProjectEditor for the flow of
// changes, saving and closing. GUI thread only.
class CAudioBurnProject : public AudioProjectEditor {
    Q_OBJECT
public:
    static constexpr const char* kFilter = "Pallimore AudioBurn File (*.vka)|*.vka|";
    static constexpr const char* kExtension = ".vka";
    enum PaneId : int { kExplorerSplitter = 116, kOuterSplitter = 117 };

    // `desktop` none: the file system's namespace.
    CAudioBurnProject(ui::Prompter& prompter, std::filesystem::path dataFolder, Registrar registrar,
                      QWidget* parent = nullptr, std::shared_ptr<controls::ShellFolder> desktop = nullptr);
    ~CAudioBurnProject() override;

    // Shows an audio project's album and tracks (tracks whose files are gone are reported
    // and left out); false, with the list empty, when the file cannot be read.
    bool Open(const std::string& path);
    bool Load(const std::string& path) override { return Open(path); }
    bool Save(const std::string& path) override;

protected:
    void CreatePanes(const QRect& pane) override;

private:
    lists::CSSplitter* explorerSplitter_ = nullptr;
    lists::CSSplitter* outerSplitter_ = nullptr;
};

}  // namespace brisquel::editors
