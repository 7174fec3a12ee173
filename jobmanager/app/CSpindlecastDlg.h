#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devicectl/exports/CallbackRecord.h"
#include "jobmanager/app/QueueListAdapter.h"
#include "jobmanager/jobs/JobPanelValues.h"
#include "jobmanager/process/ProcessNotify.h"
#include "jobmanager/run/EventSink.h"
#include "jobmanager/run/RunEnvironment.h"
#include "jobmanager/run/RunUi.h"
#include "jobmanager/run/ToolsSwitches.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/ui/Prompter.h"

class CRondelineDLL;
class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;

namespace brisquel::appshared {
class UpdateCheck;
class CIconButton;
class CMessageDlg;
class CStartup;
}  // namespace brisquel::appshared

namespace brisquel::lists {
class CQueueListCtrl;
class CListCtrlBuddy;
class CSystemTray;
class TProgress;
}  // namespace brisquel::lists

namespace brisquel::dialogs {
class DeviceCallWorker;
}

namespace brisquel::ui {
class GuiBridge;
class Prompter;
}  // namespace brisquel::ui

namespace brisquel::jobmanager {

class CSpindlecastApp;
class DeviceCallbacks;
class DriveScan;
class ProjectEditors;
class DialogCallbackUi;
class UnitSupervisor;
struct DesignerLink;

// The three callback records the dialog hands to the library: start-up events of the unit
// search, unit events and disc events.
struct DialogCallbackRecords {
    RobotCallbackRecord startup;
    RobotCallbackRecord robot;
    DiscCallbackRecord disc;
};

// What the program gives the main dialog.
struct DialogOptions {
    // The device control library (CRondelineDLL::DefaultLibraryPath() in the program).
    std::filesystem::path library;
    // The job or queue file of this start (CommandLineText), loaded into unit 0's queue.
    std::string commandLine;
    // Message boxes and file dialogs; null: Qt's, over this dialog.
    ui::Prompter* prompter = nullptr;
    // The single-instance guard of this start, registered early in OnInitDialog; the dialog
    // takes it over and stops it before it goes.
    std::unique_ptr<ipc::SingleInstance> instance;
    // The label designer; empty: "glimmerpad" in the program folder.
    std::filesystem::path designer;
    // How long Close waits for the units before it asks whether to quit anyway.
    std::chrono::milliseconds closeWait{30000};
    // How long the source drive test waits for the disc worker before it gives up.
    std::chrono::milliseconds ejectWait{60000};
    // The project editors of "New/Edit..."; null: the program's own.
    ProjectEditors* editors = nullptr;
};

// Identifiers of the main dialog's controls and commands (object names of its widgets and
// actions are these numbers).
enum MainDialogId : int {
    kIdGo = 1,
    kIdExit = 2,
    kIdActiveUnit = 1025,
    kIdQueuePlaceholder = 1048,
    kIdQueueFrame = 1143,
    kIdWizardPicture = 1147,
    kIdNew = 57600,
    kIdOpen = 57601,
    kIdSaveJob = 32778,
    kIdSaveQueue = 32779,
    kIdEnableWizard = 32793,
    kIdEnableQueue = 32783,
    kIdEnableAdvanced = 32785,
    kIdViewLog = 32781,
    kIdProperties = 32782,
    kIdQuickstart = 32818,
    kIdManual = 32817,
    kIdFaq = 32816,
    kIdOnlineSupport = 32794,
    kIdAbout = 32775,
    kIdMinimizeMaximize = 32812,
};

// The five queue lists, by unit.
inline constexpr std::array<int, 5> kQueueListIds{1000, 1001, 1009, 1010, 1011};
// The drive bars: one drive, two drives, four drives (in drive order), and their labels.
inline constexpr int kOneDriveBar = 1034;
inline constexpr std::array<int, 2> kTwoDriveBars{1039, 1040};
inline constexpr std::array<int, 4> kFourDriveBars{1035, 1037, 1036, 1038};
inline constexpr std::array<int, 5> kDriveLabels{1177, 1178, 1179, 1180, 1181};

// The job mode that the job-type button n (1 to 9) gives a job; -1 for any other n.
std::int32_t JobModeOfJobTypeButton(int n, bool advanced);

// System commands the main dialog handles (the lowest four bits are ignored).
enum SystemCommand : unsigned {
    kScAbout = 0x10,  // the system menu's "&About Trundlebay..."
    kScMinimize = 0xF020,
    kScMaximize = 0xF030,
};

// The bars to show for a drive count (none for counts other than 1, 2 and 4).
std::vector<int> DriveBarsFor(int driveCount);
// The bar of one drive for a drive count; nothing when that count has no bar for it.
std::optional<int> DriveBarOf(int driveCount, int drive);
// The wizard picture's bitmap for a job mode.
int WizardBitmapFor(int jobMode);

// The job manager's main window: the active unit, its queue and drive bars, the job panel,
// GO, the menus and the tray icon. It binds the device library, finds the units on a worker
// while the start-up window shows, and runs each unit's queue through the run core.
// GUI thread only, except what workers reach through the bridge.
class CSpindlecastDlg : public QDialog, public RunUi, public EventSink, public ProcessNotify {
    Q_OBJECT
public:
    CSpindlecastDlg(CSpindlecastApp& app, DialogOptions options, QWidget* parent = nullptr);
    ~CSpindlecastDlg() override;

    // Shows the dialog and starts it (OnInitDialog). False when it closes at once.
    bool Start();

    // RunUi.
    int ActiveUnit() const override { return activeUnit_; }
    void ShowMessage(std::string_view text) override;
    bool AskYesNo(std::string_view text) override;
    std::string GoButtonText() const override;
    void SetGoButtonText(std::string_view text) override;
    void SetGoButtonPicture(GoPicture picture) override;
    void EnableGoButton(bool enabled) override;
    void CommitPanel() override;
    void OpenStopPrompt(int unit, std::string_view text, std::function<void()> cancelPressed) override;
    void CloseStopPrompt(int unit) override;
    void OpenWaitMessage(std::string_view text) override;
    void CloseWaitMessage() override;
    std::string UnitName(int unit) const override;
    std::string SourceDriveName(std::int32_t drive) const override;
    // EventSink.
    void Post(std::function<void()> task) override;

    // Services of the main window.
    void SetDriveProgressText(int drive, std::string_view text);
    void SetDriveProgressPos(int drive, int percent);
    static std::string GetFileName(std::string_view path);
    // The row drag of the queue lists (for the tests: its picture while it moves).
    const QLabel* DragImage() const { return dragImage_.get(); }
    // Enable and check marks of the menu commands (run when a menu is about to show).
    void UpdateMenu(QMenu* menu);
    // The same for every command, so that a shortcut follows the rules too (run at each key
    // press that may be a shortcut, before Qt looks for its action).
    void UpdateCommands();
    // File › Recent Files: the recent-file list, newest first; an entry opens its file.
    void UpdateRecentFiles();
    void UpdateNormalFrame(int jobMode);

    // Loading and saving (the prompter answers the loaders' questions).
    bool LoadJob(const std::filesystem::path& path);
    bool LoadQueue(const std::filesystem::path& path);
    // A command line: the job or queue file it names goes into the active queue.
    void ParseCommandLine(std::string_view text);
    // A hand-over from a second start: raise the window, then load its file (held back
    // until the units' queues exist).
    void OnCopyData(const std::string& text);
    // WM_APP_OPENFILE: File › Open after its dialog, without the recent list.
    void OnOpenFile(const std::string& path);
    void OnFileOpen();
    void OnFileSavejob();
    void OnFileSavequeue();
    void OnFileNew();

    // The shared words the device callbacks read.
    UnitSupervisor& Supervisor() { return *supervisor_; }
    // The user quit while a library worker did not stop: the process must end without the
    // exit-time clean-up that would wait for that worker (std::_Exit after its last output).
    bool WorkersLeftBehind() const { return workersLeftBehind_; }
    CRondelineDLL* Binding() { return dll_.get(); }
    ui::GuiBridge& Bridge() { return *bridge_; }
    CSpindlecastApp& App() { return app_; }
    int PrinterCount() const { return printerCount_; }
    lists::CQueueListCtrl* QueueList(int unit) const;
    lists::CQueueListCtrl* ActiveList() const { return QueueList(activeUnit_); }
    // Whether start-up has finished (the units and their queues exist).
    bool Ready() const { return ready_; }
    bool UpdateCheckRunning() const;
    // Whether the dialog has finished closing (units stopped, binding released).
    bool Closed() const { return closed_; }
    // The user closes the window (close box, File › Exit, the tray's Exit): while any unit
    // runs a job it asks first whether to stop them, and No keeps everything running.
    void OnUserClose();
    // The question OnUserClose asks while `runningUnits` (1 or more) units run a job.
    static std::string QuitQuestion(int runningUnits);
    // The unit was switched off: the program ends without a question.
    void CloseForPowerOff();

    // The label designer hand-off (button 1007): starts the designer with the label when it is
    // a ".qlb" file; a line it writes that names an existing file by absolute path becomes
    // the selected job's label.
    void OnCreateimage();
    // ProcessNotify, on the GUI thread (the designer's reports come through the bridge).
    void OnHandle(pid_t pid, std::uint64_t runner) override;
    void OnLine(std::string_view line, std::uint64_t runner) override;
    void OnFinished(int error, int exitCode, std::uint64_t runner) override;

    // For the device callbacks' port (DialogCallbackUi).
    bool MainWindowShown() const { return shown_visible_.load(); }
    int SharedActiveUnit() const { return sharedActiveUnit_.load(); }
    ui::PromptAnswer AskUser(std::string_view text, ui::PromptButtons buttons);
    appshared::CStartup* StartupWindow() const { return startupWindow_.get(); }
    lists::CSystemTray* Tray() const { return tray_.get(); }
    DialogCallbackUi* CallbackPort() const { return callbackUi_.get(); }

    // The panel's values and their controls.
    JobPanelValues ReadPanel() const;
    void WritePanel(const JobPanelValues& values);
    // Stores the panel into the selected job, then refreshes the layout and the row.
    void ScreenToJob();
    // Shows the selected job in the panel, then refreshes the layout and the row.
    void JobToScreen();

    // The job panel (each writes its trace line first).
    void OnClickQueue();
    void OnItemchangedQueue();
    void OnSelendokActiveprinter(int index);
    void OnJobtype(int n);
    void OnJobtype1() { OnJobtype(1); }
    void OnJobtype2() { OnJobtype(2); }
    void OnJobtype3() { OnJobtype(3); }
    void OnJobtype4() { OnJobtype(4); }
    void OnJobtype5() { OnJobtype(5); }
    void OnJobtype6() { OnJobtype(6); }
    void OnJobtype7() { OnJobtype(7); }
    void OnJobtype8() { OnJobtype(8); }
    void OnJobtype9() { OnJobtype(9); }
    void OnSelendokMedia();
    void OnSelendokRipmode();
    void OnSelendokSourcedrive();
    void OnAutomode();
    void OnAutomode2();
    void OnRuntoempty();
    void OnChangeJobquantity();
    void OnChangeBurnfilename();
    void OnChangePrintfilename();
    void OnSelectJob();
    void OnSelectimage();
    void OnCreateJob();
    void OnBurnoptions();
    // Opens the source drive's tray; the wait for the library's disc worker runs on a timer.
    void OnSourcedrivetest();
    bool SourceDriveTestRunning() const { return ejectWaiting_; }

    // Commands.
    void OnSysCommand(unsigned command);
    // Borrow the active unit from its watch thread for their dialog and give it back.
    void OnToolsProperties();
    void OnHelpAbout();
    void OnToolsLog();
    // The copies of "Kiosk", "EjectBadDiscs" and "EnableSafeGrabbing" the runs get.
    const RunOptions& Options() const { return runOptions_; }

signals:
    // The dialog has closed: units stopped, binding released (or abandoned after the user
    // chose to quit while a unit did not stop). The program ends on it.
    void closedForGood();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The queue lists' row drag (press, move and release on a list's viewport).
    bool eventFilter(QObject* watched, QEvent* event) override;
    // True when the key is one of the window's accelerators (the menu commands' shortcuts).
    bool IsAccelerator(const QKeyEvent& key) const;
    void reject() override;

private:
    void BuildControls();
    void BuildMenus(QMenuBar* bar);
    QAction* AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& keys,
                        void (CSpindlecastDlg::*handler)());
    bool OnInitDialog();
    void RegisterInstance();
    void StartDiscovery();
    void OnFirstPrinter(std::int32_t result);
    void StartUnits(int count, bool offline);
    struct FoundUnit {
        bool reported = false;
        std::string name;
        std::int32_t driveType = 0;
    };
    void OnUnits(const std::vector<FoundUnit>& units, bool offline);
    void ShowDriveBars();
    void AddLoadedJobs(const std::vector<JobRecord>& jobs);
    // A new row of `list` as its toolbar's New Job makes it: "Enable" in column 0 with its box
    // ticked, a new job, selected. Its index, or -1.
    static int AddJobRow(lists::CQueueListCtrl& list);
    // Whether a job or queue file opens; when not, the user is told why.
    bool Readable(const std::filesystem::path& path);
    // Refreshes the job-type layout, the panel (from the selected job when fromJob) and the
    // selected row.
    void RefreshPanel(bool fromJob = true);
    void ConnectJobPanel();
    void ConnectQueue(lists::CQueueListCtrl* list);
    void OnBegindragQueue(lists::CQueueListCtrl* list, int row, const QPoint& globalPos);
    void OnMouseMoveDrag(lists::CQueueListCtrl* list, const QPoint& globalPos);
    void OnLButtonUp(const QPoint& globalPos);
    // The drag image and the drop row's highlight go; the list's cursor is its own again.
    void EndDragFeedback(lists::CQueueListCtrl* list);
    void RunProperties();
    void ShowAbout(bool rewatch);
    void RunAboutBox(int unit, bool rewatch, const QString& status);
    // A close asked for while the unit was borrowed or a device call ran, once both are over.
    bool CloseIfAsked();
    // While a device call of the window runs (About's counters, the source drive's Eject).
    void SetWindowBusy(bool busy);
    // Ends a borrow of the active unit: the close asked for meanwhile, or the watch again.
    void GiveBackUnit(int unit, bool rewatch);
    void PollSourceDrive(int sourceDrive, std::chrono::steady_clock::time_point deadline);
    ProjectEditors& Editors();
    void BeginClose();
    void FinishClose();
    void OnCloseTimeout();
    void JoinWorker();
    void StartUpdateCheck();
    // Runs then once the update thread has ended (at once when none runs), showing the
    // status prompt meanwhile; its Cancel abandons the transfer.
    void WaitForUpdateCheck(std::function<void()> then);
    // The downloaded installer, when the update thread left one.
    void StartInstaller();
    // A designer still running reports into nothing from now on.
    void DetachDesigners();
    ui::Prompter& Prompter();
    void Trace(const char* text) const;
    void OnTrayCommand(int command);
    void OnMinimizeMaximize();
    void OnToolsEnableQueue();
    void OnToolsEnableWizard();
    void OnToolsEnableAdvanced();
    // What a Help item opens: a file below the installed data folder or a web address.
    std::string HelpTarget(int command) const;
    void OnHelp(int command);
    bool QueueMode() const;
    bool AdvancedMode() const;
    template <class T>
    T* Control(int id) const {
        return findChild<T*>(QString::number(id));
    }

    CSpindlecastApp& app_;
    DialogOptions options_;
    std::unique_ptr<ui::GuiBridge> bridge_;
    std::unique_ptr<ui::Prompter> ownPrompter_;
    std::unique_ptr<ProjectEditors> ownEditors_;
    std::unique_ptr<DriveScan> driveScan_;
    std::unique_ptr<CRondelineDLL> dll_;
    std::unique_ptr<DialogCallbackUi> callbackUi_;
    // The window's own device calls, off the GUI thread.
    std::unique_ptr<dialogs::DeviceCallWorker> deviceWorker_;
    std::unique_ptr<UnitSupervisor> supervisor_;
    std::unique_ptr<DeviceCallbacks> callbacks_;
    std::shared_ptr<DesignerLink> designerLink_;
    std::set<std::uint64_t> designerRunners_;
    DialogCallbackRecords records_;
    std::array<lists::CQueueListCtrl*, 5> queues_{};
    std::array<std::unique_ptr<QueueListAdapter>, 5> adapters_;
    lists::CListCtrlBuddy* toolbar_ = nullptr;
    appshared::CIconButton* goButton_ = nullptr;
    QComboBox* unitList_ = nullptr;
    QLabel* wizardPicture_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    std::unique_ptr<lists::CSystemTray> tray_;
    std::unique_ptr<appshared::CStartup> startupWindow_;
    std::unique_ptr<appshared::CMessageDlg> stopPrompt_;
    std::unique_ptr<appshared::CMessageDlg> waitMessage_;
    std::unique_ptr<appshared::CMessageDlg> closePrompt_;
    std::unique_ptr<appshared::CMessageDlg> updatePrompt_;
    std::unique_ptr<appshared::UpdateCheck> updateCheck_;
    std::function<void()> afterUpdate_;
    QImage goPicture_;
    QImage stopPicture_;
    std::thread worker_;
    std::vector<std::string> pendingHandovers_;
    JobPanelValues shown_;
    RunOptions runOptions_;
    // Set while WritePanel fills the controls: their change signals store nothing then.
    bool writingPanel_ = false;
    bool ejectWaiting_ = false;
    bool unitBorrowed_ = false;
    bool closeAfterDialog_ = false;
    // The row drag (its list is the CQueueListCtrl pressed on), where the press was, and the
    // dragged row's picture that follows the cursor.
    QueueDrag drag_;
    QPoint pressPos_;
    std::unique_ptr<QLabel> dragImage_;
    int activeUnit_ = 0;
    std::atomic<int> sharedActiveUnit_{0};
    std::atomic<bool> shown_visible_{false};
    int printerCount_ = 0;
    int driveCount_ = 0;
    bool offline_ = false;
    bool ready_ = false;
    bool closing_ = false;
    bool closed_ = false;
    bool workersLeftBehind_ = false;
    bool finishing_ = false;
    // Tells queued worker results whether the dialog is still there.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Last: stopped before anything its handler reaches goes.
    std::unique_ptr<ipc::SingleInstance> instance_;
};

}  // namespace brisquel::jobmanager
