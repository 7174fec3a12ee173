/*
 * Shows a disc unit's properties in a dialog and passes each change on at once, to the settings or
 * to the unit, so closing it has nothing left to save. The constructor builds the controls; the
 * first show fills them, which is why unit and unitType must be set before then. Device calls made
 * here go through worker_: one function makes the calls, a second one handles their results, and
 * body_ is disabled in the meantime. Offline, the controls are filled from the stored settings
 * alone.
 */
#include "jobmanager/dialogs/CAdvanced.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "common/TraceWriter.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/dialogs/CCalibrate.h"
#include "jobmanager/dialogs/SpeedLists.h"
#include "jobmanager/run/RunSettings.h"
#include "platform/ui/GuiBridge.h"
#include "platform/ui/Prompter.h"

namespace brisquel::dialogs {

namespace {

// The buffer size, in the unit of the "MBytes" label, used when none is stored, when manual
// configuration is switched off and when the defaults are restored.
constexpr int kDefaultBufferSize = 160;

// The helpers below set the control's number as its object name, so that a control can be found by
// that number whatever its text is.
QCheckBox* Check(QWidget* parent, int id, const char* text) {
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::number(id));
    return box;
}

QComboBox* List(QWidget* parent, int id) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::number(id));
    return list;
}

template <std::size_t N>
void Fill(QComboBox* list, const std::array<std::string_view, N>& texts) {
    // A string_view need not end in a zero byte, so the length is passed along with the data.
    for (auto text : texts) list->addItem(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
}

QPushButton* Button(QWidget* parent, int id, const char* text) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::number(id));
    // In a dialog, Qt lets the Enter key press an auto-default button. Switching that off keeps
    // Enter in the buffer field from starting a device action.
    button->setAutoDefault(false);
    return button;
}

// Builds a titled box of three radio buttons in the column. The returned group numbers them 0 to 2
// by position, apart from the control numbers in ids; these positions are what OnExprint() and
// OnExpower() store.
QButtonGroup* Radios(QWidget* parent, QVBoxLayout* column, const char* title, std::array<int, 3> ids,
                     std::array<const char*, 3> texts) {
    auto* box = new QGroupBox(QString::fromLatin1(title), parent);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(parent);
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(texts[static_cast<std::size_t>(i)]), box);
        radio->setObjectName(QString::number(ids[static_cast<std::size_t>(i)]));
        layout->addWidget(radio);
        group->addButton(radio, i);
    }
    column->addWidget(box);
    return group;
}

// A scroll area that asks for the room of all it holds: the window opens showing every
// setting where the screen has room, and scrolls them on a smaller screen.
class SettingsScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // QScrollArea limits its own hint to a size based on the font, so the content's hint is used
    // instead. The frame is added on both sides, as the content would otherwise lack that much
    // room and need scroll bars.
    QSize sizeHint() const override {
        const int frame = 2 * frameWidth();
        return widget() != nullptr ? widget()->sizeHint() + QSize(frame, frame) : QScrollArea::sizeHint();
    }
};

// Selects a stored index, or nothing when it is out of range. For the ink list, which has nine
// entries, a stored 12 leaves the list without a selection.
void Select(QComboBox* list, int index) {
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

}  // namespace

CAdvanced::CAdvanced(CRondelineDLL& dll, ui::GuiBridge& bridge, ui::Prompter& prompter,
                     jobmanager::RunSettings& settings, QString unitModel, QWidget* parent,
                     TraceWriter* trace)
    : QDialog(parent),
      dll_(dll),
      bridge_(bridge),
      prompter_(prompter),
      settings_(settings),
      unitModel_(std::move(unitModel)),
      trace_(trace),
      worker_(bridge, [this](bool busy) { SetBusy(busy); }) {
    setWindowTitle(tr("Properties"));
    // The settings in two columns with the drive speeds below, in a scroll area; the action
    // buttons under it stay in view however small the window is made.
    auto* outer = new QVBoxLayout(this);
    // body_ holds all the controls so that SetBusy() can disable them together while the window
    // itself stays enabled. The busy callback given to worker_ uses it, so it has to exist before
    // the first worker_.Run().
    body_ = new QWidget(this);
    outer->addWidget(body_);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new SettingsScrollArea(body_);
    // Lets the pane grow with the window; otherwise it would stay at its own size when the dialog
    // is enlarged.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    bodyLayout->addWidget(scroll, 1);
    auto* settingsPane = new QWidget(scroll);
    scroll->setWidget(settingsPane);
    auto* columns = new QGridLayout(settingsPane);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setHorizontalSpacing(2 * fontMetrics().averageCharWidth());
    auto* grid = new QGridLayout;
    columns->addLayout(grid, 0, 0);
    auto* right = new QVBoxLayout;
    columns->addLayout(right, 0, 1);

    bufferEnable_ = Check(settingsPane, 1088, "Manually Configure Buffer:");
    buffer_ = new QLineEdit(settingsPane);
    buffer_->setObjectName("1089");
    // The validator still lets the field be emptied while typing, so OnChangeBuffersize() has to
    // cope with a text that is no number.
    buffer_->setValidator(new QIntValidator(0, 1 << 30, buffer_));
    bufferLabel_ = new QLabel(tr("MBytes"), settingsPane);
    bufferLabel_->setObjectName("1162");
    grid->addWidget(bufferEnable_, 0, 0);
    grid->addWidget(buffer_, 0, 1);
    grid->addWidget(bufferLabel_, 0, 2);

    buzzer_ = Check(settingsPane, 1035, "Enable Buzzer");
    autoInsert_ = Check(settingsPane, 1051, "Enable Auto Insert Notification");
    inkOut_ = Check(settingsPane, 1071, "Stop when Ink is below:");
    inkLevel_ = List(settingsPane, 1072);
    // Entries go from 0% to 40% in steps of 5. The setting stores the index, so an index of 3
    // means 15%; a changed step would give stored values another meaning.
    for (int percent = 0; percent <= 40; percent += 5) inkLevel_->addItem(QStringLiteral("%1%").arg(percent));
    kiosk_ = Check(settingsPane, 1053, "Enable 100 Disc Mode");
    ejectBad_ = Check(settingsPane, 1052, "Eject Bad Discs");
    safeGrab_ = Check(settingsPane, 1118, "Enable Safe Ripping/Verifying");
    checkUpdates_ = Check(settingsPane, 1169, "Check for Updates on Startup");
    grid->addWidget(buzzer_, 1, 0, 1, 3);
    grid->addWidget(autoInsert_, 2, 0, 1, 3);
    grid->addWidget(inkOut_, 3, 0);
    grid->addWidget(inkLevel_, 3, 1, 1, 2);
    grid->addWidget(kiosk_, 4, 0, 1, 3);
    grid->addWidget(ejectBad_, 5, 0, 1, 3);
    grid->addWidget(safeGrab_, 6, 0, 1, 3);
    grid->addWidget(checkUpdates_, 7, 0, 1, 3);
    // The empty row 8 takes up the spare height, which keeps the rows above packed together at the
    // top.
    grid->setRowStretch(8, 1);

    externalPrint_ = Radios(settingsPane, right, "Process External Prints", {1114, 1115, 1116},
                            {"never print", "always print", "prompt"});
    externalPower_ = Radios(settingsPane, right, "Power Button", {1174, 1175, 1176},
                            {"never power off", "always power off", "prompt"});
    right->addStretch(1);

    // The read and write speed of each kind of disc side by side.
    struct SpeedRow {
        QComboBox** list;
        int id;
        const char* title;
        bool dvd;
    };
    // Each row points to the member that receives its list, so the loop both creates the list and
    // sets the member. The order matters for the layout: reading and writing of the same kind
    // stand next to each other.
    const SpeedRow rows[] = {
        {&cdRead_, 1065, "Data CD Read", false},     {&cdWrite_, 1063, "Data CD Write", false},
        {&audioRead_, 1066, "Audio CD Read", false}, {&audioWrite_, 1064, "Audio CD Write", false},
        {&dvdRead_, 1062, "DVD Read", true},         {&dvdWrite_, 1061, "DVD Write", true}};
    auto* speedGrid = new QGridLayout;
    columns->addLayout(speedGrid, 1, 0, 1, 2);
    int index = 0;
    for (const auto& r : rows) {
        *r.list = List(settingsPane, r.id);
        if (r.dvd) {
            Fill(*r.list, kDvdSpeeds);
        } else {
            Fill(*r.list, kCdSpeeds);
        }
        // Two label and list pairs fit in one grid row: index 3, "Audio CD Write", gets row 1 and
        // column 2 for its label, and column 3 for its list.
        const int row = index / 2, column = 2 * (index % 2);
        speedGrid->addWidget(new QLabel(QString::fromLatin1(r.title), settingsPane), row, column);
        speedGrid->addWidget(*r.list, row, column + 1);
        ++index;
    }
    // Only the list columns stretch; the labels in columns 0 and 2 keep their natural width.
    speedGrid->setColumnStretch(1, 1);
    speedGrid->setColumnStretch(3, 1);

    // The action buttons belong to body_ rather than to the scrolled pane: they do not scroll
    // away, yet they are still disabled during a device call.
    calibrate_ = Button(body_, 1030, "Calibrate Robotics");
    checkInk_ = Button(body_, 1032, "Check Ink Levels");
    park_ = Button(body_, 1073, "Park for Shipping");
    defaults_ = Button(body_, 1121, "Restore Defaults");
    close_ = Button(body_, 1, "Close");
    auto* buttons = new QHBoxLayout();
    for (auto* b : {calibrate_, checkInk_, park_, defaults_, close_}) buttons->addWidget(b);
    bodyLayout->addLayout(buttons);

    // What starts disabled until the unit's type is known.
    for (QWidget* w : std::initializer_list<QWidget*>{buffer_, bufferLabel_, bufferEnable_, autoInsert_,
                                                      ejectBad_, safeGrab_, cdRead_, cdWrite_, audioRead_,
                                                      audioWrite_, dvdRead_, dvdWrite_})
        w->setEnabled(false);

    // The clamp keeps button() from returning null for a stored value outside the three ids; a
    // stored 7 selects 2, "prompt", which is also the choice when nothing is stored.
    externalPrint_->button(std::clamp(settings_.ReadInt("ExternalPrint", 2), 0, 2))->setChecked(true);
    externalPower_->button(std::clamp(settings_.ReadInt("ExternalPower", 2), 0, 2))->setChecked(true);

    // The signals used for the settings controls come from user actions only. Code that calls
    // setChecked(), setText() or setCurrentIndex() therefore triggers no handler, and has to write
    // the setting itself where it should change.
    connect(buffer_, &QLineEdit::textEdited, this, [this] { OnChangeBuffersize(); });
    connect(bufferEnable_, &QCheckBox::clicked, this, [this](bool on) { OnBuffersizeenable(on); });
    connect(buzzer_, &QCheckBox::clicked, this, [this](bool on) { OnEnablebuzzer(on); });
    connect(autoInsert_, &QCheckBox::clicked, this, [this](bool on) { OnAin(on); });
    connect(inkOut_, &QCheckBox::clicked, this, [this](bool on) { OnInkout(on); });
    connect(inkLevel_, &QComboBox::activated, this, [this](int index) { OnSelendokInklevel(index); });
    connect(kiosk_, &QCheckBox::clicked, this, [this](bool on) { OnKiosk(on); });
    connect(ejectBad_, &QCheckBox::clicked, this, [this](bool on) { OnEjectbaddisc(on); });
    connect(safeGrab_, &QCheckBox::clicked, this, [this](bool on) { OnEnablesafegrab(on); });
    connect(checkUpdates_, &QCheckBox::clicked, this, [this](bool on) { OnCheckUpdates(on); });
    connect(externalPrint_, &QButtonGroup::idClicked, this, [this](int id) { OnExprint(id); });
    connect(externalPower_, &QButtonGroup::idClicked, this, [this](int id) { OnExpower(id); });
    const std::tuple<QComboBox*, const char*, const char*> speeds[] = {
        {cdRead_, "CAdvanced::OnSelendokCdread", "CDRead"},
        {cdWrite_, "CAdvanced::OnSelendokCdwrite", "CDWrite"},
        {audioRead_, "CAdvanced::OnSelendokAudioCdread", "AudioCDRead"},
        {audioWrite_, "CAdvanced::OnSelendokAudioCdwrite", "AudioCDWrite"},
        {dvdRead_, "CAdvanced::OnSelendokDvdread", "DVDRead"},
        {dvdWrite_, "CAdvanced::OnSelendokDvdwrite", "DVDWrite"}};
    // The init-captures copy the two pointers out of the structured binding. They point to string
    // literals, so they stay valid after this array is gone.
    for (const auto& [list, handler, value] : speeds) {
        connect(list, &QComboBox::activated, this,
                [this, handler = handler, value = value](int index) { OnSpeed(handler, value, index); });
    }
    connect(calibrate_, &QPushButton::clicked, this, [this] { OnCalibrateRobo(); });
    connect(checkInk_, &QPushButton::clicked, this, [this] { OnCheckInk(); });
    connect(park_, &QPushButton::clicked, this, [this] { OnPark(); });
    connect(defaults_, &QPushButton::clicked, this, [this] { OnDefaults(); });
    connect(close_, &QPushButton::clicked, this, [this] {
        Trace("CAdvanced::OnOK");
        accept();
    });
}

CAdvanced::~CAdvanced() {
    *alive_ = false;
}

// trace_ may be null, in which case nothing is written.
void CAdvanced::Trace(const char* handler) const {
    if (trace_) trace_->Write(handler);
}

void CAdvanced::Message(const QString& text) {
    prompter_.Ok(text.toStdString(), windowTitle().toStdString(), ui::PromptIcon::Warning);
}

// Qt remembers which children were disabled on their own, so enabling body_ again does not enable,
// for example, a buffer field whose check box is off.
void CAdvanced::SetBusy(bool busy) {
    body_->setEnabled(!busy);
}

// A dialog can get several show events, for instance when it is hidden and shown again. The flag
// makes the first one alone fill the controls, and it is set before the call so that a nested show
// event cannot start it twice.
void CAdvanced::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
}

void CAdvanced::closeEvent(QCloseEvent* event) {
    // A device call in progress holds this dialog's callback: the dialog stays until it ends.
    if (Busy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The Escape key ends a dialog through reject() without a close event, so the busy check is needed
// here as well as in closeEvent().
void CAdvanced::reject() {
    if (!Busy()) QDialog::reject();
}

// Offline, the controls are filled right away. Otherwise the unit is asked first, and
// InitControls() runs only once the answers are in.
void CAdvanced::OnInitDialog() {
    Trace("CAdvanced::OnInitDialog");
    if (Offline()) {
        buzzer_->setEnabled(false);
        InitControls(false, false);
        return;
    }
    struct Answers {
        std::int32_t status = 0;
        bool buzzer = false;
        bool autoInsert = false;
    };
    // Both functions below share ownership of the answers, which therefore outlive this method.
    // The first one only stores values; the widgets are left to the second.
    auto answers = std::make_shared<Answers>();
    const std::int32_t unit = this->unit;
    const bool readAutoInsert = unitType != 0;
    const auto robot = rondelinectrl::MakeRobotCallback<&CAdvanced::DoProgress>(*this);
    worker_.Run(
        [this, answers, unit, readAutoInsert, robot] {
            // A negative status counts as a disconnected unit, and the remaining questions are
            // skipped.
            answers->status = static_cast<std::int32_t>(dll_.dllGetStatus(unit, 0, robot));
            if (answers->status < 0) return;
            // Setting the buzzer passes 1 or 0; the -1 here goes with reading, and a nonzero
            // result is taken as on.
            answers->buzzer = dll_.dllEnableBuzzer(unit, -1) != 0;
            // The sense is reversed here: a result of 0 ticks the auto insert box.
            if (readAutoInsert) answers->autoInsert = dll_.dllGetCurrentAIN(unit, 0) == 0;
        },
        [this, answers] {
            if (answers->status < 0) {
                Message(tr("Error: Unit has been disconnected"));
                // reject() does nothing while Busy(), so it is put off to a later turn of the
                // event loop, after this function has returned.
                QTimer::singleShot(0, this, [this] { reject(); });
                return;
            }
            InitControls(answers->buzzer, answers->autoInsert);
        });
}

// Fills the controls from the settings and the two values read from the unit. With a unitType of
// 0, the buffer, auto insert, safe ripping and speed controls keep the disabled state that the
// constructor gave them.
void CAdvanced::InitControls(bool buzzerOn, bool autoInsertOn) {
    buzzer_->setChecked(buzzerOn);
    kiosk_->setChecked(settings_.ReadInt("Kiosk", 0) != 0);
    // Kiosk mode implies ejecting bad discs, so the box is ticked and locked. The check further
    // down leaves it so, instead of loading the stored EjectBadDiscs value over it.
    if (kiosk_->isChecked()) {
        ejectBad_->setChecked(true);
        ejectBad_->setEnabled(false);
    }
    inkOut_->setChecked(settings_.ReadInt("InkErrorEnable", 0) != 0);
    Select(inkLevel_, settings_.ReadInt("InkErrorLevel", 0));
    inkLevel_->setEnabled(inkOut_->isChecked());
    if (unitType != 0) {
        for (QWidget* w : std::initializer_list<QWidget*>{bufferLabel_, buffer_, bufferEnable_})
            w->setEnabled(true);
        bufferEnable_->setChecked(settings_.ReadInt("BufferSizeEnable", 0) != 0);
        buffer_->setText(
            QString::number(static_cast<std::uint32_t>(settings_.ReadInt("BufferSize", kDefaultBufferSize))));
        buffer_->setEnabled(bufferEnable_->isChecked());
        if (!Offline()) {
            autoInsert_->setEnabled(true);
            autoInsert_->setChecked(autoInsertOn);
        }
        if (!kiosk_->isChecked()) {
            ejectBad_->setEnabled(true);
            ejectBad_->setChecked(settings_.ReadInt("EjectBadDiscs", 1) != 0);
        }
        safeGrab_->setEnabled(true);
        safeGrab_->setChecked(settings_.ReadInt("EnableSafeGrabbing", 0) != 0);
        // The second number is the list index used when nothing is stored. OnDefaults() has the
        // same table, and the two must agree, or restoring the defaults would differ from a fresh
        // start.
        const std::pair<QComboBox*, std::pair<const char*, int>> speeds[] = {
            {cdRead_, {"CDRead", 0}},           {cdWrite_, {"CDWrite", 0}}, {audioRead_, {"AudioCDRead", 6}},
            {audioWrite_, {"AudioCDWrite", 6}}, {dvdRead_, {"DVDRead", 0}}, {dvdWrite_, {"DVDWrite", 0}}};
        for (const auto& [list, value] : speeds) {
            list->setEnabled(true);
            Select(list, settings_.ReadInt(value.first, value.second));
        }
    }
    // These three actions need the unit itself, so they are not offered offline.
    if (Offline()) {
        calibrate_->setEnabled(false);
        checkInk_->setEnabled(false);
        park_->setEnabled(false);
    }
    checkUpdates_->setChecked(settings_.ReadInt("CheckUpdates", 1) != 0);
}

void CAdvanced::OnChangeBuffersize() {
    Trace("CAdvanced::OnChangeBuffersize");
    bool ok = false;
    const int size = buffer_->text().toInt(&ok);
    // An emptied field does not convert and is stored as 0.
    settings_.WriteInt("BufferSize", ok ? size : 0);
}

void CAdvanced::OnBuffersizeenable(bool on) {
    Trace("CAdvanced::OnBuffersizeenable");
    buffer_->setEnabled(on);
    settings_.WriteInt("BufferSizeEnable", on ? 1 : 0);
    // Switching manual configuration off also discards the size entered: both the setting and the
    // field go back to 160. The setting is written explicitly because setText() does not reach
    // OnChangeBuffersize().
    if (!on) {
        settings_.WriteInt("BufferSize", kDefaultBufferSize);
        buffer_->setText(QString::number(kDefaultBufferSize));
    }
}

void CAdvanced::OnEnablebuzzer(bool on) {
    Trace("CAdvanced::OnEnablebuzzer");
    // The copy fixes the unit number for this call, so the device function does not read the
    // member while it runs.
    const std::int32_t unit = this->unit;
    auto state = std::make_shared<std::uint32_t>(0);
    worker_.Run([this, unit, on, state] { *state = dll_.dllEnableBuzzer(unit, on ? 1 : 0); },
                [this, on, state] {
                    // The device call returns the resulting state, so a message appears only when
                    // that state contradicts the request. Nothing goes to the settings: the next
                    // dialog reads the buzzer from the unit again.
                    if (on && *state == 0) Message(tr("Error enabling buzzer"));
                    if (!on && *state != 0) Message(tr("Error disabling buzzer"));
                });
}

// Like the buzzer, this state is not kept in settings_; OnInitDialog() reads it back with
// dllGetCurrentAIN().
void CAdvanced::OnAin(bool on) {
    Trace("CAdvanced::OnAin");
    const std::int32_t unit = this->unit;
    worker_.Run(
        [this, unit, on] {
            if (on) {
                dll_.dllEnableAIN(unit, 0);
            } else {
                dll_.dllDisableAIN(unit, 0);
            }
        },
        {});
}

void CAdvanced::OnInkout(bool on) {
    Trace("CAdvanced::OnInkout");
    inkLevel_->setEnabled(on);
    settings_.WriteInt("InkErrorEnable", on ? 1 : 0);
}

void CAdvanced::OnSelendokInklevel(int index) {
    Trace("CAdvanced::OnSelendokInklevel");
    settings_.WriteInt("InkErrorLevel", index);
}

void CAdvanced::OnKiosk(bool on) {
    Trace("CAdvanced::OnKiosk");
    if (on) {
        ejectBad_->setChecked(true);
        ejectBad_->setEnabled(false);
        settings_.WriteInt("Kiosk", 1);
    } else {
        ejectBad_->setEnabled(true);
        settings_.WriteInt("Kiosk", 0);
    }
    // setChecked() does not emit clicked, so the eject setting is saved by a direct call.
    // Switching kiosk mode on thus stores EjectBadDiscs as 1, and switching it off again leaves
    // that 1 in place.
    OnEjectbaddisc(ejectBad_->isChecked());
}

void CAdvanced::OnEjectbaddisc(bool on) {
    Trace("CAdvanced::OnEjectbaddisc");
    settings_.WriteInt("EjectBadDiscs", on ? 1 : 0);
}

void CAdvanced::OnEnablesafegrab(bool on) {
    Trace("CAdvanced::OnEnablesafegrab");
    settings_.WriteInt("EnableSafeGrabbing", on ? 1 : 0);
}

void CAdvanced::OnCheckUpdates(bool on) {
    settings_.WriteInt("CheckUpdates", on ? 1 : 0);
}

void CAdvanced::OnExprint(int choice) {
    static constexpr const char* kHandlers[] = {"CAdvanced::OnExprint1", "CAdvanced::OnExprint2",
                                                "CAdvanced::OnExprint3"};
    // The trace names count from 1 and the choices from 0: choice 0 is traced as OnExprint1. The
    // clamp only protects the array access; the setting gets the button's id as it came.
    Trace(kHandlers[std::clamp(choice, 0, 2)]);
    settings_.WriteInt("ExternalPrint", choice);
}

void CAdvanced::OnExpower(int choice) {
    static constexpr const char* kHandlers[] = {"CAdvanced::OnExpower1", "CAdvanced::OnExpower2",
                                                "CAdvanced::OnExpower3"};
    Trace(kHandlers[std::clamp(choice, 0, 2)]);
    settings_.WriteInt("ExternalPower", choice);
}

// Serves all six speed lists, with the trace name and the setting's name bound in the constructor.
// The setting holds the position in the list, not a speed, so reordering kCdSpeeds or kDvdSpeeds
// would change what stored values mean.
void CAdvanced::OnSpeed(const char* handler, const char* value, int index) {
    Trace(handler);
    settings_.WriteInt(value, index);
}

void CAdvanced::OnCalibrateRobo() {
    Trace("CAdvanced::OnCalibrateRobo");
    calibrate_->setEnabled(false);
    // exec() runs its own event loop, so this dialog can still receive events meanwhile. Disabling
    // the button keeps it from being closed that way under the calibration.
    close_->setEnabled(false);
    {
        CCalibrate calibrate(dll_, bridge_, prompter_, unitModel_, nullptr);
        calibrate.deviceIndex = unit;
        calibrate.driveType = unitType;
        calibrate.exec();
    }
    calibrate_->setEnabled(true);
    close_->setEnabled(true);
}

void CAdvanced::OnCheckInk() {
    Trace("CAdvanced::OnCheckInk");
    struct Levels {
        std::int32_t result = 0;
        char colour[1024] = {};
        char black[1024] = {};
        double cyan = 0, magenta = 0, yellow = 0, blackPercent = 0;
    };
    // The text buffers are written during the device call, after this method may have returned, so
    // they live in the shared block and not on the stack.
    auto levels = std::make_shared<Levels>();
    const std::int32_t unit = this->unit;
    worker_.Run(
        [this, unit, levels] {
            levels->result = dll_.dllGetInkLevels(unit, levels->colour, sizeof levels->colour, levels->black,
                                                  sizeof levels->black, &levels->cyan, &levels->magenta,
                                                  &levels->yellow, &levels->blackPercent);
        },
        [this, levels] {
            // Values a failed read never wrote are not shown as levels.
            if (levels->result == 0) {
                Message(tr("Unable to read ink levels."));
                return;
            }
            // Ending both buffers by force keeps fromUtf8() within them even if a name filled all
            // 1024 bytes.
            levels->colour[sizeof levels->colour - 1] = 0;
            levels->black[sizeof levels->black - 1] = 0;
            QString colour = QString::fromUtf8(levels->colour);
            QString black = QString::fromUtf8(levels->black);
            // An empty name is taken as a missing cartridge, and its levels are set to 0 so that
            // no percentage appears beside "Not Present".
            if (colour.isEmpty()) {
                colour = QStringLiteral("Not Present");
                levels->cyan = levels->magenta = levels->yellow = 0;
            }
            if (black.isEmpty()) {
                black = QStringLiteral("Not Present");
                levels->blackPercent = 0;
            }
            char numbers[256];
            std::snprintf(numbers, sizeof numbers,
                          "Cyan %.2f%%\r\nMagenta %.2f%%\r\nYellow %.2f%%\r\nBlack %.2f%%", levels->cyan,
                          levels->magenta, levels->yellow, levels->blackPercent);
            // Giving both names to one arg() call replaces the placeholders in a single pass, so a
            // "%2" inside the first name is not mistaken for one. The numbers, which contain
            // percent signs themselves, are appended afterwards.
            Message(QStringLiteral("Color cart: %1\r\nBlack cart: %2\r\n\r\n").arg(colour, black) +
                    QString::fromLatin1(numbers));
        });
}

void CAdvanced::OnPark() {
    Trace("CAdvanced::OnPark");
    auto result = std::make_shared<std::int32_t>(0);
    const std::int32_t unit = this->unit;
    const auto robot = rondelinectrl::MakeRobotCallback<&CAdvanced::DoProgress>(*this);
    worker_.Run([this, unit, robot, result] { *result = dll_.dllPark(unit, 0, robot); },
                [this, result] {
                    // A result of 0 is a failure: the dialog stays open and no shutdown is
                    // requested.
                    if (*result == 0) {
                        Message(tr("Error parking unit"));
                        return;
                    }
                    Message(QStringLiteral("The %1 has been parked.\r\nTrunldebay will now be shut down.")
                                .arg(unitModel_));
                    // The request goes out before accept(), while the dialog is still open.
                    emit shutdownRequested();
                    accept();
                });
}

// Offline, only the settings and controls are reset. With a unit, the buzzer is switched on and
// auto insert off first, and finish runs once those calls have ended.
void CAdvanced::OnDefaults() {
    Trace("CAdvanced::OnDefaults");
    const std::int32_t unit = this->unit;
    // Shared by both paths. It sets each control and writes its setting side by side, because
    // changing a control from code does not call its handler.
    auto finish = [this] {
        inkOut_->setChecked(false);
        inkLevel_->setEnabled(false);
        settings_.WriteInt("InkErrorEnable", 0);
        kiosk_->setChecked(false);
        settings_.WriteInt("Kiosk", 0);
        inkLevel_->setCurrentIndex(0);
        settings_.WriteInt("InkErrorLevel", 0);
        if (unitType != 0) {
            bufferEnable_->setChecked(false);
            buffer_->setEnabled(false);
            settings_.WriteInt("BufferSizeEnable", 0);
            settings_.WriteInt("BufferSize", kDefaultBufferSize);
            buffer_->setText(QString::number(kDefaultBufferSize));
            safeGrab_->setChecked(false);
            settings_.WriteInt("EnableSafeGrabbing", 0);
            ejectBad_->setChecked(true);
            // Kiosk mode has just been switched off, so the lock it put on this box has to be
            // lifted too.
            ejectBad_->setEnabled(true);
            settings_.WriteInt("EjectBadDiscs", 1);
            const std::pair<QComboBox*, std::pair<const char*, int>> speeds[] = {
                {cdRead_, {"CDRead", 0}},         {cdWrite_, {"CDWrite", 0}},
                {audioRead_, {"AudioCDRead", 6}}, {audioWrite_, {"AudioCDWrite", 6}},
                {dvdRead_, {"DVDRead", 0}},       {dvdWrite_, {"DVDWrite", 0}}};
            for (const auto& [list, value] : speeds) {
                list->setCurrentIndex(value.second);
                settings_.WriteInt(value.first, value.second);
            }
        }
        externalPrint_->button(2)->setChecked(true);
        externalPower_->button(2)->setChecked(true);
        settings_.WriteInt("ExternalPrint", 2);
        settings_.WriteInt("ExternalPower", 2);
    };
    if (Offline()) {
        finish();
        return;
    }
    buzzer_->setChecked(true);
    // Decided before the run, so that the box and the device call follow the same value.
    const bool autoInsertOff = unitType != 0;
    if (autoInsertOff) autoInsert_->setChecked(false);
    auto buzzer = std::make_shared<std::uint32_t>(0);
    worker_.Run(
        [this, unit, buzzer, autoInsertOff] {
            *buzzer = dll_.dllEnableBuzzer(unit, 1);
            if (autoInsertOff) dll_.dllDisableAIN(unit, 0);
        },
        [this, buzzer, finish] {
            // A failed buzzer call is reported but does not hold up the rest: the settings are
            // still reset.
            if (*buzzer == 0) Message(tr("Error enabling buzzer"));
            finish();
        });
}

}  // namespace brisquel::dialogs
