/*
 * Runs the editor of a disc with an audio part and a data part. The constructor adds the mode
 * buttons, and CreatePanes nests the panes in splitters and starts in audio mode. From then on
 * mode_ decides which half is shown and which control New Folder, Rename and Remove act on. Both
 * parts share one space bar, so a switch first hands the hidden part's size to the part about to
 * be shown. Load and Save need CreatePanes to have run, because the pane pointers are null until
 * then.
 */
#include "jobmanager/editors/CMixedProject.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "jobmanager/controls/CIEShellListCtrl.h"
#include "jobmanager/controls/CIEShellTreeCtrl.h"
#include "jobmanager/editors/CAudioListCtrl.h"
#include "jobmanager/editors/CFileListCtrl.h"
#include "jobmanager/editors/CFileTreeCtrl.h"
#include "jobmanager/editors/CSpaceUsedCtrl.h"
#include "jobmanager/editors/ProjectEditorFlow.h"
#include "jobmanager/editors/ProjectMessages.h"
#include "jobmanager/lists/CSSplitter.h"
#include "jobmanager/projects/CMixedProjectFile.h"

namespace brisquel::editors {

namespace fs = std::filesystem;

CMixedProject::CMixedProject(ui::Prompter& prompter, fs::path dataFolder, Registrar registrar,
                             QWidget* parent, std::shared_ptr<controls::ShellFolder> desktop)
    : AudioProjectEditor(prompter, std::move(dataFolder), std::move(registrar), parent, std::move(desktop),
                         "Mixed Mode Job Details", kExtension, kFilter) {
    auto* group = new QGroupBox(QStringLiteral("Files"), this);
    group->setGeometry(Dlu(455, 38, 68, 61));
    // The mode buttons are siblings of the group box, not its children, so the box goes to the
    // bottom of the stacking order where it cannot cover them.
    group->lower();
    // A QButtonGroup is exclusive by default, so checking one mode button unchecks the other.
    auto* modes = new QButtonGroup(this);
    for (const auto& [id, text, y] :
         {std::tuple{kAudioButton, "Audio", 52}, std::tuple{kDataButton, "Data", 72}}) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QString::number(id));
        button->setAutoDefault(false);
        button->setCheckable(true);
        button->setGeometry(Dlu(462, y, 53, 18));
        modes->addButton(button);
    }
    connect(Button(kAudioButton), &QPushButton::clicked, this, &CMixedProject::OnAudio);
    connect(Button(kDataButton), &QPushButton::clicked, this, &CMixedProject::OnData);
    connect(AddButton(kNewFolder, "&New Folder", 219), &QPushButton::clicked, this,
            &CMixedProject::OnNewFolder);
    connect(AddButton(kRename, "Re&name", 236), &QPushButton::clicked, this, &CMixedProject::OnRename);
}

CMixedProject::~CMixedProject() = default;

// Relies on shellTree_, shellList_, audioList_ and spaceBar_ existing already. Inner splitters are
// made before the ones that hold them: dataSplitter_ goes into projectSplitter_, which goes into
// outerSplitter_ beside explorerSplitter_.
void CMixedProject::CreatePanes(const QRect& pane) {
    projectTree_ = new CFileTreeCtrl(this);
    projectTree_->setObjectName(QString::number(kProjectTree));
    projectList_ = new CFileListCtrl(this);
    projectList_->setObjectName(QString::number(kProjectList));
    projectTree_->SetPrompter(&prompter_);
    // The list learns its tree before the tree gets the list, because SetList fills the list at
    // once.
    projectList_->SetTree(projectTree_);
    projectTree_->SetList(projectList_);
    projectTree_->SetSpaceCtrl(spaceBar_);
    projectTree_->SetBackgroundImage(kDropHintBitmap);
    connect(projectTree_, &CFileTreeCtrl::ProjectChanged, this, &CMixedProject::OnProjectChanged);
    connect(projectList_, &CFileListCtrl::ProjectChanged, this, &CMixedProject::OnProjectChanged);

    dataSplitter_ = new lists::CSSplitter(this);
    dataSplitter_->CreateSplitter(lists::CSSplitter::kHorizontal, this, projectTree_, projectList_,
                                  kDataSplitter, pane, 50, 50);
    audioList_->SetMaxTracks(jobmanager::kMaxMixedCdAudioTracks);
    projectSplitter_ = new lists::CSSplitter(this);
    projectSplitter_->CreateSplitter(lists::CSSplitter::kHorizontal, this, dataSplitter_, audioList_,
                                     kProjectSplitter, pane, 0, 0);
    explorerSplitter_ = new lists::CSSplitter(this);
    explorerSplitter_->CreateSplitter(lists::CSSplitter::kHorizontal, this, shellTree_, shellList_,
                                      kExplorerSplitter, pane, 50, 50);
    outerSplitter_ = new lists::CSSplitter(this);
    outerSplitter_->CreateSplitter(lists::CSSplitter::kVertical, this, explorerSplitter_, projectSplitter_,
                                   kOuterSplitter, pane, 5, 100);
    // Made while the dialog is being shown: children made now are not shown with it.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{shellTree_, shellList_, projectTree_, projectList_, audioList_,
                                         dataSplitter_, projectSplitter_, explorerSplitter_, outerSplitter_})
        widget->show();
    // Must follow the loop above, which shows both halves of projectSplitter_; run earlier, the
    // hidden data panes would be shown again.
    ShowAudioPane();
    Button(kAudioButton)->setChecked(true);
}

// Switches the mode, the panes and the Explorer filter only; the buttons and the space bar are
// left to the caller. The filter is set before Refill so that the new listing uses it.
void CMixedProject::ShowAudioPane() {
    mode_ = kAudioMode;
    projectSplitter_->HideTopPane();
    projectSplitter_->ShowBottomPane();
    projectSplitter_->SetHorizontalSplit(0);
    shellList_->SetFilter(kAudioFilter);
    shellList_->Refill();
}

void CMixedProject::ShowDataPane() {
    mode_ = kDataMode;
    projectSplitter_->HideBottomPane();
    projectSplitter_->ShowTopPane();
    // The counterpart of the 0 in audio mode: the split moves down by the full height, leaving the
    // room to the data panes on top.
    projectSplitter_->SetHorizontalSplit(outerSplitter_->height());
    shellList_->SetFilter("*.*");
    shellList_->Refill();
}

void CMixedProject::OnAudio() {
    Button(kAudioButton)->setChecked(true);
    // Before CreatePanes there are no panes to switch, so only the button state changes.
    if (!projectSplitter_) return;
    // The data part's bytes become play time beside the tracks' own.
    audioList_->UpdateDataTime(projectTree_->Total());
    ShowAudioPane();
    OnFileListSelection(1);
}

void CMixedProject::OnData() {
    Button(kDataButton)->setChecked(true);
    if (!projectSplitter_) return;
    // The tracks' play time becomes bytes beside the data part's own.
    projectTree_->SetExtra(audioList_->CalcBytesUsed());
    projectTree_->UpdateSpaceBar();
    ShowDataPane();
    // Remove stays usable because OnRemove sends it to the project list in this mode, while Up and
    // Down are switched off with the other track controls.
    Button(kRemove)->setEnabled(true);
    Button(kUp)->setEnabled(false);
    Button(kDown)->setEnabled(false);
    // The track edits belong to the track list, which data mode hides.
    for (int id : {kTrackTitle, kTrackAuthor}) Edit(id)->setEnabled(false);
}

void CMixedProject::OnNewFolder() {
    if (mode_ == kDataMode) projectList_->NewFolder();
}

void CMixedProject::OnRename() {
    if (mode_ == kDataMode) projectTree_->RenameSelection();
}

void CMixedProject::OnRemove() {
    if (mode_ == kDataMode) {
        projectList_->Remove();
        return;
    }
    AudioProjectEditor::OnRemove();
}

void CMixedProject::OnProjectChanged() {
    SetModified();
}

// Empties both parts before reading, so a failed read does not bring the former tracks back.
bool CMixedProject::Load(const std::string& path) {
    projectList_->DeleteAllItems();
    AudioList().DeleteAllTracks();
    jobmanager::CMixedProjectFile file;
    const bool read = file.ReadFile(fs::path(path), &projectTree_->Project());
    // ReadFile fills the DataTree directly, behind the widget's back, so the items are rebuilt
    // even after a failure; otherwise they would carry ids of the former project.
    projectTree_->Reload();
    if (!read) return false;
    ReportMissingDataFiles(prompter_, projectTree_->Project());
    ShowAlbum(file, "File does not exist!!!\r\n\r\n%s");
    audioList_->UpdateDataTime(projectTree_->Total());
    projectTree_->SetExtra(audioList_->CalcBytesUsed());
    // Both conversions above are renewed whatever the mode, but only the visible part may write to
    // the shared bar.
    if (mode_ == kAudioMode)
        audioList_->RefreshSpaceUsed();
    else
        projectTree_->UpdateSpaceBar();
    // Comes last because a ProjectChanged signal raised during loading would mark the project
    // modified through OnProjectChanged.
    SetSaved();
    return true;
}

// Each step can stop the save, and SetSaved is reached only once the file is written, so a failed
// save never counts as saved. The tracks are transcoded before the project file is written.
bool CMixedProject::Save(const std::string& path) {
    jobmanager::CMixedProjectFile file;
    if (!FillAlbum(file)) {
        ReportSaveFailure(path, "A name, path or text of the project holds a line break");
        return false;
    }
    if (!TranscodeTracks()) return false;
    std::string error;
    if (!file.SaveFile(fs::path(path), projectTree_->Project(), &error)) {
        ReportSaveFailure(path, error);
        return false;
    }
    SetSaved();
    return true;
}

}  // namespace brisquel::editors
