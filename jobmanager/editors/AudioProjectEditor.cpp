/*
 * Builds a fixed-size project editor whose track list is the working copy of the project. The
 * constructor makes the edits, buttons and space bar; the panes follow on first show, and only
 * then can a project be loaded. Loading turns an album into list rows, the selected row feeds the
 * track edits, typing goes straight back into that row, and saving reads the rows into an album
 * again. User changes pass through one modified flag, which drives the Save and Finish buttons and
 * the question asked before changes are dropped.
 */
#include "jobmanager/editors/AudioProjectEditor.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "jobmanager/controls/CIEShellListCtrl.h"
#include "jobmanager/controls/CIEShellTreeCtrl.h"
#include "jobmanager/editors/AudioTranscodeDlg.h"
#include "jobmanager/editors/CAudioListCtrl.h"
#include "jobmanager/editors/CSpaceUsedCtrl.h"
#include "jobmanager/editors/ProjectEditorFlow.h"
#include "jobmanager/editors/TemporaryProject.h"
#include "jobmanager/projects/AudioAlbum.h"

namespace brisquel::editors {

namespace fs = std::filesystem;

namespace {}  // namespace

AudioProjectEditor::AudioProjectEditor(ui::Prompter& prompter, fs::path dataFolder, Registrar registrar,
                                       QWidget* parent, std::shared_ptr<controls::ShellFolder> desktop,
                                       const char* title, const char* extension, const char* filter)
    : QDialog(parent),
      prompter_(prompter),
      dataFolder_(std::move(dataFolder)),
      registrar_(std::move(registrar)),
      desktop_(std::move(desktop)),
      extension_(extension),
      filter_(filter) {
    setWindowTitle(QString::fromUtf8(title));
    // Sizes and places here are in dialog units, which Dlu turns into pixels from the dialog's
    // font, so the layout scales with that font.
    setFixedSize(Dlu(0, 0, 529, 329).size());
    struct EditSpec {
        ControlId id;
        const char* label;
        int labelX;
        int labelY;
        int y;
    };
    const EditSpec edits[] = {
        {kAlbumTitle, "Album Title:", 3, 4, 2},
        {kAlbumAuthor, "Author:", 17, 20, 17},
        {kTrackTitle, "Track Title:", 4, 298, 295},
        {kTrackAuthor, "Author:", 17, 315, 312},
    };
    // The edits start after the widest label: the font decides the labels' widths.
    int left = Dlu(43, 0, 0, 0).x();
    // Two passes are needed: each label must be placed and measured before any edit can be placed,
    // since all edits share the left edge that the widest label decides.
    for (const EditSpec& spec : edits) {
        auto* label = new QLabel(QString::fromUtf8(spec.label), this);
        label->move(Dlu(spec.labelX, spec.labelY, 0, 0).topLeft());
        label->adjustSize();
        left = std::max(left, label->geometry().right() + 4);
    }
    for (const EditSpec& spec : edits) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(spec.id));
        const QRect place = Dlu(43, spec.y, 406, 14);
        // Only the left edge moves. The right edge stays where an edit starting at unit 43 would
        // end, so wider labels make the edits narrower instead of pushing them under the button
        // column.
        edit->setGeometry(QRect(QPoint(left, place.top()), place.bottomRight()));
    }
    // Only the user's typing is a change; texts the editor puts in are not.
    connect(Edit(kAlbumTitle), &QLineEdit::textEdited, this, [this] { SetModified(); });
    connect(Edit(kAlbumAuthor), &QLineEdit::textEdited, this, [this] { SetModified(); });
    connect(Edit(kTrackTitle), &QLineEdit::textEdited, this,
            [this](const QString& text) { OnTrackEdited(CAudioListCtrl::kColTitle, text); });
    connect(Edit(kTrackAuthor), &QLineEdit::textEdited, this,
            [this](const QString& text) { OnTrackEdited(CAudioListCtrl::kColAuthor, text); });

    connect(AddButton(kUp, "&Up", 168), &QPushButton::clicked, this, &AudioProjectEditor::OnUp);
    connect(AddButton(kDown, "&Down", 185), &QPushButton::clicked, this, &AudioProjectEditor::OnDown);
    connect(AddButton(kRemove, "&Remove", 202), &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(AddButton(kOpen, "&Open", 275), &QPushButton::clicked, this, &AudioProjectEditor::OnOpen);
    connect(AddButton(kSave, "&Save", 292), &QPushButton::clicked, this, [this] { OnSave(); });
    QPushButton* finish = AddButton(kFinish, "&Finish", 309);
    // AddButton turns auto-default off, so focus on another button does not take the default role
    // away from Finish, and Enter in an edit presses Finish.
    finish->setDefault(true);
    connect(finish, &QPushButton::clicked, this, &AudioProjectEditor::OnFinish);

    spaceBar_ = new CSpaceUsedCtrl(this);
    spaceBar_->setObjectName(QString::number(kSpaceBar));
    spaceBar_->setGeometry(Dlu(2, 281, 447, 12));
    frame_ = new QFrame(this);
    frame_->setObjectName(QString::number(kFrame));
    frame_->setGeometry(Dlu(2, 46, 447, 234));
    auto* explorer = new QLabel(QStringLiteral("Explorer"), this);
    explorer->move(Dlu(4, 36, 0, 0).topLeft());
    explorer->adjustSize();
    // "Project" ends where the panes end, whatever the font's width: the mixed editor's
    // "Files" group starts just right of there.
    auto* project = new QLabel(QStringLiteral("Project"), this);
    // The label must have its final width before the move, because its left position is computed
    // back from the right edge of the frame.
    project->adjustSize();
    project->move(frame_->geometry().right() + 1 - project->width(), Dlu(0, 36, 0, 0).y());
}

AudioProjectEditor::~AudioProjectEditor() = default;

QRect AudioProjectEditor::Dlu(int x, int y, int width, int height) const {
    // Dialog units: a quarter of the average character width, an eighth of the line height.
    const QFontMetrics metrics = fontMetrics();
    // With an average character width of 7 and a line height of 16 the factors are 1.75 and 2.0,
    // so the button at (457, 168) sized 65 by 15 lands at (799, 336) with 113 by 30 pixels;
    // fractions are cut off.
    const double horizontal = metrics.averageCharWidth() / 4.0;
    const double vertical = metrics.height() / 8.0;
    return QRect(static_cast<int>(x * horizontal), static_cast<int>(y * vertical),
                 static_cast<int>(width * horizontal), static_cast<int>(height * vertical));
}

QPushButton* AudioProjectEditor::AddButton(int id, const char* text, int y) {
    auto* button = new QPushButton(QString::fromUtf8(text), this);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    button->setGeometry(Dlu(457, y, 65, 15));
    return button;
}

QPushButton* AudioProjectEditor::Button(int id) const {
    // The decimal control id is the object name. Searching direct children only keeps a widget
    // deeper inside a pane from being found under the same name; the result is null when no such
    // button exists.
    return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

QLineEdit* AudioProjectEditor::Edit(int id) const {
    return findChild<QLineEdit*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// May come before or after the panes exist: earlier, the pointer is only kept, and OnInitDialog
// hands it to the new track list.
void AudioProjectEditor::SetDevice(CRondelineDLL* library) {
    library_ = library;
    if (audioList_) audioList_->SetDevice(library);
}

void AudioProjectEditor::showEvent(QShowEvent* event) {
    // Runs before the base class handles the event, so the panes exist by the time the dialog
    // appears. Later shows return early there and keep the current project.
    OnInitDialog();
    QDialog::showEvent(event);
}

void AudioProjectEditor::OnInitDialog() {
    if (initialised_) return;
    initialised_ = true;
    // The frame only marks where the panes go: its rectangle is read, the frame is hidden, and
    // CreatePanes gets the rectangle to fill.
    const QRect pane = frame_->geometry();
    frame_->hide();

    shellTree_ = new controls::CIEShellTreeCtrl(this, desktop_);
    shellTree_->setObjectName(QString::number(kShellTree));
    shellList_ = new controls::CIEShellListCtrl(this, desktop_);
    shellList_->setObjectName(QString::number(kShellList));
    shellTree_->SetPrompter(&prompter_);
    shellList_->SetPrompter(&prompter_);
    shellList_->SetFilter(kAudioFilter);
    audioList_ = new CAudioListCtrl(this);
    audioList_->setObjectName(QString::number(kTrackList));
    audioList_->SetSpaceUsedCtrl(spaceBar_);
    audioList_->SetDevice(library_);
    audioList_->SetPrompter(&prompter_);
    connect(audioList_, &CAudioListCtrl::FileSelection, this, &AudioProjectEditor::OnFileListSelection);
    connect(audioList_, &CAudioListCtrl::FileListChanged, this, &AudioProjectEditor::OnFileListChanged);
    // The shell tree's selection goes to the shell list, which shows that folder's files.
    shellTree_->SetNotifyWindow(shellList_);
    shellTree_->PopulateTree("", controls::kCsidlDesktop);

    CreatePanes(pane);

    spaceBar_->SetText(QString());
    spaceBar_->SetRange(0, 100);
    spaceBar_->SetPos(0);
    // The starting state is set before loading, so that whatever a loaded project enables is not
    // switched off again afterwards.
    for (int id : {kSave, kFinish, kRemove, kUp, kDown}) Button(id)->setEnabled(false);
    for (int id : {kTrackTitle, kTrackAuthor}) {
        Edit(id)->setEnabled(false);
        Edit(id)->clear();
    }
    // Must stay last: ShowAlbum needs the track list and the shell list created above. A path that
    // fails the extension check leaves the editor with an empty project.
    if (EndsWithProjectExtension(projectPath_, extension_)) Load(projectPath_);
}

void AudioProjectEditor::SetModified() {
    modified_ = true;
    Button(kSave)->setEnabled(true);
    Button(kFinish)->setEnabled(true);
}

// Finish stays enabled here although Save does not: a project without changes can still end the
// dialog.
void AudioProjectEditor::SetSaved() {
    modified_ = false;
    Button(kSave)->setEnabled(false);
    Button(kFinish)->setEnabled(true);
}

// A negative row means that no track is active, which disables both buttons. With three rows, row
// 0 allows only Down, row 1 both and row 2 only Up; a single row allows neither.
void AudioProjectEditor::UpdateTrackButtons() {
    const int row = audioList_->IsItemActive();
    const int count = audioList_->RowCount();
    const bool tracks = TracksShown();
    Button(kUp)->setEnabled(tracks && row > 0 && count > 1);
    Button(kDown)->setEnabled(tracks && row >= 0 && count > 1 && row < count - 1);
}

void AudioProjectEditor::OnFileListSelection(int) {
    if (!TracksShown()) return;
    // The list's state decides: a row may lose its selection while others keep theirs.
    const int row = audioList_->IsItemActive();
    QLineEdit* title = Edit(kTrackTitle);
    QLineEdit* author = Edit(kTrackAuthor);
    if (row >= 0) {
        title->setEnabled(true);
        author->setEnabled(true);
        // setText does not emit textEdited, so filling the edits does not call OnTrackEdited and
        // leaves the modified flag alone.
        title->setText(QString::fromStdString(audioList_->GetItemText(row, CAudioListCtrl::kColTitle)));
        author->setText(QString::fromStdString(audioList_->GetItemText(row, CAudioListCtrl::kColAuthor)));
        Button(kRemove)->setEnabled(true);
    } else {
        title->clear();
        author->clear();
        title->setEnabled(false);
        author->setEnabled(false);
        Button(kRemove)->setEnabled(false);
    }
    UpdateTrackButtons();
}

void AudioProjectEditor::OnFileListChanged() {
    SetModified();
}

// Each keystroke goes into the active row at once, so the list is current whenever the project is
// saved and no separate commit step exists.
void AudioProjectEditor::OnTrackEdited(int column, const QString& text) {
    if (!TracksShown()) return;
    const int row = audioList_->IsItemActive();
    if (row < 0) return;
    audioList_->SetItemText(row, column, text.toStdString());
    SetModified();
}

void AudioProjectEditor::OnUp() {
    if (!TracksShown()) return;
    std::vector<int> rows = audioList_->SelectedRows();
    std::sort(rows.begin(), rows.end());
    // A selected row at the top stays, and so does a selected row right below one that
    // stayed: a block of selected rows moves as a whole or not at all.
    int stuck = 0;
    bool moved = false;
    // Going from the top down keeps the collected row numbers valid, as a swap touches only the
    // row and the one above it. With rows 0, 1 and 3 selected, 0 and 1 stay and raise `stuck` to
    // 2, then 3 swaps with 2. Rows 2 and 3 become 1 and 2.
    for (int row : rows) {
        if (row == stuck) {
            ++stuck;
            continue;
        }
        audioList_->SwapItems(row, row - 1);
        moved = true;
    }
    if (moved) SetModified();
    UpdateTrackButtons();
}

void AudioProjectEditor::OnDown() {
    if (!TracksShown()) return;
    std::vector<int> rows = audioList_->SelectedRows();
    std::sort(rows.rbegin(), rows.rend());
    // From the bottom, so that adjacent selected rows move together.
    int stuck = audioList_->RowCount() - 1;
    bool moved = false;
    // Mirror image of OnUp. In a list of five with rows 2 and 4 selected, 4 stays and lowers
    // `stuck` to 3, then 2 swaps with 3; with 3 and 4 selected nothing moves and the project is
    // not marked modified.
    for (int row : rows) {
        if (row == stuck) {
            --stuck;
            continue;
        }
        audioList_->SwapItems(row, row + 1);
        moved = true;
    }
    if (moved) SetModified();
    UpdateTrackButtons();
}

void AudioProjectEditor::OnRemove() {
    if (audioList_->SelectedRows().empty()) return;
    audioList_->Delete();
    SetModified();
    // Has to follow SetModified, which enables both buttons. An emptied list offers neither Save
    // nor Finish, yet the modified flag stays set, so closing still goes through the question
    // about unsaved changes.
    if (audioList_->RowCount() == 0) {
        Button(kSave)->setEnabled(false);
        Button(kFinish)->setEnabled(false);
    }
}

ui::FileRequest AudioProjectEditor::FileRequest() const {
    ui::FileRequest request;
    request.defaultExtension = extension_;
    request.filter = filter_;
    request.startupView = 2;
    return request;
}

void AudioProjectEditor::OnOpen() {
    // The question comes before the file dialog; declining it or cancelling the file choice leaves
    // the current project and its path as they were.
    if (!MayDropChanges(prompter_, modified_)) return;
    const std::optional<std::string> path = prompter_.OpenFile(FileRequest());
    if (!path) return;
    projectPath_ = *path;
    Load(projectPath_);
}

bool AudioProjectEditor::OnSave() {
    const std::optional<std::string> path = prompter_.SaveFile(FileRequest());
    if (!path) return false;
    projectPath_ = *path;
    return Save(projectPath_);
}

void AudioProjectEditor::OnFinish() {
    // The shared finish flow gets two ways to save: `saveAs` lets the user pick a name through
    // OnSave, while `saveTo` writes to a path the flow supplies. Both report a cancelled or failed
    // save as false.
    const ProjectFinish finish{.dataFolder = dataFolder_,
                               .extension = extension_,
                               .registrar = registrar_,
                               .saveAs = [this] { return OnSave(); },
                               .saveTo = [this](const std::string& path) { return Save(path); }};
    if (FinishProject(prompter_, modified_, finish, &projectPath_)) accept();
}

void AudioProjectEditor::reject() {
    // The close box and Escape both come here.
    if (!MayDropChanges(prompter_, modified_)) return;
    QDialog::reject();
}

void AudioProjectEditor::ReportSaveFailure(const std::string& path, const std::string& error) {
    ReportProjectSaveFailure(prompter_, path, error);
}

bool AudioProjectEditor::FillAlbum(jobmanager::AudioAlbum& album) const {
    // The first refused text ends the filling, so on false the album may hold only part of the
    // tracks and should not be written.
    bool complete = album.SetAlbumTitle(Edit(kAlbumTitle)->text().toStdString()) &&
                    album.SetAlbumAuthor(Edit(kAlbumAuthor)->text().toStdString());
    for (int row = 0; complete && row < audioList_->RowCount(); ++row) {
        auto text = [&](int column) { return audioList_->GetItemText(row, column); };
        complete = album.AddTrack(text(CAudioListCtrl::kColFilename), text(CAudioListCtrl::kColTime),
                                  text(CAudioListCtrl::kColTitle), text(CAudioListCtrl::kColAuthor),
                                  text(CAudioListCtrl::kColSize), text(CAudioListCtrl::kColPath));
    }
    return complete;
}

void AudioProjectEditor::ShowAlbum(const jobmanager::AudioAlbum& album, const char* missingFormat) {
    audioList_->DeleteAllTracks();
    Edit(kAlbumTitle)->setText(QString::fromStdString(album.GetAlbumTitle()));
    Edit(kAlbumAuthor)->setText(QString::fromStdString(album.GetAlbumAuthor()));
    const std::shared_ptr<controls::ShellFolder>& desktop = shellList_->ShellPidl().GetDesktopFolder();
    for (const jobmanager::TRACKINFO& track : album.Tracks()) {
        // Without a desktop folder no path can be resolved, and each track is then reported as
        // missing. A track skipped here gets no row, so an album that FillAlbum builds later lacks
        // it too.
        if (!desktop || !desktop->ParseDisplayName(track.path)) {
            // The path goes in as text, never as a format.
            std::string message = missingFormat;
            // `missingFormat` must contain "%s": without it `find` returns npos and `replace`
            // throws. Only the first one is replaced, so a "%s" inside the path itself stays as it
            // is.
            message.replace(message.find("%s"), 2, track.path);
            prompter_.Ok(message, "");
            continue;
        }
        const int row = audioList_->AddTextItem(audioList_->SmallIconFor(track.path));
        audioList_->SetItemUserData(row, CAudioListCtrl::kTrackFromProject);
        audioList_->SetItemText(row, CAudioListCtrl::kColFilename, track.name);
        audioList_->SetItemText(row, CAudioListCtrl::kColTime, track.time);
        audioList_->SetItemText(row, CAudioListCtrl::kColTitle, track.title);
        audioList_->SetItemText(row, CAudioListCtrl::kColAuthor, track.author);
        // Only the low 32 bits of the size go into the column.
        audioList_->SetItemText(row, CAudioListCtrl::kColSize, std::to_string(track.size & 0xFFFFFFFFu));
        audioList_->SetItemText(row, CAudioListCtrl::kColPath, track.path);
        // Called once for each row added, so skipped tracks do not count towards the time.
        audioList_->AddTime(track.time);
    }
    // Brings the track edits, Remove, Up and Down in line with the refilled list; the argument is
    // not used.
    OnFileListSelection(0);
}

bool AudioProjectEditor::TranscodeTracks() {
    std::vector<TRANSCODEFILEINFO> files = audioList_->FilesToTranscode();
    if (files.empty()) return true;
    // The list is moved into the dialog, so `files` must not be read after this. exec() blocks
    // until the dialog closes, and anything but OK makes the caller's save stop.
    AudioTranscodeDlg dialog(library_, &prompter_, std::move(files), this);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Converted in place: burnable now, and not to be converted again by a later save.
    audioList_->MarkTranscoded();
    return true;
}

}  // namespace brisquel::editors
