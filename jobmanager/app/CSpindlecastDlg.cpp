/*
 * Builds the job manager's main window and joins its controls to the unit supervisor, the device
 * library and the saved profile. Choices in the menus change the profile, from which the window
 * reads its mode again; the job panel is copied to and from the selected job as one set of values.
 * The supervisor drives GO, the prompts and the progress bars through this window, and other
 * threads reach it by tasks posted over the bridge. Closing runs in stages: cancel the runs, wait
 * for the workers, then release supervisor, callbacks and library in that order.
 */
#include "jobmanager/app/CSpindlecastDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "common/Clock.h"
#include "jobmanager/app/CSpindlecastApp.h"
#include "jobmanager/app/DialogCallbackUi.h"
#include "jobmanager/app/MainPrompter.h"
#include "jobmanager/app/Pictures.h"
#include "jobmanager/app/ProjectEditors.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/callbacks/DeviceCallbacks.h"
#include "jobmanager/dialogs/DeviceCallWorker.h"
#include "jobmanager/jobs/JobTypes.h"
#include "jobmanager/lists/CListCtrlBuddy.h"
#include "jobmanager/lists/CQueueListCtrl.h"
#include "jobmanager/lists/CSelectEdit.h"
#include "jobmanager/lists/CSystemTray.h"
#include "jobmanager/lists/TProgress.h"
#include "jobmanager/run/DriveScan.h"
#include "jobmanager/run/PanelControl.h"
#include "jobmanager/run/ToolsSwitches.h"
#include "jobmanager/run/UnitSupervisor.h"
#include "jobmanager/shared/CIconButton.h"
#include "jobmanager/shared/CMessageDlg.h"
#include "jobmanager/shared/CStartup.h"
#include "jobmanager/shared/ShellOpen.h"
#include "jobmanager/shared/UpdateCheck.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/ui/GuiBridge.h"
#include "platform/ui/Pictures.h"

// The program's icon is among the resources of this static library, which must be
// registered by hand (from the global namespace).
static void InitTrundlebayResources() {
    Q_INIT_RESOURCE(trundlebay);
}

namespace brisquel::jobmanager {
namespace {

constexpr const char* kCaption = "Trundlebay";
// How many average characters of a path the file and label fields show at least.
constexpr int kFieldChars = 32;

// Gives the widget its control number as object name and hands it back with its own type, so it
// can be created, named and placed in a layout in one expression.
template <class T>
T* Named(T* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// The quantity's up and down arrows beside its field: a spin box that shows no number of its
// own (the field shows the one quantity) and is only as wide as its arrows.
class QuantityArrows : public QSpinBox {
public:
    explicit QuantityArrows(QWidget* parent) : QSpinBox(parent) {
        // The field is hidden rather than left out: the spin box still keeps the value and its
        // range, and only the arrows are seen.
        lineEdit()->hide();
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        // The widget has no size of its own yet, so the arrows are measured in a rectangle of the
        // base class's size hint.
        option.rect = QRect(QPoint(), QSpinBox::sizeHint());
        const QRect arrows = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this);
        // The arrows with the frame's edge on either side.
        const int edge = std::max(option.rect.right() - arrows.right(), 2);
        // Arrows 16 pixels wide that end 3 pixels before the right edge give 16 + 2 * 3 = 22. The
        // edge counts as at least 2, also for a style that draws none.
        setFixedWidth(arrows.width() + 2 * edge);
    }
};

}  // namespace

// Gives the progress bars in drive order. A count without a layout of its own, such as 0 or 3,
// gives an empty list, and then ShowDriveBars shows no bar and DriveBarOf finds none.
std::vector<int> DriveBarsFor(int driveCount) {
    switch (driveCount) {
        case 1:
            return {kOneDriveBar};
        case 2:
            return {kTwoDriveBars.begin(), kTwoDriveBars.end()};
        case 4:
            return {kFourDriveBars.begin(), kFourDriveBars.end()};
        default:
            return {};
    }
}

std::optional<int> DriveBarOf(int driveCount, int drive) {
    if (driveCount == 1) return kOneDriveBar;  // whatever the drive index
    const std::vector<int> bars = DriveBarsFor(driveCount);
    // With two drives, drive 1 gives the second bar of the pair, and drive 2 or -1 gives nothing.
    if (drive < 0 || drive >= static_cast<int>(bars.size())) return std::nullopt;
    return bars[static_cast<std::size_t>(drive)];
}

// Picks the wizard picture's number for a job mode. Modes 1 and 2 share one, and a mode without a
// case, 5 among them, gets 183.
int WizardBitmapFor(int jobMode) {
    switch (jobMode) {
        case 0:
            return 172;
        case 1:
        case 2:
            return 173;
        case 3:
            return 174;
        case 4:
            return 178;
        case 6:
            return 176;
        case 7:
            return 175;
        case 8:
            return 177;
        case 9:
            return 179;
        default:
            return 183;
    }
}

// The parts are made in the order in which they need each other: the bridge before the prompter
// and the device worker, the library before the drive scan and the supervisor, which are given a
// reference to it. The controls come after these, and the hooks into the application object last,
// when there is a window for them to reach.
CSpindlecastDlg::CSpindlecastDlg(CSpindlecastApp& app, DialogOptions options, QWidget* parent)
    : QDialog(parent), app_(app), options_(std::move(options)), bridge_(std::make_unique<ui::GuiBridge>()) {
    Trace("CSpindlecastDlg::CSpindlecastDlg");
    setObjectName("102");
    setWindowTitle(kCaption);
    // The desktop file's icon: the theme's when installed, else the program's own.
    InitTrundlebayResources();
    setWindowIcon(QIcon::fromTheme("trundlebay", QIcon(":/trundlebay/trundlebay.svg")));
    // Moved out of the options so that the destructor can release it at a chosen point, before it
    // waits for the worker thread.
    instance_ = std::move(options_.instance);
    if (options_.prompter == nullptr) ownPrompter_ = std::make_unique<MainPrompter>(*bridge_, this);
    // The library is bound with the dialog, also in a start that will hand over and end.
    dll_ = std::make_unique<CRondelineDLL>(options_.library);
    callbackUi_ = std::make_unique<DialogCallbackUi>(*this);
    deviceWorker_ =
        std::make_unique<dialogs::DeviceCallWorker>(*bridge_, [this](bool busy) { SetWindowBusy(busy); });
    driveScan_ = std::make_unique<DriveScan>(*dll_, *this);
    supervisor_ =
        std::make_unique<UnitSupervisor>(*dll_, SystemClock(), *this, app_.Profile(), *this, &app_.Trace());
    // Both pictures are made once for this screen's pixel ratio; SetGoButtonPicture only swaps
    // them.
    goPicture_ = GoButtonImage(devicePixelRatioF());
    stopPicture_ = StopButtonImage(devicePixelRatioF());
    BuildControls();
    // Installed on the application, so the filter sees the events of other windows too. The
    // destructor removes it first, before the members it may use are gone.
    qApp->installEventFilter(this);
    // The opener may outlive neither this window nor the bridge, so the destructor clears it. A
    // path already posted is covered by the weak pointer: once alive_ is reset, the task finds
    // nothing to lock and does not touch the window.
    app_.SetDocumentOpener([this, alive = std::weak_ptr<int>(alive_)](const std::string& path) {
        bridge_->Post([this, alive, path] {
            if (alive.lock()) OnOpenFile(path);
        });
    });
    // A setting that cannot be saved (another writer holds the profile) is told to the user
    // who changed it; the prompter answers from any thread.
    const auto tell = [this](const std::string& error) {
        Prompter().Ok("The setting could not be saved: " + error, kCaption);
    };
    // Both reporters hold this window, so the destructor replaces them with empty ones.
    app_.Profile().ReportTo(tell);
    app_.Recent().ReportTo(tell);
}

// First cuts the ways into the window, then ends what may still be running, and releases
// supervisor, callbacks and library last, in that order. After a finished close these three are
// already empty and their resets do nothing. After a close that left workers behind they were
// given up on purpose, and nothing is unloaded here.
CSpindlecastDlg::~CSpindlecastDlg() {
    qApp->removeEventFilter(this);
    app_.SetDocumentOpener({});
    app_.Profile().ReportTo({});
    app_.Recent().ReportTo({});
    // From here on, tasks and callbacks that hold the weak pointer do nothing when their turn
    // comes.
    alive_.reset();
    // Release a hand-over or a designer line that waits for the GUI thread first.
    bridge_->Shutdown();
    // A device call still running returns before the binding goes.
    deviceWorker_.reset();
    DetachDesigners();
    instance_.reset();
    JoinWorker();
    supervisor_.reset();
    callbacks_.reset();
    dll_.reset();
}

void CSpindlecastDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The title bar's minimise button is the system command of the same name.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible() && tray_ &&
        tray_->Registered())
        OnSysCommand(kScMinimize);
}

void CSpindlecastDlg::showEvent(QShowEvent* event) {
    // Set before the base class handles the event, so code that runs during it already sees the
    // new state; hideEvent does the same.
    shown_visible_ = true;
    QDialog::showEvent(event);
}

void CSpindlecastDlg::hideEvent(QHideEvent* event) {
    shown_visible_ = false;
    QDialog::hideEvent(event);
}

ui::PromptAnswer CSpindlecastDlg::AskUser(std::string_view text, ui::PromptButtons buttons) {
    return Prompter().Message(text, kCaption, buttons, ui::PromptIcon::Warning);
}

std::string CSpindlecastDlg::UnitName(int unit) const {
    // An index outside the list, such as -1 for no unit, gives an empty name. OnCloseTimeout then
    // uses the unit's number.
    return unit >= 0 && unit < unitList_->count() ? unitList_->itemText(unit).toStdString() : std::string();
}

std::string CSpindlecastDlg::SourceDriveName(std::int32_t drive) const {
    // The index counts in the latest scan's list, so a number kept from an earlier scan may be
    // past its end; that gives an empty name.
    if (!driveScan_ || drive < 0 || static_cast<std::size_t>(drive) >= driveScan_->Drives().size()) return {};
    return driveScan_->Drives()[static_cast<std::size_t>(drive)];
}

void CSpindlecastDlg::Trace(const char* text) const {
    app_.Trace().Write(text);
}

ui::Prompter& CSpindlecastDlg::Prompter() {
    // The constructor makes the window's own prompter exactly when the options bring none, so one
    // of the two is there to return.
    return options_.prompter != nullptr ? *options_.prompter : *ownPrompter_;
}

// Read from the profile at each call instead of being kept in a member, so a change made by a menu
// command holds from the next call on. Without a saved value the window is in wizard mode.
bool CSpindlecastDlg::QueueMode() const {
    return app_.Profile().ReadInt("Queue", 0) != 0;
}
bool CSpindlecastDlg::AdvancedMode() const {
    return app_.Profile().ReadInt("Advanced", 0) != 0;
}

// Gives null for a unit that has no list, so callers test the result before they use it.
lists::CQueueListCtrl* CSpindlecastDlg::QueueList(int unit) const {
    return unit >= 0 && unit < static_cast<int>(queues_.size()) ? queues_[static_cast<std::size_t>(unit)]
                                                                : nullptr;
}

// Creates the controls once, from top to bottom. Each gets its number as object name, and the
// other methods look them up by it, so a changed number must change there too. The widgets belong
// to their Qt parents and are not deleted by hand.
void CSpindlecastDlg::BuildControls() {
    auto* top = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    BuildMenus(bar);
    top->setMenuBar(bar);

    // The active unit and GO.
    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(Named(new QLabel("Active Unit:", this), 1142));
    unitList_ = Named(new QComboBox(this), kIdActiveUnit);
    unitList_->setMinimumWidth(220);
    unitRow->addWidget(unitList_);
    unitRow->addStretch(1);
    goButton_ = Named(new appshared::CIconButton(this), kIdGo);
    goButton_->setText("GO");
    // As the dialog's default button, GO also answers Return, unless another push button has the
    // focus.
    goButton_->setDefault(true);
    goButton_->setMinimumSize(120, 40);
    connect(goButton_, &QPushButton::clicked, this, [this] {
        Trace("CSpindlecastDlg::OnOK");
        // Once the window is closing, GO starts no run and Stop asks nothing: the close is
        // stopping every unit's run already.
        if (supervisor_ && ready_ && !closing_) supervisor_->OnOK();
    });
    unitRow->addWidget(goButton_);
    top->addLayout(unitRow);

    // The queue lists share the placeholder's place and one toolbar.
    auto* queueFrame = Named(new QGroupBox("Queue", this), kIdQueueFrame);
    auto* queueLayout = new QVBoxLayout(queueFrame);
    toolbar_ = new lists::CListCtrlBuddy(queueFrame);
    queueLayout->addWidget(toolbar_);
    auto* placeholder = Named(new QWidget(queueFrame), kIdQueuePlaceholder);
    auto* stack = new QStackedLayout(placeholder);
    for (std::size_t unit = 0; unit < queues_.size(); ++unit) {
        auto* list = Named(new lists::CQueueListCtrl(placeholder, &app_.Trace()), kQueueListIds[unit]);
        stack->addWidget(list);
        // A stacked layout shows the first widget it is given, so each list is hidden here until a
        // unit's list is called for.
        list->hide();
        queues_[unit] = list;
        // The adapter refers to the list at the same index; both arrays are indexed by unit and
        // must stay in step.
        adapters_[unit] = std::make_unique<QueueListAdapter>(*list);
    }
    placeholder->setMinimumHeight(150);
    queueLayout->addWidget(placeholder);
    top->addWidget(queueFrame);

    // The drive bars: all seven exist; the drive count of the shown unit picks who shows.
    auto* drives = new QGridLayout;
    const auto addBar = [&](int id, int row, int column) {
        auto* progress = Named(new lists::TProgress(this, &app_.Trace()), id);
        progress->setRange(0, 100);
        progress->hide();
        drives->addWidget(progress, row, column);
    };
    for (int i = 0; i < 5; ++i) {
        auto* label =
            Named(new QLabel(i == 0 ? "Drive Progress:" : QString("Drive%1 Progress:").arg(i), this),
                  kDriveLabels[static_cast<std::size_t>(i)]);
        label->hide();
        // Labels take the even rows and the bars the odd ones below. Label 0 belongs to the single
        // drive; for i = 3 the row is 2 * (2 / 2) = 2 and the column 2 % 2 = 0, just above the bar
        // in row 3, column 0.
        drives->addWidget(label, i == 0 ? 0 : 2 * ((i - 1) / 2), i == 0 ? 0 : (i - 1) % 2);
    }
    // The sets for one, two and four drives share grid cells: the first bar of each lies in row 1,
    // column 0. That works because ShowDriveBars hides them all before it shows one set.
    addBar(kOneDriveBar, 1, 0);
    addBar(kTwoDriveBars[0], 1, 0);
    addBar(kTwoDriveBars[1], 1, 1);
    addBar(kFourDriveBars[0], 1, 0);
    addBar(kFourDriveBars[1], 1, 1);
    addBar(kFourDriveBars[2], 3, 0);
    addBar(kFourDriveBars[3], 3, 1);
    top->addLayout(drives);

    // The job panel.
    auto* panel = new QHBoxLayout;
    auto* types = new QGroupBox("Job Type", this);
    auto* typesLayout = new QVBoxLayout(types);
    auto* typeGroup = new QButtonGroup(this);
    for (int i = 0; i < kJobTypePositions; ++i) {
        // The job type's position is the offset from the first radio button's number. ReadPanel
        // and WritePanel count the same way, so these numbers must stay consecutive.
        auto* radio = Named(new QRadioButton(types), kIdFirstJobTypeRadio + i);
        typeGroup->addButton(radio, i);
        typesLayout->addWidget(radio);
    }
    panel->addWidget(types);

    auto* fields = new QGridLayout;
    // Raised with the last item of each line, so the items placed before it share that row.
    int row = 0;
    fields->addWidget(Named(new QLabel("Source Drive:", this), kIdSourceDriveLabel), row, 0);
    fields->addWidget(Named(new QComboBox(this), kIdSourceDriveList), row, 1);
    fields->addWidget(Named(new QPushButton("Eject", this), kIdEjectButton), row++, 2);
    fields->addWidget(Named(new QLabel("Quantity:", this), kIdQuantityLabel), row, 0);
    auto* quantity = Named(new QLineEdit("1", this), kIdQuantityEdit);
    // Digits of a quantity the spin takes, nothing else: "-1" or "abc" never reach the job.
    quantity->setValidator(new QIntValidator(kMinQuantity, kMaxQuantity, quantity));
    quantity->setMaxLength(5);
    auto* spin = Named(new QuantityArrows(this), kIdQuantitySpin);
    spin->setRange(kMinQuantity, kMaxQuantity);
    spin->setValue(1);
    // The two connections do not chase each other. Typing 12 sets the spin box to 12, which writes
    // 12 back to the field, and text set by code sends no textEdited.
    connect(spin, &QSpinBox::valueChanged, quantity,
            [quantity](int value) { quantity->setText(QString::number(value)); });
    connect(quantity, &QLineEdit::textEdited, spin, [spin](const QString& text) {
        bool ok = false;
        const int value = text.toInt(&ok);
        // An emptied field is no number, so the spin box keeps its last value and the field stays
        // empty while the user goes on typing.
        if (ok) spin->setValue(value);
    });
    auto* quantityRow = new QHBoxLayout;
    quantityRow->addWidget(quantity);
    quantityRow->addWidget(spin);
    fields->addLayout(quantityRow, row, 1);
    fields->addWidget(Named(new QCheckBox("Until Empty", this), kIdUntilEmpty), row++, 2);

    auto* fileGroup = Named(new QGroupBox("File", this), kIdFileGroup);
    auto* fileLayout = new QHBoxLayout(fileGroup);
    // The file and label fields keep room for a path to be read also beside the wizard
    // picture.
    const int fieldWidth = fontMetrics().averageCharWidth() * kFieldChars;
    auto* fileEdit = Named(new lists::CSelectEdit(fileGroup), kIdFileEdit);
    fileEdit->setMinimumWidth(fieldWidth);
    fileLayout->addWidget(fileEdit, 1);
    fileLayout->addWidget(Named(new QPushButton("New/Edit...", fileGroup), kIdProjectButton));
    fileLayout->addWidget(Named(new QPushButton("Select File...", fileGroup), kIdFileButton));
    fileLayout->addWidget(Named(new QPushButton("Options", fileGroup), kIdOptions));
    fields->addWidget(fileGroup, row++, 0, 1, 3);

    fields->addWidget(Named(new QLabel("Format:", this), kIdFormatLabel), row, 0);
    auto* format = Named(new QComboBox(this), kIdFormatList);
    format->addItem("ISO/WAV");
    fields->addWidget(format, row++, 1);
    fields->addWidget(Named(new QLabel("Media:", this), kIdMediaLabel), row, 0);
    auto* media = Named(new QComboBox(this), kIdMediaList);
    // The position in this list is the media value that ReadPanel takes and WritePanel sets.
    // Putting the entries in another order would change what the stored values mean.
    for (const char* text : {"CD-R/RW", "DVD+-R/RW", "DVD+-R/RW DL", "BD-R/RE", "BD-R/RE DL"})
        media->addItem(text);
    fields->addWidget(media, row++, 1);
    fields->addWidget(Named(new QLabel("Execute once per", this), kIdExecuteOncePer), row, 0);
    auto* perRow = new QHBoxLayout;
    // A group of their own keeps these two exclusive whatever other radio buttons the window has.
    // In the job values Disc is 0 and Track is 1.
    auto* perGroup = new QButtonGroup(this);
    auto* perDisc = Named(new QRadioButton("Disc", this), kIdExecutePerDisc);
    auto* perTrack = Named(new QRadioButton("Track", this), kIdExecutePerTrack);
    perGroup->addButton(perDisc, 0);
    perGroup->addButton(perTrack, 1);
    perRow->addWidget(perDisc);
    perRow->addWidget(perTrack);
    fields->addLayout(perRow, row++, 1);

    auto* labelGroup = Named(new QGroupBox("Label", this), kIdLabelGroup);
    auto* labelLayout = new QHBoxLayout(labelGroup);
    auto* labelEdit = Named(new lists::CSelectEdit(labelGroup), kIdLabelEdit);
    labelEdit->setMinimumWidth(fieldWidth);
    labelLayout->addWidget(labelEdit, 1);
    auto* designer = Named(new QPushButton("Glimmerpad...", labelGroup), kIdDesignerButton);
    connect(designer, &QPushButton::clicked, this, &CSpindlecastDlg::OnCreateimage);
    labelLayout->addWidget(designer);
    labelLayout->addWidget(Named(new QPushButton("Select Label...", labelGroup), kIdSelectLabel));
    fields->addWidget(labelGroup, row++, 0, 1, 3);
    // Room the fields do not need stays below them: a job type that shows few fields (Print
    // Only) keeps them at the top in groups of their own height.
    fields->setRowStretch(row, 1);
    panel->addLayout(fields, 1);

    wizardPicture_ = Named(new QLabel(this), kIdWizardPicture);
    wizardPicture_->setMinimumSize(200, 120);
    panel->addWidget(wizardPicture_);
    top->addLayout(panel);

    // This signal comes only from a choice by the user, so filling the list or selecting a unit in
    // code does not run the handler.
    connect(unitList_, &QComboBox::activated, this, &CSpindlecastDlg::OnSelendokActiveprinter);
    // Comes last, when the panel's controls exist to be connected.
    ConnectJobPanel();
}

// Adds one command to a menu. Its number goes into the object name and also into the action's
// data, by which UpdateMenu tells the commands apart. Without a handler the caller connects the
// action itself, as is done for the help items.
QAction* CSpindlecastDlg::AddCommand(QMenu* menu, int id, const QString& text, const QKeySequence& keys,
                                     void (CSpindlecastDlg::*handler)()) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::number(id));
    action->setData(id);
    if (!keys.isEmpty()) {
        // Window-wide, so the accelerators work from any control; the edit fields keep their
        // own Ctrl+C, Ctrl+V and Delete because the table gives those to nothing here.
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    if (handler != nullptr) connect(action, &QAction::triggered, this, handler);
    return action;
}

void CSpindlecastDlg::BuildMenus(QMenuBar* bar) {
    QMenu* file = bar->addMenu("&File");
    AddCommand(file, kIdNew, "&New\tCtrl+N", QKeySequence("Ctrl+N"), &CSpindlecastDlg::OnFileNew);
    AddCommand(file, kIdOpen, "&Open\tCtrl+O", QKeySequence("Ctrl+O"), &CSpindlecastDlg::OnFileOpen)
        ->setIcon(ui::ThemeIcon("document-open"));
    AddCommand(file, kIdSaveJob, "&Save Job\tCtrl+S", QKeySequence("Ctrl+S"), &CSpindlecastDlg::OnFileSavejob)
        ->setIcon(ui::ThemeIcon("document-save"));
    AddCommand(file, kIdSaveQueue, "Save &Queue\tCtrl+Q", QKeySequence("Ctrl+Q"),
               &CSpindlecastDlg::OnFileSavequeue);
    file->addSeparator();
    recentMenu_ = file->addMenu("Recent &Files");
    recentMenu_->setObjectName("recentFiles");
    // Needs recentMenu_, so it follows the line that creates the submenu.
    UpdateRecentFiles();
    file->addSeparator();
    AddCommand(file, kIdExit, "&Exit", {}, &CSpindlecastDlg::OnUserClose);

    QMenu* tools = bar->addMenu("&Tools");
    AddCommand(tools, kIdEnableWizard, "Enable &Wizard\tCtrl+W", QKeySequence("Ctrl+W"),
               &CSpindlecastDlg::OnToolsEnableWizard)
        ->setCheckable(true);
    AddCommand(tools, kIdEnableQueue, "Enable &Queue\tCtrl+U", QKeySequence("Ctrl+U"),
               &CSpindlecastDlg::OnToolsEnableQueue)
        ->setCheckable(true);
    AddCommand(tools, kIdEnableAdvanced, "&Enable Advanced Features\tCtrl+A", QKeySequence("Ctrl+A"),
               &CSpindlecastDlg::OnToolsEnableAdvanced)
        ->setCheckable(true);
    tools->addSeparator();
    AddCommand(tools, kIdViewLog, "&View Log\tCtrl+L", QKeySequence("Ctrl+L"), &CSpindlecastDlg::OnToolsLog);
    AddCommand(tools, kIdProperties, "&Properties\tCtrl+P", QKeySequence("Ctrl+P"),
               &CSpindlecastDlg::OnToolsProperties);

    QMenu* help = bar->addMenu("&Help");
    // An item whose target is not there (no manual installed, no address set) is left out.
    const struct {
        int id;
        const char* text;
    } helpItems[] = {
        {kIdQuickstart, "&Quickstart"},
        {kIdManual, "&Manual"},
        {kIdFaq, "&Frequently Asked Questions"},
        {kIdOnlineSupport, "&Online Support"},
    };
    for (const auto& item : helpItems) {
        if (!appshared::ShellOpenAllowed(HelpTarget(item.id), app_.InstalledDataFolder())) continue;
        QAction* action = AddCommand(help, item.id, item.text, {}, nullptr);
        if (item.id == kIdOnlineSupport) action->setIcon(ui::ThemeIcon("help-contents"));
        // The number is copied into the handler, because the table of help items ends with this
        // method.
        connect(action, &QAction::triggered, this, [this, id = item.id] { OnHelp(id); });
    }
    help->addSeparator();
    AddCommand(help, kIdAbout, "&About", {}, &CSpindlecastDlg::OnHelpAbout);

    for (QMenu* menu : {file, tools, help}) {
        // Check marks and enabled states are worked out each time a menu opens, so nothing has to
        // keep them current while it is closed.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
    }
}

void CSpindlecastDlg::UpdateRecentFiles() {
    // Clearing deletes the old entries together with their connections, so the list can be rebuilt
    // as often as needed.
    recentMenu_->clear();
    const std::vector<std::string> files = app_.Recent().Files();
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The first file, /a&b, becomes "&1 /a&&b": the digit is the access key and the doubled
        // sign shows as one. The path is filled in last, so a %1 within a file name is not taken
        // for a placeholder.
        QAction* action = recentMenu_->addAction(
            QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(files[i]).replace("&", "&&")));
        action->setData(QString::fromStdString(files[i]));
        connect(action, &QAction::triggered, this, [this, path = files[i]] { OnOpenFile(path); });
    }
    recentMenu_->setEnabled(!files.empty());
}

// Brings the states up to date without a menu being opened. A disabled action's shortcut does not
// fire, so an old state would block a key or let it through wrongly.
void CSpindlecastDlg::UpdateCommands() {
    if (QMenuBar* bar = findChild<QMenuBar*>()) {
        for (QAction* action : bar->actions()) {
            if (action->menu() != nullptr) UpdateMenu(action->menu());
        }
    }
}

// Sets the state of each command from the profile, the selected row and the active unit's busy
// flag. Once the close has released the supervisor it does nothing. Submenus are handled by
// calling itself.
void CSpindlecastDlg::UpdateMenu(QMenu* menu) {
    if (!supervisor_) return;
    const bool queue = QueueMode();
    // Read from a flag shared with the run, hence the atomic load. activeUnit_ must be a valid
    // index here; it is not checked.
    const bool busy = supervisor_->Flags().busy[static_cast<std::size_t>(activeUnit_)].load() != 0;
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) UpdateMenu(action->menu());
        // Separators and submenus carry no number and a recent file carries its path; both convert
        // to 0 and are left as they are.
        switch (action->data().toInt()) {
            case kIdSaveJob: {
                const auto* list = ActiveList();
                action->setEnabled(list != nullptr && list->GetSelectedRow() >= 0);
                break;
            }
            case kIdNew:
            case kIdSaveQueue:
                action->setEnabled(queue);
                break;
            case kIdEnableQueue:
                action->setChecked(queue);
                break;
            case kIdEnableWizard:
                // Wizard and queue are two faces of one setting, so exactly one of the two items
                // is checked.
                action->setChecked(!queue);
                break;
            case kIdEnableAdvanced:
                action->setChecked(AdvancedMode());
                break;
            // Properties takes the unit over; Exit asks before it stops a run, and About
            // shows a running unit without asking it anything.
            case kIdProperties:
                action->setEnabled(!busy);
                break;
            default:
                break;
        }
    }
}

void CSpindlecastDlg::OnToolsEnableQueue() {
    // This is the free function whose name differs only in a small q. It gets the profile and
    // answers whether the queue list is to show; the window then follows.
    const bool show = OnToolsEnablequeue(app_.Profile());
    if (auto* list = ActiveList()) list->ShowList(show);
    RefreshPanel();
}

void CSpindlecastDlg::OnToolsEnableWizard() {
    auto* list = ActiveList();
    // Without a list for the active unit the selected row is passed as -1, the same value that
    // stands for no selection.
    const bool show =
        OnToolsEnablewizard(app_.Profile(), adapters_[static_cast<std::size_t>(activeUnit_)].get(),
                            list != nullptr ? list->GetSelectedRow() : -1);
    if (list != nullptr) list->ShowList(show);
    RefreshPanel();
}

void CSpindlecastDlg::OnToolsEnableAdvanced() {
    OnToolsEnableadvancedfeatures(app_.Profile());
    RefreshPanel();
}

// The two manuals are paths below the installed data folder, the other two targets are addresses
// from the branding. Any command without a case gets the online support address, so a new help
// item needs a case of its own.
std::string CSpindlecastDlg::HelpTarget(int command) const {
    const Branding& branding = app_.GetBranding();
    switch (command) {
        case kIdQuickstart:
            return (app_.InstalledDataFolder() / branding.QuickStartFile).string();
        case kIdManual:
            return (app_.InstalledDataFolder() / branding.ManualFile).string();
        case kIdFaq:
            return branding.FaqAddress;
        default:
            return branding.OnlineHelpAddress;
    }
}

void CSpindlecastDlg::OnHelp(int command) {
    const std::string target = HelpTarget(command);
    if (appshared::ShellOpen(target)) return;
    // Asked only to choose the wording: the item was offered when the menu was built, but its file
    // may have gone since.
    const bool allowed = appshared::ShellOpenAllowed(target, app_.InstalledDataFolder());
    Prompter().Ok("Unable to open " + target + ".\r\n" +
                      (allowed ? "The desktop has no program that opens it." : "It is no longer there."),
                  kCaption, ui::PromptIcon::Warning);
}

void CSpindlecastDlg::OnTrayCommand(int command) {
    if (command == kIdMinimizeMaximize) OnMinimizeMaximize();
    if (command == kIdAbout) OnHelpAbout();
    // Goes the same way as File › Exit, so running jobs are asked about here too.
    if (command == kIdExit) OnUserClose();
}

void CSpindlecastDlg::OnMinimizeMaximize() {
    // Without a notification area the window is only minimised: that counts as put away.
    if (isVisible() && !isMinimized()) {
        hide();
        lists::CSystemTray::MinimizeToTray(this);
    } else {
        // The reverse of putting away: the tray's part comes first, and then the window is shown.
        lists::CSystemTray::RestoreFromTray(this);
        show();
    }
}

void CSpindlecastDlg::SetDriveProgressText(int drive, std::string_view text) {
    // The count is the one ShowDriveBars last read. Progress for a drive that has no bar is
    // dropped, and with a single drive any index goes to its one bar.
    if (const auto bar = DriveBarOf(driveCount_, drive)) {
        if (auto* progress = Control<lists::TProgress>(*bar)) progress->SetText(text);
    }
}

void CSpindlecastDlg::SetDriveProgressPos(int drive, int percent) {
    if (const auto bar = DriveBarOf(driveCount_, drive)) {
        if (auto* progress = Control<lists::TProgress>(*bar)) progress->SetPos(percent);
    }
}

// "/a/b.iso" gives "b.iso", a name without a slash comes back whole, and a path that ends in a
// slash gives an empty text.
std::string CSpindlecastDlg::GetFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void CSpindlecastDlg::UpdateNormalFrame(int jobMode) {
    if (QueueMode()) {
        wizardPicture_->hide();
        return;
    }
    const int bitmap = WizardBitmapFor(jobMode);
    // The number is kept on the label as a property, since the pixmap itself does not tell which
    // picture it is.
    wizardPicture_->setProperty("bitmap", bitmap);
    wizardPicture_->setPixmap(WizardPicture(bitmap, wizardPicture_->devicePixelRatioF()));
    wizardPicture_->show();
}

// Resets all bars before showing those of the active unit, so progress of the unit shown before
// does not linger. It asks the library for the drive count and so must not run after the close has
// released dll_.
void CSpindlecastDlg::ShowDriveBars() {
    for (int id : {kOneDriveBar, kTwoDriveBars[0], kTwoDriveBars[1], kFourDriveBars[0], kFourDriveBars[1],
                   kFourDriveBars[2], kFourDriveBars[3]}) {
        auto* bar = Control<lists::TProgress>(id);
        bar->SetPos(0);
        bar->SetText("");
        bar->hide();
    }
    for (int id : kDriveLabels) Control<QLabel>(id)->hide();
    driveCount_ = dll_->IsLoaded() ? dll_->dllGetDriveCount(activeUnit_) : 0;
    const std::vector<int> bars = DriveBarsFor(driveCount_);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        Control<lists::TProgress>(bars[i])->show();
        // A single bar takes the unnumbered label. With two bars, i = 1 takes kDriveLabels[2],
        // which reads "Drive2 Progress:".
        Control<QLabel>(bars.size() == 1 ? kDriveLabels[0] : kDriveLabels[i + 1])->show();
    }
}

JobPanelValues CSpindlecastDlg::ReadPanel() const {
    // The DVD-video texts have no control here; they stay as the panel last showed them.
    JobPanelValues values = shown_;
    // Stays -1 when no job type is checked, so the caller can tell this from the first type at
    // position 0.
    values.jobTypePosition = -1;
    for (int i = 0; i < kJobTypePositions; ++i) {
        if (Control<QRadioButton>(kIdFirstJobTypeRadio + i)->isChecked()) values.jobTypePosition = i;
    }
    values.sourceDrive = Control<QComboBox>(kIdSourceDriveList)->currentIndex();
    // An empty list has index -1; it is stored as 0, and so are the format and the media below.
    if (values.sourceDrive < 0) values.sourceDrive = 0;
    values.fileText = Control<QLineEdit>(kIdFileEdit)->text().toStdString();
    values.labelFile = Control<QLineEdit>(kIdLabelEdit)->text().toStdString();
    // A field emptied or at 0 while the user types counts as the smallest quantity.
    values.quantity = ClampQuantity(Control<QLineEdit>(kIdQuantityEdit)->text().toInt());
    values.untilEmpty = Control<QCheckBox>(kIdUntilEmpty)->isChecked();
    values.ripFormat = std::max(0, Control<QComboBox>(kIdFormatList)->currentIndex());
    values.executeOncePer = Control<QRadioButton>(kIdExecutePerTrack)->isChecked() ? 1 : 0;
    values.media = std::max(0, Control<QComboBox>(kIdMediaList)->currentIndex());
    return values;
}

void CSpindlecastDlg::WritePanel(const JobPanelValues& values) {
    shown_ = values;
    // The controls' change handlers would store a half-written panel into the job.
    const bool writing = writingPanel_;
    writingPanel_ = true;
    for (int i = 0; i < kJobTypePositions; ++i) {
        auto* radio = Control<QRadioButton>(kIdFirstJobTypeRadio + i);
        radio->setAutoExclusive(false);
        radio->setChecked(i == values.jobTypePosition);
        radio->setAutoExclusive(true);
    }
    // A text is set only when it changed, so a field being typed in keeps its cursor.
    const auto setText = [](QLineEdit* edit, const QString& text) {
        if (edit->text() != text) edit->setText(text);
    };
    setText(Control<QLineEdit>(kIdFileEdit), QString::fromStdString(values.fileText));
    setText(Control<QLineEdit>(kIdLabelEdit), QString::fromStdString(values.labelFile));
    // The field and the spin box get the same clamped number, so neither corrects the other.
    setText(Control<QLineEdit>(kIdQuantityEdit), QString::number(ClampQuantity(values.quantity)));
    Control<QSpinBox>(kIdQuantitySpin)->setValue(ClampQuantity(values.quantity));
    Control<QCheckBox>(kIdUntilEmpty)->setChecked(values.untilEmpty);
    Control<QComboBox>(kIdFormatList)->setCurrentIndex(values.ripFormat);
    Control<QComboBox>(kIdMediaList)->setCurrentIndex(values.media);
    auto* sourceDrives = Control<QComboBox>(kIdSourceDriveList);
    // An index outside the list would clear the selection, so in that case the present choice
    // stays.
    if (values.sourceDrive >= 0 && values.sourceDrive < sourceDrives->count())
        sourceDrives->setCurrentIndex(values.sourceDrive);
    Control<QRadioButton>(values.executeOncePer == 1 ? kIdExecutePerTrack : kIdExecutePerDisc)
        ->setChecked(true);
    writingPanel_ = writing;
}

// Stores the panel in the job at the selected row. Without a list or a job there is nothing to
// store into, and the panel's values stay on the screen only.
void CSpindlecastDlg::CommitPanel() {
    auto* list = ActiveList();
    if (list == nullptr) return;
    if (JobRecord* job = list->GetJob(list->GetSelectedRow()))
        jobmanager::ScreenToJob(ReadPanel(), AdvancedMode(), job);
}

void CSpindlecastDlg::ShowMessage(std::string_view text) {
    Prompter().Ok(text, kCaption);
}

bool CSpindlecastDlg::AskYesNo(std::string_view text) {
    return Prompter().YesNo(text, kCaption);
}

std::string CSpindlecastDlg::GoButtonText() const {
    return goButton_->text().toStdString();
}

void CSpindlecastDlg::SetGoButtonText(std::string_view text) {
    goButton_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void CSpindlecastDlg::SetGoButtonPicture(GoPicture picture) {
    goButton_->SetImage(picture == GoPicture::kGo ? goPicture_ : stopPicture_);
}

void CSpindlecastDlg::EnableGoButton(bool enabled) {
    goButton_->setEnabled(enabled);
}

// There is one stop prompt for the window, so the unit number is not used and a new prompt
// replaces the one before.
void CSpindlecastDlg::OpenStopPrompt(int, std::string_view text, std::function<void()> cancelPressed) {
    stopPrompt_ = std::make_unique<appshared::CMessageDlg>(
        this, appshared::CMessageDlg::StatusCaption(QString::fromStdString(app_.GetBranding().UnitModel)));
    stopPrompt_->showCancel = 1;
    stopPrompt_->informs = true;  // the run ends as asked: nothing has gone wrong
    stopPrompt_->message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    stopPrompt_->Create();
    // The prompt sets its flag on Cancel; a light poll hands it to the run once per press.
    auto* timer = new QTimer(stopPrompt_.get());
    connect(timer, &QTimer::timeout, stopPrompt_.get(),
            [prompt = stopPrompt_.get(), cancelPressed, fired = false]() mutable {
                if (!fired && prompt->CancelPressed()) {
                    // Set before the call, so a tick that arrives while the call is still running
                    // does not report the same press again.
                    fired = true;
                    cancelPressed();
                }
            });
    timer->start(100);
    stopPrompt_->show();
}

void CSpindlecastDlg::CloseStopPrompt(int) {
    stopPrompt_.reset();
}

void CSpindlecastDlg::OpenWaitMessage(std::string_view text) {
    waitMessage_ = std::make_unique<appshared::CMessageDlg>(this, kCaption);
    waitMessage_->message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    waitMessage_->Create();
    waitMessage_->show();
    // Draws the message at once instead of waiting for the event loop, so it can be read even if
    // the caller keeps this thread busy next.
    waitMessage_->repaint();
}

void CSpindlecastDlg::CloseWaitMessage() {
    waitMessage_.reset();
}

void CSpindlecastDlg::Post(std::function<void()> task) {
    bridge_->Post(std::move(task));
}

void CSpindlecastDlg::reject() {
    // Escape: a dialog's Cancel, but one stray key must not end the units' runs, and the main
    // window has its close box, File › Exit and the tray's Exit for closing.
    Trace("CSpindlecastDlg::OnCancel (Escape ignored)");
}

void CSpindlecastDlg::closeEvent(QCloseEvent* event) {
    // Until the close is complete, each request is refused and turned into OnUserClose. The last
    // stage sets closed_ and calls close() again, and that one passes.
    if (closed_) {
        event->accept();
        return;
    }
    event->ignore();
    OnUserClose();
}

void CSpindlecastDlg::OnUserClose() {
    // A second click on the close box while the first close is under way must not ask again.
    if (closing_ || closed_) return;
    int running = 0;
    if (supervisor_) {
        // Counts units with a run, not the queued jobs; QuitQuestion words the question by this
        // number.
        for (const auto& busy : supervisor_->Flags().busy) running += busy.load() != 0 ? 1 : 0;
    }
    if (running > 0) {
        // One Return must not end every unit's run: No is the default.
        if (!Prompter().YesNoDefaultNo(QuitQuestion(running), kCaption)) return;
    }
    BeginClose();
}

// For 3 it reads "Jobs are running on 3 units." before the question. It is asked only when at
// least one unit runs, so 0 has no wording.
std::string CSpindlecastDlg::QuitQuestion(int runningUnits) {
    // A unit runs one job at a time: one running unit is one job.
    if (runningUnits == 1) return "A job is running. Stop it and quit?";
    return "Jobs are running on " + std::to_string(runningUnits) + " units. Stop them and quit?";
}

// Closes without the question that OnUserClose asks; running jobs are cancelled all the same.
void CSpindlecastDlg::CloseForPowerOff() {
    Trace("CSpindlecastDlg::CloseForPowerOff");
    BeginClose();
}

// Starts a close that ends later. It asks the units to stop and returns at once, and the
// supervisor calls FinishClose when its workers are done, so the window keeps handling events
// meanwhile.
void CSpindlecastDlg::BeginClose() {
    if (closing_ || closed_) return;
    // Properties or About has the unit and the binding, or a device call of the window runs:
    // the close follows them.
    if (unitBorrowed_ || deviceWorker_->Busy()) {
        // Only noted: closing_ stays false, so that BeginClose can be called again and then go
        // through.
        closeAfterDialog_ = true;
        return;
    }
    closing_ = true;
    Trace("CSpindlecastDlg::OnCancel");
    // Set for every unit, also the idle ones, so none has to be looked up first.
    for (auto& cancel : supervisor_->Flags().cancel) cancel.store(1);
    // Started before the wait for the workers, so that a unit which never answers leads to a
    // question instead of a window that stays forever.
    QTimer::singleShot(options_.closeWait, this, [this] { OnCloseTimeout(); });
    // A unit search in progress ends first (its result sees the close).
    if (worker_.joinable()) return;
    supervisor_->Close([this, alive = std::weak_ptr<int>(alive_)] {
        // The supervisor may report after the window has gone; then there is nothing to lock and
        // nothing is done.
        if (alive.lock()) FinishClose();
    });
}

// Runs when the close has taken longer than closeWait. It names what still runs and lets the user
// wait another round or quit without it. A close that has finished, or is in its last stage, needs
// no question.
void CSpindlecastDlg::OnCloseTimeout() {
    if (closed_ || finishing_ || !supervisor_) return;
    // Looks for the first unit that still has a worker. If it reaches kMaxUnits there is none, and
    // only the unit search can be holding up the close.
    int unit = 0;
    while (unit < kMaxUnits && !supervisor_->HasWorker(unit)) ++unit;
    if (unit == kMaxUnits && !worker_.joinable()) return;  // nothing left that could hang
    std::string text;
    if (unit == kMaxUnits) {
        text = "The unit search does not stop.";
    } else {
        const std::string name = UnitName(unit);
        // Unit 2 without a name reads "Unit 2 does not stop."
        text = name.empty() ? "Unit " + std::to_string(unit) + " does not stop."
                            : "The unit " + name + " does not stop.";
    }
    text += "\r\nQuit anyway?";
    if (!Prompter().YesNo(text, kCaption)) {
        // No means wait: the same question comes back after another closeWait, unless the close
        // has finished by then.
        QTimer::singleShot(options_.closeWait, this, [this] { OnCloseTimeout(); });
        return;
    }
    // A worker is stuck inside the library: the binding cannot be released under it, so the
    // program ends without unloading it (see WorkersLeftBehind). The worker may still call
    // back while the windows go: its callbacks are answered "stop" without touching them.
    if (callbacks_) callbacks_->Abandon();
    workersLeftBehind_ = true;
    bridge_->Shutdown();
    (void)supervisor_.release();
    (void)callbacks_.release();
    (void)dll_.release();
    // A thread object destroyed while still joinable would end the program abruptly, and
    // JoinWorker in the destructor would wait for it without end. Detached, it passes both.
    if (worker_.joinable()) worker_.detach();
    // Must be set before close(), because closeEvent refuses the request otherwise.
    closed_ = true;
    close();
    emit closedForGood();
}

// The last stage of an orderly close, reached when the workers have ended. It waits for the update
// check, starts the installer and only then releases the library.
void CSpindlecastDlg::FinishClose() {
    if (closed_ || finishing_) return;
    // The wait below may take a while; the flag keeps a second call out and stops OnCloseTimeout
    // from asking during it.
    finishing_ = true;
    Trace("CSpindlecastDlg::Close");
    WaitForUpdateCheck([this] {
        updateCheck_.reset();
        StartInstaller();
        // No worker is left: nothing calls the library from here on.
        supervisor_.reset();
        callbacks_.reset();
        dll_.reset();
        if (tray_) tray_.reset();
        closed_ = true;
        close();
        emit closedForGood();
    });
}

// Blocks until the unit search's thread has ended. It returns at once when none was started or it
// was detached or joined before.
void CSpindlecastDlg::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

}  // namespace brisquel::jobmanager
