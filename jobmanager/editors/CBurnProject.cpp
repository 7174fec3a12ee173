/*
 * Runs the data project editor: a shell tree and list on one side, the project's own tree and list
 * on the other. The constructor makes the buttons, the space bar and a placeholder frame; the
 * panes are built at the first show, and a project path set by then is loaded at their end. The
 * project itself lives in the project tree, and loading and saving work on it there. Changes
 * signalled by the tree or the list set the modified flag, which opening, finishing and closing
 * consult before they go on.
 */
#include "jobmanager/editors/CBurnProject.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cstdlib>

#include "jobmanager/controls/CIEShellListCtrl.h"
#include "jobmanager/controls/CIEShellTreeCtrl.h"
#include "jobmanager/editors/CFileListCtrl.h"
#include "jobmanager/editors/CFileTreeCtrl.h"
#include "jobmanager/editors/CSpaceUsedCtrl.h"
#include "jobmanager/editors/ProjectEditorFlow.h"
#include "jobmanager/editors/ProjectMessages.h"
#include "jobmanager/editors/TemporaryProject.h"
#include "jobmanager/lists/CSSplitter.h"
#include "jobmanager/projects/CDataProjectFile.h"

namespace brisquel::editors {

namespace fs = std::filesystem;

namespace {}  // namespace

CBurnProject::CBurnProject(ui::Prompter& prompter, fs::path dataFolder, Registrar registrar, QWidget* parent,
                           std::shared_ptr<controls::ShellFolder> desktop)
    : QDialog(parent),
      prompter_(prompter),
      dataFolder_(std::move(dataFolder)),
      registrar_(std::move(registrar)),
      desktop_(std::move(desktop)) {
    setWindowTitle(QStringLiteral("Data Job Details"));
    setFixedSize(Dlu(0, 0, 529, 329).size());
    struct ButtonSpec {
        ControlId id;
        const char* text;
        int y;
        void (CBurnProject::*handler)();
    };
    // Save has no handler in the table because OnSave returns bool, which does not fit the void
    // member pointer. It is connected through a lambda after the loop.
    const ButtonSpec buttons[] = {
        {kRemove, "&Remove", 209, &CBurnProject::OnRemove},
        {kNewFolder, "&New Folder", 226, &CBurnProject::OnNewFolder},
        {kRename, "Re&name", 243, &CBurnProject::OnRename},
        {kOpen, "&Open", 273, &CBurnProject::OnOpen},
        {kSave, "&Save", 290, nullptr},
        {kFinish, "&Finish", 307, &CBurnProject::OnFinish},
    };
    auto* group = new QGroupBox(this);
    group->setGeometry(Dlu(453, 200, 74, 127));
    for (const ButtonSpec& spec : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(spec.text), this);
        // The id as object name is what Button() searches for, so it must be set for every button
        // used that way.
        button->setObjectName(QString::number(spec.id));
        // Push buttons in a dialog are auto-default otherwise, and Enter would press one of them.
        button->setAutoDefault(false);
        button->setGeometry(Dlu(457, spec.y, 65, 15));
        if (spec.handler) connect(button, &QPushButton::clicked, this, spec.handler);
    }
    connect(Button(kSave), &QPushButton::clicked, this, [this] { OnSave(); });
    spaceBar_ = new CSpaceUsedCtrl(this);
    spaceBar_->setObjectName(QString::number(kSpaceBar));
    spaceBar_->setGeometry(Dlu(4, 315, 446, 12));
    frame_ = new QFrame(this);
    frame_->setObjectName(QString::number(kFrame));
    frame_->setGeometry(Dlu(4, 17, 446, 297));
    for (const auto& [text, x] : {std::pair{"Explorer", 6}, std::pair{"Project", 426}}) {
        auto* label = new QLabel(QString::fromUtf8(text), this);
        label->move(Dlu(x, 7, 0, 0).topLeft());
        label->adjustSize();  // the font decides the width
    }
}

CBurnProject::~CBurnProject() = default;

QRect CBurnProject::Dlu(int x, int y, int width, int height) const {
    // Dialog units: a quarter of the average character width, an eighth of the line height.
    const QFontMetrics metrics = fontMetrics();
    const double horizontal = metrics.averageCharWidth() / 4.0;
    const double vertical = metrics.height() / 8.0;
    // Fractions are cut off. With an average character width of 6 and a line height of 16 the
    // factors are 1.5 and 2, so Dlu(457, 209, 65, 15) gives x 685, y 418, width 97 and height 30.
    return QRect(static_cast<int>(x * horizontal), static_cast<int>(y * vertical),
                 static_cast<int>(width * horizontal), static_cast<int>(height * vertical));
}

QPushButton* CBurnProject::Button(ControlId id) const {
    // The result is null when no direct child has that id. The callers here use it unchecked, so
    // they may ask only for buttons the constructor made.
    return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CBurnProject::showEvent(QShowEvent* event) {
    // The panes are built before the base class handles the event, so they exist by the time it
    // continues with the show.
    OnInitDialog();
    QDialog::showEvent(event);
}

void CBurnProject::OnInitDialog() {
    // A dialog can be shown more than once, and a second pass would build a second set of panes.
    // Until the first pass the pane pointers must not be used, which rules out Load and SaveTo
    // before the dialog is shown.
    if (initialised_) return;
    initialised_ = true;
    // The frame only marks the area for the panes. Its rectangle is handed to each splitter and
    // the frame itself is hidden.
    const QRect pane = frame_->geometry();
    frame_->hide();

    shellTree_ = new controls::CIEShellTreeCtrl(this, desktop_);
    shellTree_->setObjectName(QString::number(kShellTree));
    shellList_ = new controls::CIEShellListCtrl(this, desktop_);
    shellList_->setObjectName(QString::number(kShellList));
    projectTree_ = new CFileTreeCtrl(this);
    projectTree_->setObjectName(QString::number(kProjectTree));
    projectList_ = new CFileListCtrl(this);
    projectList_->setObjectName(QString::number(kProjectList));
    shellTree_->SetPrompter(&prompter_);
    shellList_->SetPrompter(&prompter_);
    projectTree_->SetPrompter(&prompter_);

    // Tree and list each need the other, so both are made first and then linked, before any
    // project is loaded into them.
    projectList_->SetTree(projectTree_);
    projectTree_->SetList(projectList_);
    projectTree_->SetSpaceCtrl(spaceBar_);
    projectTree_->SetBackgroundImage(kDropHintBitmap);
    connect(projectTree_, &CFileTreeCtrl::ProjectChanged, this, &CBurnProject::OnProjectChanged);
    connect(projectList_, &CFileListCtrl::ProjectChanged, this, &CBurnProject::OnProjectChanged);

    // The shell tree's selection goes to the shell list, which shows that folder's files.
    shellTree_->SetNotifyWindow(shellList_);
    shellTree_->PopulateTree("", controls::kCsidlDesktop);

    projectSplitter_ = new lists::CSSplitter(this);
    projectSplitter_->CreateSplitter(lists::CSSplitter::kHorizontal, this, projectTree_, projectList_,
                                     kProjectSplitter, pane, 100, 100);
    explorerSplitter_ = new lists::CSSplitter(this);
    explorerSplitter_->CreateSplitter(lists::CSSplitter::kHorizontal, this, shellTree_, shellList_,
                                      kExplorerSplitter, pane, 100, 100);
    // This splitter takes the other two as its panes, so it is created last.
    outerSplitter_ = new lists::CSSplitter(this);
    outerSplitter_->CreateSplitter(lists::CSSplitter::kVertical, this, explorerSplitter_, projectSplitter_,
                                   kOuterSplitter, pane, 5, 100);
    // Made while the dialog is being shown: children made now are not shown with it.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{shellTree_, shellList_, projectTree_, projectList_, projectSplitter_,
                                         explorerSplitter_, outerSplitter_})
        widget->show();

    spaceBar_->SetText(QString());
    spaceBar_->SetRange(0, 100);
    spaceBar_->SetPos(0);
    spaceBar_->SetCapacity(static_cast<std::int64_t>(capacity_));
    // An empty new project can be neither saved nor finished. This has to come before the load
    // below, which enables Finish through SetSaved.
    Button(kSave)->setEnabled(false);
    Button(kFinish)->setEnabled(false);
    if (EndsWithProjectExtension(projectPath_, kExtension)) Load(projectPath_);
}

bool CBurnProject::Load(const std::string& path) {
    // A file that cannot be read leaves what the reader took, as the job run reads it.
    const bool read = jobmanager::CDataProjectFile::ReadFile(fs::path(path), &projectTree_->Project());
    projectTree_->Reload();
    // Placed after Reload so that a change signalled while the tree is refilled does not leave the
    // project marked as modified. It is also reached when the read failed.
    SetSaved();
    ReportMissingDataFiles(prompter_, projectTree_->Project());
    return read;
}

void CBurnProject::SetSaved() {
    // The flag and the buttons change together: with nothing to save, Save is off, while Finish is
    // on because a saved project can be handed back. OnProjectChanged is the counterpart.
    modified_ = false;
    Button(kSave)->setEnabled(false);
    Button(kFinish)->setEnabled(true);
}

bool CBurnProject::SaveTo(const std::string& path) {
    std::string error;
    if (!jobmanager::CDataProjectFile::SaveFile(fs::path(path), projectTree_->Project(), &error)) {
        // Nothing was written: the changes stay unsaved and the user is told why.
        ReportProjectSaveFailure(prompter_, path, error);
        return false;
    }
    // Only a completed write clears the modified flag; after a failure Save stays as it was.
    SetSaved();
    return true;
}

ui::FileRequest CBurnProject::FileRequest() const {
    ui::FileRequest request;
    request.defaultExtension = kExtension;
    request.filter = kFilter;
    request.startupView = 2;
    return request;
}

void CBurnProject::OnRemove() {
    projectList_->Remove();
}

void CBurnProject::OnNewFolder() {
    projectList_->NewFolder();
}

void CBurnProject::OnRename() {
    projectTree_->RenameSelection();
}

void CBurnProject::OnOpen() {
    // The question about unsaved changes comes before the file prompt. The flag is not cleared
    // here but by Load, so cancelling the prompt leaves both the project and its modified state
    // untouched.
    if (!MayDropChanges(prompter_, modified_)) return;
    const std::optional<std::string> path = prompter_.OpenFile(FileRequest());
    if (!path) return;
    projectPath_ = *path;
    Load(projectPath_);
}

// Asks for a path each time, even when the project already has one. False means either that the
// prompt was cancelled or that the write failed; the finish flow gets this result through its
// saveAs callback.
bool CBurnProject::OnSave() {
    const std::optional<std::string> path = prompter_.SaveFile(FileRequest());
    if (!path) return false;
    projectPath_ = *path;
    return SaveTo(projectPath_);
}

void CBurnProject::OnFinish() {
    // The finish flow is given both ways to save: saveAs prompts for a path, saveTo writes to a
    // given one. The callbacks capture this and the record lives only for this call. The project
    // path is passed by pointer so that the flow can change it, and the dialog ends with OK only
    // when the flow returns true.
    const ProjectFinish finish{.dataFolder = dataFolder_,
                               .extension = kExtension,
                               .registrar = registrar_,
                               .saveAs = [this] { return OnSave(); },
                               .saveTo = [this](const std::string& path) { return SaveTo(path); }};
    if (FinishProject(prompter_, modified_, finish, &projectPath_)) accept();
}

void CBurnProject::OnProjectChanged() {
    modified_ = true;
    // Finish is enabled along with Save, since a project that was never saved can be saved on the
    // way through OnFinish.
    Button(kSave)->setEnabled(true);
    Button(kFinish)->setEnabled(true);
}

void CBurnProject::reject() {
    // The close box and Escape both come here.
    if (!MayDropChanges(prompter_, modified_)) return;
    // Reached only when the changes may be dropped; otherwise the dialog stays open. OnFinish ends
    // through accept() and does not pass here, so its user is not asked a second time.
    QDialog::reject();
}

}  // namespace brisquel::editors
