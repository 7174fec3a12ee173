// The main dialog's job panel: choosing a row or a unit, the job type, the job's file or
// folder and label, the project editors, the burn options and the source drive test. Every
// change ends in ScreenToJob, so the job and its row follow the panel.
#include <unistd.h>

#include <sys/stat.h>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include "jobmanager/app/CSpindlecastApp.h"
#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/app/ProjectEditors.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/callbacks/DeviceCallbacks.h"
#include "jobmanager/dialogs/CBurnOptions.h"
#include "jobmanager/dialogs/DeviceCallWorker.h"
#include "jobmanager/jobs/JobTypes.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/run/FileChecks.h"
#include "jobmanager/run/PanelControl.h"
#include "jobmanager/run/UnitSupervisor.h"
#include "jobmanager/shared/CIconButton.h"
#include "platform/ui/Prompter.h"

namespace brisquel::jobmanager {
namespace {

// Turns what the user does on the panel into changes of the selected job record. Two directions
// run through it: ScreenToJob commits the panel to the job and redraws around it, while
// JobToScreen writes the job into the panel. The writingPanel_ flag keeps the panel's own writes
// from coming back as edits, and ready_ holds back the row, job type and drive test handlers until
// the units exist. The source drive test is the one long operation: it goes from the device worker
// to a timer poll and back to the worker, with ejectWaiting_ set on the way.
constexpr const char* kCaption = "Trundlebay";
constexpr const char* kFolderTitle = "\nPlease Select Folder:";
constexpr const char* kDataFilter =
    "Data Job Types(*.vkd,*.iso)|*.vkd;*.iso|CD/DVD Data Job file (*.vkd)|*.vkd|CD/DVD ISO Image file "
    "(*.iso)|*.iso|";
// Linux programs have no extension of their own: every file is listed and the chosen one
// must be executable.
constexpr const char* kApplicationFilter = "Application file (*)|*|";
// Pause between two looks at the disc worker in PollSourceDrive; the deadline is therefore noticed
// about one pause late at worst.
constexpr std::chrono::milliseconds kEjectPoll{100};

// Whether a path names a regular file the user may run.
bool IsExecutableFile(const std::string& path) {
    // A directory can carry the execute bit too, so access alone would let one through; S_ISREG
    // rules it out. stat follows symbolic links, so a link to a program counts as the program.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// Position 6 is the one that depends on the mode: it gives kJobDiscToImage in advanced mode and
// kJobDiscToDisc otherwise, which position 7 gives in both. Numbers outside 1 to 9 give -1.
std::int32_t JobModeOfJobTypeButton(int n, bool advanced) {
    switch (n) {
        case 1:
            return kJobPrintOnly;
        case 2:
            return kJobDataBurn;
        case 3:
            return kJobAudioBurn;
        case 4:
            return kJobMixedBurn;
        case 5:
            return kJobDvdVideoBurn;
        case 6:
            return advanced ? kJobDiscToImage : kJobDiscToDisc;
        case 7:
            return kJobDiscToDisc;
        case 8:
            return kJobStreaming;
        case 9:
            return kJobAutoInsert;
        default:
            return -1;
    }
}

// Most connections use signals that Qt sends for user actions alone (clicked, activated,
// textEdited), so filling the panel from a job does not set them off. The spin box is the
// exception and needs its own guard.
void CSpindlecastDlg::ConnectJobPanel() {
    for (int i = 0; i < kJobTypePositions; ++i) {
        // The radio ids count from 0 but the job type numbers from 1, so the first radio calls
        // OnJobtype(1).
        connect(Control<QRadioButton>(kIdFirstJobTypeRadio + i), &QRadioButton::clicked, this,
                [this, n = i + 1] { OnJobtype(n); });
    }
    connect(Control<QComboBox>(kIdMediaList), &QComboBox::activated, this, &CSpindlecastDlg::OnSelendokMedia);
    connect(Control<QComboBox>(kIdFormatList), &QComboBox::activated, this,
            &CSpindlecastDlg::OnSelendokRipmode);
    connect(Control<QComboBox>(kIdSourceDriveList), &QComboBox::activated, this,
            &CSpindlecastDlg::OnSelendokSourcedrive);
    connect(Control<QRadioButton>(kIdExecutePerDisc), &QRadioButton::clicked, this,
            &CSpindlecastDlg::OnAutomode);
    connect(Control<QRadioButton>(kIdExecutePerTrack), &QRadioButton::clicked, this,
            &CSpindlecastDlg::OnAutomode2);
    connect(Control<QCheckBox>(kIdUntilEmpty), &QCheckBox::clicked, this, &CSpindlecastDlg::OnRuntoempty);
    // Edits: what the user types (a text set by the panel itself is no change of the job).
    connect(Control<QLineEdit>(kIdQuantityEdit), &QLineEdit::textEdited, this,
            &CSpindlecastDlg::OnChangeJobquantity);
    // valueChanged also fires when the program sets the value. ScreenToJob would drop such a call
    // anyway; testing here also keeps it out of the trace.
    connect(Control<QSpinBox>(kIdQuantitySpin), &QSpinBox::valueChanged, this, [this] {
        if (!writingPanel_) OnChangeJobquantity();
    });
    connect(Control<QLineEdit>(kIdFileEdit), &QLineEdit::textEdited, this,
            &CSpindlecastDlg::OnChangeBurnfilename);
    connect(Control<QLineEdit>(kIdLabelEdit), &QLineEdit::textEdited, this,
            &CSpindlecastDlg::OnChangePrintfilename);
    connect(Control<QPushButton>(kIdFileButton), &QPushButton::clicked, this, &CSpindlecastDlg::OnSelectJob);
    connect(Control<QPushButton>(kIdSelectLabel), &QPushButton::clicked, this,
            &CSpindlecastDlg::OnSelectimage);
    connect(Control<QPushButton>(kIdProjectButton), &QPushButton::clicked, this,
            &CSpindlecastDlg::OnCreateJob);
    connect(Control<QPushButton>(kIdOptions), &QPushButton::clicked, this, &CSpindlecastDlg::OnBurnoptions);
    connect(Control<QPushButton>(kIdEjectButton), &QPushButton::clicked, this,
            &CSpindlecastDlg::OnSourcedrivetest);
    for (lists::CQueueListCtrl* list : queues_) ConnectQueue(list);
}

// Both signals are needed: a click on the row that is already selected changes no selection, and a
// move by keyboard makes no click. The second connection belongs to the selection model the list
// has now, so giving the list another model later would leave it behind.
void CSpindlecastDlg::ConnectQueue(lists::CQueueListCtrl* list) {
    connect(list, &QAbstractItemView::clicked, this, &CSpindlecastDlg::OnClickQueue);
    // An item view gets its mouse events through the viewport, so a filter on the list itself
    // would miss them.
    list->viewport()->installEventFilter(this);
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CSpindlecastDlg::OnItemchangedQueue);
}

// The commit comes first because the refresh works out the row's cells from the job record.
// Passing false leaves the panel's values alone, so a text being typed is not written over.
void CSpindlecastDlg::ScreenToJob() {
    if (writingPanel_) return;
    CommitPanel();
    RefreshPanel(false);
}

void CSpindlecastDlg::JobToScreen() {
    RefreshPanel(true);
}

void CSpindlecastDlg::OnClickQueue() {
    Trace("CSpindlecastDlg::OnClickQueue");
    if (!ready_) return;
    JobToScreen();
}

void CSpindlecastDlg::OnItemchangedQueue() {
    Trace("CSpindlecastDlg::OnItemchangedQueue");
    // A selection change caused while the panel is being written must not start another write of
    // the panel.
    if (!ready_ || writingPanel_) return;
    // A row the run moves keeps its result until the user looks at it.
    for (const auto& adapter : adapters_) {
        if (adapter && adapter->Moving()) return;
    }
    JobToScreen();
}

// Switches the dialog to another unit: its list, drive bars, panel and go button. Indexes outside
// 0 to printerCount_ - 1 are ignored, such as the -1 that stands for no selection in a combo box.
void CSpindlecastDlg::OnSelendokActiveprinter(int index) {
    Trace("CSpindlecastDlg::OnSelendokActiveprinter");
    if (index < 0 || index >= printerCount_) return;
    const bool queue = QueueMode();
    // The old list has to be hidden before activeUnit_ changes, since ActiveList is asked again
    // afterwards for the new one. Outside queue mode neither list is touched.
    if (auto* old = ActiveList(); old != nullptr && queue) old->ShowList(false);
    activeUnit_ = index;
    sharedActiveUnit_ = activeUnit_;
    if (auto* list = ActiveList(); list != nullptr && queue) list->ShowList(true);
    ShowDriveBars();
    JobToScreen();
    // The button is the shown unit's: another unit's stop under way neither disables it here
    // nor leaves this unit's own stop pressable twice.
    if (supervisor_->IsStopping(activeUnit_)) {
        SetGoButtonText("Stopping");
        SetGoButtonPicture(GoPicture::kStop);
        EnableGoButton(false);
        return;
    }
    // Reached when no stop is under way, so the run state alone decides: kRunGo shows Stop, and
    // any other state shows GO.
    const bool running =
        supervisor_->Flags().runState[static_cast<std::size_t>(activeUnit_)].load() == kRunGo;
    SetGoButtonText(running ? "Stop" : "GO");
    SetGoButtonPicture(running ? GoPicture::kStop : GoPicture::kGo);
    EnableGoButton(true);
}

// Works the other way round from the handlers below: the mode goes straight into the record and
// the panel is then redrawn from it. With no row selected a new one is added first, so picking a
// type is enough to begin a job; if that fails nothing changes.
void CSpindlecastDlg::OnJobtype(int n) {
    app_.Trace().Write("CSpindlecastDlg::OnJobtype" + std::to_string(n));
    lists::CQueueListCtrl* list = ActiveList();
    if (!ready_ || list == nullptr) return;
    int row = list->GetSelectedRow();
    if (row < 0) {
        row = AddJobRow(*list);
        if (row < 0) return;
    }
    JobRecord* job = list->GetJob(row);
    if (job == nullptr) return;
    job->JobMode = JobModeOfJobTypeButton(n, AdvancedMode());
    // A streaming job is set to run until empty as soon as its type is picked, whatever the record
    // held before.
    if (job->JobMode == kJobStreaming) job->UntilEmpty = 1;
    JobToScreen();
    // JobToScreen has already laid out this frame from the radio position. This call repeats it
    // with the mode stored in the job, which so has the last word.
    UpdateNormalFrame(job->JobMode);
}

void CSpindlecastDlg::OnSelendokMedia() {
    Trace("CSpindlecastDlg::OnSelendokMedia");
    ScreenToJob();
}

void CSpindlecastDlg::OnSelendokRipmode() {
    Trace("CSpindlecastDlg::OnSelendokRipmode");
    ScreenToJob();
}

void CSpindlecastDlg::OnSelendokSourcedrive() {
    Trace("CSpindlecastDlg::OnSelendokSourcedrive");
    ScreenToJob();
}

void CSpindlecastDlg::OnAutomode() {
    Trace("CSpindlecastDlg::OnAutomode");
    ScreenToJob();
}

// Does the same as OnAutomode. No argument says which button was clicked, so the choice reaches
// the job through the state of the radio buttons.
void CSpindlecastDlg::OnAutomode2() {
    Trace("CSpindlecastDlg::OnAutomode2");
    ScreenToJob();
}

void CSpindlecastDlg::OnRuntoempty() {
    Trace("CSpindlecastDlg::OnRuntoempty");
    ScreenToJob();
}

void CSpindlecastDlg::OnChangeJobquantity() {
    Trace("CSpindlecastDlg::OnChangeJobquantity");
    ScreenToJob();
}

void CSpindlecastDlg::OnChangeBurnfilename() {
    Trace("CSpindlecastDlg::OnChangeBurnfilename");
    ScreenToJob();
}

void CSpindlecastDlg::OnChangePrintfilename() {
    Trace("CSpindlecastDlg::OnChangePrintfilename");
    ScreenToJob();
}

// The job's mode decides whether a file or a folder is asked for and with which filter. A
// cancelled dialog, a refused program and a mode without a case, such as kJobPrintOnly, all leave
// chosen empty, and the panel and job stay as they were.
void CSpindlecastDlg::OnSelectJob() {
    Trace("CSpindlecastDlg::OnSelectJob");
    lists::CQueueListCtrl* list = ActiveList();
    const JobRecord* job = list != nullptr ? list->GetJob(list->GetSelectedRow()) : nullptr;
    if (job == nullptr) return;
    ui::FileRequest request;
    request.caption = "Open";
    request.startupView = 2;
    std::optional<std::string> chosen;
    switch (job->JobMode) {
        case kJobDataBurn:
        case kJobDataProjectBurn:
            request.defaultExtension = ".vkd";
            request.filter = kDataFilter;
            request.width = 600;
            request.height = 400;
            chosen = Prompter().OpenFile(request);
            break;
        case kJobAudioBurn:
            request.defaultExtension = ".vka";
            request.filter = "Audio Job file (*.vka)|*.vka|";
            chosen = Prompter().OpenFile(request);
            break;
        case kJobMixedBurn:
            request.defaultExtension = ".vkm";
            request.filter = "Mixed Job file (*.vkm)|*.vkm|";
            chosen = Prompter().OpenFile(request);
            break;
        case kJobDvdVideoBurn:
        case kJobDiscToImage:
        case kJobDiscToDisc:
        case kJobStreaming:
            chosen = Prompter().PickFolder(kFolderTitle, "");
            break;
        case kJobAutoInsert:
            request.filter = kApplicationFilter;
            chosen = Prompter().OpenFile(request);
            if (chosen && !IsExecutableFile(*chosen)) {
                Prompter().Ok("The chosen file is not a program that can be run:\r\n" + *chosen, kCaption);
                // Clearing the choice sends the refused file down the same path as a cancelled
                // dialog.
                chosen.reset();
            }
            break;
        default:
            break;
    }
    if (!chosen) return;
    // setText does not send textEdited, so the new path would stay on the screen without the
    // explicit ScreenToJob that follows.
    Control<QLineEdit>(kIdFileEdit)->setText(QString::fromStdString(*chosen));
    ScreenToJob();
}

void CSpindlecastDlg::OnSelectimage() {
    Trace("CSpindlecastDlg::OnSelectimage");
    ui::FileRequest request;
    request.caption = "Open";
    request.startupView = 3;
    request.width = 600;
    request.height = 400;
    request.defaultExtension = ".qlb";
    request.filter = kLabelFileFilter;
    const std::optional<std::string> chosen = Prompter().OpenFile(request);
    if (!chosen) return;
    Control<QLineEdit>(kIdLabelEdit)->setText(QString::fromStdString(*chosen));
    ScreenToJob();
}

// Editors supplied through the options take precedence. Otherwise a set is made on first use and
// kept for later calls; it is given the raw library pointer, so dll_ must outlive its use of it.
ProjectEditors& CSpindlecastDlg::Editors() {
    if (options_.editors != nullptr) return *options_.editors;
    if (!ownEditors_) {
        ownEditors_ = std::make_unique<DialogProjectEditors>(Prompter(), app_.DataFolder(),
                                                             app_.TemporaryFileRegistrar(), dll_.get());
    }
    return *ownEditors_;
}

// Chooses the editor from the radio position on the panel, not from the job's stored mode. The
// file editors return a project path, which goes into the file field; an empty result leaves
// everything as it was.
void CSpindlecastDlg::OnCreateJob() {
    Trace("CSpindlecastDlg::OnCreateJob");
    JobPanelValues values = ReadPanel();
    std::optional<std::string> project;
    switch (ConvertToMode(values.jobTypePosition, AdvancedMode())) {
        case kJobDataBurn:
            project = Editors().EditData(this, values.fileText, CapacityForMedia(values.media));
            break;
        case kJobAudioBurn:
            project = Editors().EditAudio(values.fileText);
            break;
        case kJobMixedBurn:
            project = Editors().EditMixed(values.fileText);
            break;
        case kJobDvdVideoBurn: {
            const auto texts =
                Editors().EditDvdVideo(this, {values.volumeLabel, values.publisher, values.application});
            if (!texts) return;
            // The disc texts are put into shown_ instead of a control, so they must be there
            // before ScreenToJob commits.
            shown_.volumeLabel = texts->volumeLabel;
            shown_.publisher = texts->publisher;
            shown_.application = texts->application;
            ScreenToJob();
            return;
        }
        default:
            ScreenToJob();
            return;
    }
    if (!project) return;
    Control<QLineEdit>(kIdFileEdit)->setText(QString::fromStdString(*project));
    ScreenToJob();
}

void CSpindlecastDlg::OnBurnoptions() {
    Trace("CSpindlecastDlg::OnBurnoptions");
    lists::CQueueListCtrl* list = ActiveList();
    JobRecord* job = list != nullptr ? list->GetJob(list->GetSelectedRow()) : nullptr;
    if (job == nullptr) return;
    dialogs::CBurnOptions options(app_.Profile().key(), Prompter(), app_.InstalledDataFolder(), this);
    // The dialog edits a copy of the options, so leaving it without accepting does not touch the
    // record.
    options.values = dialogs::BurnOptionValues::FromJob(*job);
    if (options.exec() != QDialog::Accepted) return;
    // The row may have gone while the dialog ran (a run finished and was removed).
    if (list->GetJob(list->GetSelectedRow()) != job) return;
    options.values.ToJob(job);
}

// Starts the test: create the drive, eject, poll until the disc worker is idle, then release the
// drive. ejectWaiting_ spans the whole chain and turns away a second click meanwhile.
void CSpindlecastDlg::OnSourcedrivetest() {
    Trace("CSpindlecastDlg::OnSourcedrivetest");
    if (!ready_ || ejectWaiting_ || !dll_->IsLoaded() || !callbacks_ || deviceWorker_->Busy()) return;
    // Widgets may be read on the GUI thread only, so the drive is taken before the worker starts.
    // The same number is carried through to the release, even if the user picks another drive in
    // between.
    const int sourceDrive = ReadPanel().sourceDrive;
    ejectWaiting_ = true;
    // The library reaches the drive through the burning kit, which can hold the caller for
    // seconds: the calls run off the GUI thread.
    auto created = std::make_shared<bool>(false);
    CRondelineDLL* dll = dll_.get();
    const DiscCallbackRecord record = records_.disc;
    deviceWorker_->Run(
        [dll, sourceDrive, created, record] {
            // A result of 0 means no drive was created: the eject is skipped and created stays
            // false, so the completion ends the test without polling or releasing.
            if (dll->dllCreateExtDrive(sourceDrive, 1) == 0) return;
            *created = true;
            dll->dllEjectExtBurner(0, record);
        },
        [this, sourceDrive, created] {
            if (!*created) {
                ejectWaiting_ = false;
                CloseIfAsked();
                return;
            }
            // The wait is counted from the end of the worker's calls, not from the click. A steady
            // clock keeps a change of the system time from stretching or cutting it.
            PollSourceDrive(sourceDrive, std::chrono::steady_clock::now() + options_.ejectWait);
        });
}

// Looks once and, if the disc worker is busy, books the next look with the same deadline. With a
// wait of 1 s the looks come at about 0, 100, 200 ms and so on, and the one at or after 1000 ms
// gives up.
void CSpindlecastDlg::PollSourceDrive(int sourceDrive, std::chrono::steady_clock::time_point deadline) {
    if (closed_ || !dll_ || !callbacks_) {
        ejectWaiting_ = false;
        return;
    }
    // Busy is tested before the deadline, so an eject that ended late still gets its drive
    // released.
    if (callbacks_->discWorkerBusy() != 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The library still works with the drive: it is left to it rather than released
            // under its worker.
            ejectWaiting_ = false;
            Prompter().Ok("The source drive did not finish ejecting in time.", kCaption);
            return;
        }
        // With the dialog as context object, Qt drops the pending call if the dialog is destroyed
        // first.
        QTimer::singleShot(kEjectPoll, this,
                           [this, sourceDrive, deadline] { PollSourceDrive(sourceDrive, deadline); });
        return;
    }
    CRondelineDLL* dll = dll_.get();
    const bool started = deviceWorker_->Run([dll, sourceDrive] { dll->dllCreateExtDrive(sourceDrive, 0); },
                                            [this] {
                                                ejectWaiting_ = false;
                                                CloseIfAsked();
                                            });
    // Without started work there is no completion to clear the flag, and a flag left set would
    // make OnSourcedrivetest return at once from then on.
    if (!started) ejectWaiting_ = false;
}

}  // namespace brisquel::jobmanager
