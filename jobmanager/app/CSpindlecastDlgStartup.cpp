// The main dialog's start-up: the tray icon, the library check, the unit search on a worker
// behind the start-up window, the units' queues and watch threads, the command line's file.
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <array>

#include "common/Clock.h"
#include "jobmanager/app/CSpindlecastApp.h"
#include "jobmanager/app/CSpindlecastDlg.h"
#include "jobmanager/app/DialogCallbackUi.h"
#include "jobmanager/app/Pictures.h"
#include "jobmanager/app/StartupResult.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/callbacks/DeviceCallbacks.h"
#include "jobmanager/jobs/JobTypes.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/lists/CSystemTray.h"
#include "jobmanager/run/JobTypeLayout.h"
#include "jobmanager/run/QueueRefresh.h"
#include "jobmanager/run/UnitSupervisor.h"
#include "jobmanager/shared/CIconButton.h"
#include "jobmanager/shared/CStartup.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/ui/GuiBridge.h"
#include "platform/ui/Prompter.h"

namespace brisquel::jobmanager {
namespace {

// Takes the dialog from an empty window to working queues in steps that alternate between the GUI
// thread and worker_. OnInitDialog prepares options, tray and callbacks; StartDiscovery asks the
// library for the number of units, OnFirstPrinter decides what follows, StartUnits fetches names
// and types, and OnUnits fills the lists and sets ready_. Each worker posts its result through
// bridge_, and the posted call checks alive_ before it touches the dialog. Both result handlers
// look at closing_ first, so a close asked for meanwhile is completed there. RefreshPanel then
// keeps the panel in step with the selected row.
constexpr const char* kCaption = "Trundlebay";
constexpr int kTrayMenu = 198;
// The library writes the printer name into a buffer of this many bytes.
constexpr std::size_t kPrinterNameCapacity = 1024;

}  // namespace

// True means the unit search has been started, not that units are there; they arrive later through
// OnUnits. False means the library did not load and the close is already queued.
bool CSpindlecastDlg::Start() {
    show();
    return OnInitDialog();
}

bool CSpindlecastDlg::OnInitDialog() {
    Trace("CSpindlecastDlg::OnInitDialog");
    ProfileSettings& profile = app_.Profile();
    // The mark is cleared once it has been seen, so it counts for one start. An ordinary start
    // writes nothing to the profile.
    if (profile.ReadInt("UpdateRestart", 0) != 0) profile.WriteInt("UpdateRestart", 0);
    RunOptions runOptions;
    runOptions.kiosk = profile.ReadInt("Kiosk", 0);
    runOptions.ejectBadDiscs = profile.ReadInt("EjectBadDiscs", 1);
    runOptions.safeGrabbing = profile.ReadInt("EnableSafeGrabbing", 0);
    // The options are set before the search begins, and so before OnUnits starts a watch thread.
    supervisor_->SetOptions(runOptions);
    runOptions_ = runOptions;

    // The tray shows the program's icon, as the window does.
    const QIcon icon = windowIcon();
    tray_ = std::make_unique<lists::CSystemTray>();
    tray_->Create(this, kCaption, icon, kTrayMenu);
    tray_->SetTarget(this);
    tray_->SetDefaultMenuItem(kIdMinimizeMaximize, false);
    tray_->AddMenuTitle(kCaption);
    connect(tray_.get(), &lists::CSystemTray::menuCommand, this,
            [this](int command) { OnTrayCommand(command); });

    // Another instance can hand over its text from here on, long before the queues exist; OnUnits
    // works through what has gathered in pendingHandovers_.
    RegisterInstance();

    setWindowTitle(QString::fromStdString(app_.GetBranding().VendorName) + kCaption);
    // The spin takes every quantity the field takes, so an arrow never cuts a typed 250 to 100.
    Control<QSpinBox>(kIdQuantitySpin)->setRange(kMinQuantity, kMaxQuantity);
    // No list shows until OnUnits knows the units; the placeholder fills the space meanwhile.
    for (auto& list : queues_) list->ShowList(false);
    Control<QWidget>(kIdQueuePlaceholder)->setVisible(true);

    if (!dll_->IsLoaded()) {
        // The binder's reason tells the user what is wrong with the library.
        std::string text(kLibraryMissing);
        if (!dll_->LoadError().empty()) text += "\r\n\r\n" + dll_->LoadError();
        Prompter().Ok(text, kCaption, ui::PromptIcon::Error);
        // The zero timer runs the close from the event loop, after this method has returned false
        // to its caller.
        QTimer::singleShot(0, this, [this] { BeginClose(); });
        return false;
    }
    // Built after the load check, since the callbacks work on the loaded library. The records
    // taken from it are kept in records_, from which the search threads and the drive test take
    // their copies.
    callbacks_ = std::make_unique<DeviceCallbacks>(
        *dll_, *callbackUi_, supervisor_->Flags(), app_.Profile(), SystemClock(),
        CallbackOptions{app_.GetBranding().UnitModel, runOptions.kiosk != 0, app_.InstalledDataFolder(),
                        app_.LibraryDataFolder()},
        &app_.Trace());
    records_ = {callbacks_->StartupRecord(), callbacks_->RobotRecord(), callbacks_->DiscRecord()};
    // The log function holds a plain pointer to the callbacks, so callbacks_ must live for as long
    // as the supervisor may call it.
    supervisor_->SetCallbacks(
        {records_.robot, records_.disc, [callbacks = callbacks_.get()](int device, std::string_view text) {
             callbacks->LogEvent(device, text);
         }});
    StartDiscovery();
    return true;
}

// Does nothing without an instance object. A failed registration is traced and start-up goes on,
// just without hand-overs from other instances.
void CSpindlecastDlg::RegisterInstance() {
    if (!instance_) return;
    std::string error;
    const bool registered = instance_->RegisterMainWindow(
        [bridge = bridge_.get(), this](const ipc::HandoverMessage& message, const ipc::PeerCredentials&) {
            // The listener waits until the window has taken the text, or has not because it is
            // going away (the bridge then answers false at once).
            return bridge->Call<bool>(
                [this, text = message.text] {
                    OnCopyData(text);
                    return !closing_ && !closed_;
                },
                false);
        },
        &error);
    if (!registered) Trace("CSpindlecastDlg::OnInitDialog,RegisterMainWindow failed");
}

// Runs the first library call on a worker while the start-up window shows. It is also the way to
// try again: OnFirstPrinter calls it after an error or when no unit was found.
void CSpindlecastDlg::StartDiscovery() {
    startupWindow_ = std::make_unique<appshared::CStartup>(this, &app_.Trace());
    // A cancel left over from an earlier search would otherwise still be set when the new one
    // starts.
    for (int device = 0; device < kCancelSlots; ++device)
        supervisor_->Flags().cancel[static_cast<std::size_t>(device)] = 0;
    // Assigning to a std::thread that is still joinable ends the program, so the previous worker
    // is joined first.
    JoinWorker();
    // The library pointer and the records are captured by value, so the thread does not read those
    // members. The weak pointer is locked later, in the posted call, which can outlast the dialog.
    worker_ = std::thread([this, dll = dll_.get(), records = records_, alive = std::weak_ptr<int>(alive_)] {
        const std::int32_t result = dll->dllGetFirstPrinter(0, 0, records.startup, records.disc);
        bridge_->Post([this, alive, result] {
            if (alive.lock()) OnFirstPrinter(result);
        });
    });
}

// Back on the GUI thread with the search result. The worker's last act was to post this call, so
// the join is short.
void CSpindlecastDlg::OnFirstPrinter(std::int32_t result) {
    JoinWorker();
    startupWindow_.reset();
    // A close asked for during the search is finished here, now that the library call has
    // returned: the supervisor closes first and FinishClose follows from its completion. No prompt
    // is shown in that case.
    if (closing_) {
        supervisor_->Close([this, alive = std::weak_ptr<int>(alive_)] {
            if (alive.lock()) FinishClose();
        });
        return;
    }
    const std::string& model = app_.GetBranding().UnitModel;
    switch (ClassifyStartupResult(result)) {
        case StartupOutcome::kDeclined:
            Trace("CSpindlecastDlg::OnInitDialog,m_PrinterCount==-100");
            BeginClose();
            return;
        case StartupOutcome::kFailed:
            Trace("CSpindlecastDlg::OnInitDialog,m_PrinterCount<0");
            // OK searches again and Cancel closes. StartDiscovery returns as soon as its thread
            // runs, so repeated tries do not nest.
            if (Prompter().OkCancel(StartupErrorMessage(result, model), kCaption, ui::PromptIcon::Warning))
                StartDiscovery();
            else
                BeginClose();
            return;
        case StartupOutcome::kNoUnit: {
            Trace("CSpindlecastDlg::OnInitDialog,m_PrinterCount==0");
            // Yes goes on with one offline unit, No searches again, and any other answer closes
            // the program.
            const ui::PromptAnswer answer = Prompter().YesNoCancel(NoUnitQuestion(model), kCaption);
            if (answer == ui::PromptAnswer::Yes)
                StartUnits(1, true);
            else if (answer == ui::PromptAnswer::No)
                StartDiscovery();
            else
                BeginClose();
            return;
        }
        case StartupOutcome::kUnits:
            app_.Trace().Write("CSpindlecastDlg::OnInitDialog,m_PrinterCount=" + std::to_string(result));
            // Units beyond kMaxDiscoveredUnits are left out, which bounds the indexes OnUnits uses
            // into adapters_ and queues_.
            StartUnits(std::min(result, kMaxDiscoveredUnits), false);
            return;
    }
}

// Asks the library for one unit after another; the order of the answers gives the unit numbers. A
// unit without an answer keeps its place with reported unset, so the ones after it do not move up.
void CSpindlecastDlg::StartUnits(int count, bool offline) {
    JoinWorker();
    worker_ = std::thread([this, count, offline, dll = dll_.get(), startup = records_.startup,
                           alive = std::weak_ptr<int>(alive_)] {
        std::vector<FoundUnit> units(static_cast<std::size_t>(count));
        for (FoundUnit& unit : units) {
            std::array<char, kPrinterNameCapacity> name{};
            std::int32_t driveType = 0;
            unit.reported = dll->dllGetNextPrinter(name.data(), name.size(), &driveType, 0, startup) != 0;
            if (unit.reported) {
                // Ends the text even if the library filled the whole buffer, so a name has at most
                // 1023 characters.
                name.back() = '\0';
                unit.name = name.data();
                unit.driveType = driveType;
            }
        }
        bridge_->Post([this, alive, units = std::move(units), offline] {
            if (alive.lock()) OnUnits(units, offline);
        });
    });
}

// Sets up the supervisor, the list and the unit box for each unit, then opens the dialog for use.
// ready_ is set after the loop, because the handlers it releases work on the lists.
void CSpindlecastDlg::OnUnits(const std::vector<FoundUnit>& units, bool offline) {
    JoinWorker();
    if (closing_) {
        supervisor_->Close([this, alive = std::weak_ptr<int>(alive_)] {
            if (alive.lock()) FinishClose();
        });
        return;
    }
    offline_ = offline;
    printerCount_ = static_cast<int>(units.size());
    for (int unit = 0; unit < printerCount_; ++unit) {
        const FoundUnit& found = units[static_cast<std::size_t>(unit)];
        const std::uint32_t type = offline ? kOfflineUnit : static_cast<std::uint32_t>(found.driveType);
        unitList_->addItem(offline ? QString("OFFLINE") : QString::fromStdString(found.name));
        // Type and queue are in place before the watch thread starts, as the thread can run at
        // once. An offline or unreported unit gets no thread.
        supervisor_->SetUnitType(unit, type);
        supervisor_->SetQueue(unit, adapters_[static_cast<std::size_t>(unit)].get());
        if (found.reported && !offline) supervisor_->StartWatchThread(unit);
        // The active unit moves along with the loop, so it names the unit whose list is being set
        // up; after the loop it goes back to 0.
        activeUnit_ = unit;
        sharedActiveUnit_ = activeUnit_;
        queues_[static_cast<std::size_t>(unit)]->InitListCtrl(toolbar_);
    }
    activeUnit_ = 0;
    sharedActiveUnit_ = activeUnit_;
    ready_ = true;
    ParseCommandLine(options_.commandLine);
    unitList_->setCurrentIndex(0);
    ShowDriveBars();
    if (auto* list = ActiveList()) list->ShowList(QueueMode());
    RefreshPanel();
    goButton_->SetImageSide(false);
    goButton_->SetImage(goPicture_);
    // Hand-overs that came during the search wait until the queues exist.
    std::vector<std::string> pending;
    // The swap empties the member before the texts are parsed, so the loop walks a local vector
    // that a further hand-over cannot change.
    pending.swap(pendingHandovers_);
    for (const std::string& text : pending) ParseCommandLine(text);
    StartUpdateCheck();
    Trace("CSpindlecastDlg::OnInitDialog,done");
}

// Redraws in a fixed order: radio buttons, job values if fromJob is set, the frame for the job
// type, then the queue's controls and the row's cells. With fromJob false the panel's values stay
// and only what surrounds them is renewed.
void CSpindlecastDlg::RefreshPanel(bool fromJob) {
    auto* list = ActiveList();
    // The queue's frame holds the queue alone: in wizard mode it goes with the list.
    Control<QWidget>(kIdQueueFrame)->setVisible(QueueMode());
    const bool advanced = AdvancedMode();
    const std::uint32_t type = supervisor_ ? supervisor_->UnitType(activeUnit_) : 0;
    // No layout means the radio buttons stay as they are. Likewise an enabled state or caption
    // that is not given leaves that property unchanged.
    if (const auto layout = UpdateJobType(list != nullptr, advanced, type)) {
        for (int i = 0; i < kJobTypePositions; ++i) {
            auto* radio = Control<QWidget>(kIdFirstJobTypeRadio + i);
            const ControlState& state = layout->radios[static_cast<std::size_t>(i)];
            radio->setVisible(state.shown);
            if (state.enabled) radio->setEnabled(*state.enabled);
            if (state.caption) radio->setProperty("text", QString::fromStdString(*state.caption));
        }
    }
    const int row = list != nullptr ? list->GetSelectedRow() : -1;
    JobRecord* job = list != nullptr ? list->GetJob(row) : nullptr;
    if (job != nullptr && fromJob) {
        // Starting from shown_ keeps the values the job does not supply. The qualified name picks
        // the free function, as the member JobToScreen would hide it.
        JobPanelValues values = shown_;
        jobmanager::JobToScreen(*job, advanced, &values);
        WritePanel(values);
    }
    // Read back after WritePanel, so the frame follows the radio position just written.
    UpdateNormalFrame(ConvertToMode(ReadPanel().jobTypePosition, advanced));
    const bool enabled =
        list != nullptr && row >= 0 && list->GetCheck(row, lists::CQueueListCtrl::kEnable) == 1;
    const QueueRefresh refresh =
        UpdateQueue(row, job, enabled, advanced, dll_->IsLoaded() && ready_ ? driveScan_.get() : nullptr);
    if (refresh.sourceDrives) {
        auto* drives = Control<QComboBox>(kIdSourceDriveList);
        // The old value is put back instead of false, because the refresh may run inside another
        // panel write: true on entry is still true afterwards.
        const bool writing = writingPanel_;
        writingPanel_ = true;
        drives->clear();
        for (const std::string& drive : *refresh.sourceDrives) drives->addItem(QString::fromStdString(drive));
        drives->setCurrentIndex(refresh.sourceDriveSelection);
        writingPanel_ = writing;
    }
    for (const auto& [id, state] : refresh.controls) {
        auto* control = Control<QWidget>(id);
        if (control == nullptr) continue;
        control->setVisible(state.shown);
        if (state.enabled) control->setEnabled(*state.enabled);
        if (state.caption) {
            const QString caption = QString::fromStdString(*state.caption);
            // Group boxes carry their caption in "title", labels and buttons in "text". Setting a
            // property the widget does not declare would just store a dynamic one and show
            // nothing.
            if (control->property("title").isValid())
                control->setProperty("title", caption);
            else
                control->setProperty("text", caption);
        }
    }
    // The refresh sets only whether "Media:" shows; it reads as its list does, greyed only with it.
    if (auto* media = Control<QWidget>(kIdMediaList))
        Control<QWidget>(kIdMediaLabel)->setEnabled(media->isEnabledTo(this));
    if (list != nullptr && row >= 0) {
        for (int column = 0; column < static_cast<int>(refresh.cells.size()); ++column) {
            // A column without a cell keeps its present text and colours.
            if (const auto& cell = refresh.cells[static_cast<std::size_t>(column)])
                adapters_[static_cast<std::size_t>(activeUnit_)]->SetCell(row, column, cell->text,
                                                                          cell->textColour, cell->backColour);
        }
    }
}

}  // namespace brisquel::jobmanager
