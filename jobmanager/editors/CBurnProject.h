#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Prompter.h"

class QFrame;
class QPushButton;

namespace brisquel::controls {
class CIEShellListCtrl;
class CIEShellTreeCtrl;
class ShellFolder;
}  // namespace brisquel::controls
namespace brisquel::lists {
class CSSplitter;
}

namespace brisquel::editors {

class CFileListCtrl;
class CFileTreeCtrl;
class CSpaceUsedCtrl;

// "Data Job Details": the modal editor of a data burn job's file tree. The left half is the
// Explorer (folder tree and file list of the file system), the right half the project (the
// project tree and list); the space bar along the bottom counts the project against the
// disc's capacity. The creator sets the project path and the capacity, runs the dialog and,
// when it ends with OK, takes the project path back as the job's burn file.
//
// Finish ends with OK only once the project is written (or was not changed): a modified
// project is saved under a name the user picks, or under a temporary name in the data
// folder that the injected registrar deletes when the program ends. A save that fails is
// reported and keeps the project modified. Closing, Escape and Open ask before unsaved
// changes are dropped. Questions and file choices go through the prompter. Children are
// named by their control ids ("1018", "1021", "113", ...). GUI thread only.
class CBurnProject : public QDialog {
    Q_OBJECT
public:
    using Registrar = std::function<void(const std::filesystem::path&)>;

    static constexpr const char* kFilter = "Pallimore DataBurn File (*.vkd)|*.vkd|";
    static constexpr const char* kExtension = ".vkd";
    // Disc capacities by the job's media: CD, DVD, DVD double layer, BD, BD double layer.
    static constexpr std::uint64_t kCapacityCd = 912261120;
    static constexpr std::uint64_t kCapacityDvd = 5222222222;
    static constexpr std::uint64_t kCapacityDvdDl = 9500000000;
    static constexpr std::uint64_t kCapacityBd = 27941176470;
    static constexpr std::uint64_t kCapacityBdDl = 55882352941;
    enum ControlId : int {
        kRemove = 1018,
        kNewFolder = 1047,
        kRename = 1024,
        kOpen = 1019,
        kSave = 1050,
        kFinish = 1026,
        kSpaceBar = 1021,
        kFrame = 1048,
        kShellTree = 112,
        kProjectTree = 113,
        kShellList = 114,
        kProjectList = 115,
        kProjectSplitter = 118,
        kExplorerSplitter = 119,
        kOuterSplitter = 120,
    };

    // `desktop` none: the file system's namespace.
    CBurnProject(ui::Prompter& prompter, std::filesystem::path dataFolder, Registrar registrar,
                 QWidget* parent = nullptr, std::shared_ptr<controls::ShellFolder> desktop = nullptr);
    ~CBurnProject() override;

    void SetCapacity(std::uint64_t bytes) { capacity_ = bytes; }
    std::uint64_t Capacity() const { return capacity_; }
    void SetProjectPath(std::string path) { projectPath_ = std::move(path); }
    const std::string& ProjectPath() const { return projectPath_; }
    bool Modified() const { return modified_; }

    // Builds the panes and loads the project; runs once, when the dialog is first shown.
    void OnInitDialog();
    bool Load(const std::string& path);
    // False (reported) when the file could not be written.
    bool SaveTo(const std::string& path);

    // The buttons.
    void OnRemove();
    void OnNewFolder();
    void OnRename();
    void OnOpen();
    // False when the user cancelled or the file could not be written.
    bool OnSave();
    void OnFinish();
    void OnProjectChanged();

    void reject() override;

    CFileTreeCtrl& ProjectTree() const { return *projectTree_; }
    CFileListCtrl& ProjectList() const { return *projectList_; }
    CSpaceUsedCtrl& SpaceBar() const { return *spaceBar_; }
    QPushButton* Button(ControlId id) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QRect Dlu(int x, int y, int width, int height) const;
    ui::FileRequest FileRequest() const;
    void SetSaved();

    ui::Prompter& prompter_;
    std::filesystem::path dataFolder_;
    Registrar registrar_;
    std::shared_ptr<controls::ShellFolder> desktop_;
    std::uint64_t capacity_ = kCapacityCd;
    std::string projectPath_;
    bool modified_ = false;
    bool initialised_ = false;

    CSpaceUsedCtrl* spaceBar_;
    QFrame* frame_;
    CFileTreeCtrl* projectTree_ = nullptr;
    CFileListCtrl* projectList_ = nullptr;
    controls::CIEShellTreeCtrl* shellTree_ = nullptr;
    controls::CIEShellListCtrl* shellList_ = nullptr;
    lists::CSSplitter* outerSplitter_ = nullptr;
    lists::CSSplitter* explorerSplitter_ = nullptr;
    lists::CSSplitter* projectSplitter_ = nullptr;
};

}  // namespace brisquel::editors
