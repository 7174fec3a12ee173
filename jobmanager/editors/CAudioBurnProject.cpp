/*
 * Lays out the audio editor's panes and moves a project between its file and the track list.
 * Opening clears the list, reads the file and shows the album. Saving goes the other way: the
 * album is filled from the editor, the tracks are transcoded, and only then is the file written.
 * The project is marked saved as the last step of either path, so a failure on the way never sets
 * that mark.
 */
#include "jobmanager/editors/CAudioBurnProject.h"

#include "jobmanager/controls/CIEShellListCtrl.h"
#include "jobmanager/controls/CIEShellTreeCtrl.h"
#include "jobmanager/editors/CAudioListCtrl.h"
#include "jobmanager/editors/CSpaceUsedCtrl.h"
#include "jobmanager/lists/CSSplitter.h"
#include "jobmanager/projects/CAudioProjectFile.h"

namespace brisquel::editors {

namespace fs = std::filesystem;

CAudioBurnProject::CAudioBurnProject(ui::Prompter& prompter, fs::path dataFolder, Registrar registrar,
                                     QWidget* parent, std::shared_ptr<controls::ShellFolder> desktop)
    : AudioProjectEditor(prompter, std::move(dataFolder), std::move(registrar), parent, std::move(desktop),
                         "Audio Job Details", kExtension, kFilter) {}

CAudioBurnProject::~CAudioBurnProject() = default;

void CAudioBurnProject::CreatePanes(const QRect& pane) {
    explorerSplitter_ = new lists::CSSplitter(this);
    explorerSplitter_->CreateSplitter(lists::CSSplitter::kHorizontal, this, shellTree_, shellList_,
                                      kExplorerSplitter, pane, 100, 100);
    // The Explorer splitter is itself a pane of this one, so it has to be created first.
    outerSplitter_ = new lists::CSSplitter(this);
    outerSplitter_->CreateSplitter(lists::CSSplitter::kVertical, this, explorerSplitter_, audioList_,
                                   kOuterSplitter, pane, 5, 100);
    // Made while the dialog is being shown: children made now are not shown with it.
    for (QWidget* widget : std::initializer_list<QWidget*>{shellTree_, shellList_, audioList_,
                                                           explorerSplitter_, outerSplitter_})
        widget->show();
}

bool CAudioBurnProject::Open(const std::string& path) {
    AudioList().DeleteAllTracks();
    jobmanager::CAudioProjectFile file;
    if (!file.ReadFile(fs::path(path))) return false;
    ShowAlbum(file, "%s not found!");
    SetSaved();
    return true;
}

bool CAudioBurnProject::Save(const std::string& path) {
    jobmanager::CAudioProjectFile file;
    if (!FillAlbum(file)) {
        ReportSaveFailure(path, "A name, path or text of the project holds a line break");
        return false;
    }
    // A false result ends the save with the project file not yet written. Unlike the failures
    // before and after it, this one is not reported from here.
    if (!TranscodeTracks()) return false;
    std::string error;
    if (!file.SaveFile(fs::path(path), &error)) {
        ReportSaveFailure(path, error);
        return false;
    }
    SetSaved();
    return true;
}

}  // namespace brisquel::editors
