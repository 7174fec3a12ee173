/*
 * Shows and edits the calibration settings that a unit holds: robot offsets, tray offsets and
 * print tray disc detection. The first show reads them from the unit, edits then stay in the
 * controls, and OK compares them with a fresh reading and writes only if they differ. Device calls
 * go through worker_, which takes one function for the call and one, possibly empty, for the
 * answer; the two share a heap object, and only the second touches widgets. While a call runs the
 * dialog is disabled and refuses to close, which keeps it there for the callbacks bound to it.
 */
#include "jobmanager/dialogs/CCalibrate.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/TraceWriter.h"
#include "jobmanager/binding/CRondelineDLL.h"
#include "jobmanager/dialogs/OffsetSpin.h"
#include "jobmanager/shared/CStartup.h"
#include "platform/ui/GuiBridge.h"
#include "platform/ui/Prompter.h"

namespace brisquel::dialogs {

namespace {

// Read-only, so text that is not a number cannot be typed in; the contents come from the code here
// and from the spin control beside the field.
QLineEdit* NumberEdit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QCheckBox* Check(QWidget* parent, int id, const char* text) {
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::number(id));
    return box;
}

QPushButton* Button(QWidget* parent, int id, const char* text) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::number(id));
    // Push buttons in a QDialog are auto-default unless told otherwise. Without this, Enter could
    // press one of them, and here that may start a calibration or a firmware update.
    button->setAutoDefault(false);
    return button;
}

// A field's name on its left, tied to it.
QLabel* FieldLabel(const QString& text, QLineEdit* field, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    return label;
}

OffsetSpin* Spin(QLineEdit* buddy, int id, int minimum, int maximum, QWidget* parent) {
    auto* spin = new OffsetSpin(buddy, minimum, maximum, parent);
    spin->setObjectName(QString::number(id));
    return spin;
}

// The edit's number, 0 when it is empty or not a number.
int Number(const QLineEdit* edit) {
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    // A cleared field is a normal case, not an error: it is how a switched-off offset or threshold
    // looks.
    return ok ? value : 0;
}

}  // namespace

// Builds the controls without asking the unit for anything. SetBusy uses `body_`, so that widget
// has to exist before the first device call, which starts in showEvent.
CCalibrate::CCalibrate(CRondelineDLL& dll, ui::GuiBridge& bridge, ui::Prompter& prompter, QString unitModel,
                       QWidget* parent, TraceWriter* trace)
    : QDialog(parent),
      dll_(dll),
      bridge_(bridge),
      prompter_(prompter),
      unitModel_(std::move(unitModel)),
      trace_(trace),
      worker_(bridge, [this](bool busy) { SetBusy(busy); }) {
    setWindowTitle(tr("Calibrate"));
    auto* outer = new QVBoxLayout(this);
    body_ = new QWidget(this);
    outer->addWidget(body_);
    auto* grid = new QGridLayout(body_);

    auto* robot = new QGroupBox(tr("Robot Offsets"), body_);
    auto* robotLayout = new QGridLayout(robot);
    left_ = NumberEdit(robot, 1090);
    center_ = NumberEdit(robot, 1092);
    right_ = NumberEdit(robot, 1094);
    const std::tuple<const char*, QLineEdit*, int> offsets[] = {
        {"Left", left_, 1091}, {"Center", center_, 1093}, {"Right", right_, 1095}};
    int row = 0;
    for (const auto& [label, edit, spin] : offsets) {
        robotLayout->addWidget(FieldLabel(QString::fromLatin1(label), edit, robot), row, 0);
        robotLayout->addWidget(edit, row, 1);
        // The row number moves on in the last of the three calls, after the label and the edit
        // have used it.
        robotLayout->addWidget(Spin(edit, spin, -10, 10, robot), row++, 2);
    }
    grid->addWidget(robot, 0, 0);

    auto* detect = new QGroupBox(tr("Print Tray Disc Detect"), body_);
    auto* detectLayout = new QGridLayout(detect);
    threshold_ = NumberEdit(detect, 1109);
    thresholdSpin_ =
        Spin(threshold_, 1111, static_cast<int>(kThresholdMin), static_cast<int>(kThresholdMax), detect);
    thresholdEnable_ = Check(detect, 1146, "Enable");
    auto* test = Button(detect, 1160, "Test");
    sensor_ = NumberEdit(detect, 1113);
    // The last reading of the sensor test: 0 until the first Test.
    sensor_->setText(QStringLiteral("0"));
    detectLayout->addWidget(FieldLabel(tr("Threshold"), threshold_, detect), 0, 0);
    detectLayout->addWidget(threshold_, 0, 1);
    detectLayout->addWidget(thresholdSpin_, 0, 2);
    detectLayout->addWidget(thresholdEnable_, 0, 3);
    detectLayout->addWidget(FieldLabel(tr("Sensor"), sensor_, detect), 1, 0);
    detectLayout->addWidget(sensor_, 1, 1);
    detectLayout->addWidget(test, 1, 3);
    grid->addWidget(detect, 0, 1);

    auto* doublePick = new QGroupBox(tr("Double Pick Offset"), body_);
    auto* pickLayout = new QGridLayout(doublePick);
    printTray_ = NumberEdit(doublePick, 1099);
    // The defaults set further down have to stay inside the spin ranges: 35 within 0 to 50 for the
    // trays, 50 within 0 to 100 for the pick offset.
    printTraySpin_ = Spin(printTray_, 1100, 0, 50, doublePick);
    printTrayEnable_ = Check(doublePick, 1144, "Enable");
    driveTray_ = NumberEdit(doublePick, 1101);
    driveTraySpin_ = Spin(driveTray_, 1102, 0, 50, doublePick);
    driveTrayEnable_ = Check(doublePick, 1145, "Enable");
    pickLayout->addWidget(FieldLabel(tr("Printer Tray"), printTray_, doublePick), 0, 0);
    pickLayout->addWidget(printTray_, 0, 1);
    pickLayout->addWidget(printTraySpin_, 0, 2);
    pickLayout->addWidget(printTrayEnable_, 0, 3);
    pickLayout->addWidget(FieldLabel(tr("Drive Tray"), driveTray_, doublePick), 1, 0);
    pickLayout->addWidget(driveTray_, 1, 1);
    pickLayout->addWidget(driveTraySpin_, 1, 2);
    pickLayout->addWidget(driveTrayEnable_, 1, 3);
    grid->addWidget(doublePick, 1, 0);
    // The drive tray is edited only on a unit that has one.
    for (QWidget* w : std::initializer_list<QWidget*>{driveTray_, driveTraySpin_, driveTrayEnable_})
        w->setEnabled(false);

    auto* pick = new QGroupBox(tr("Pick Offset"), body_);
    auto* pickOffsetLayout = new QHBoxLayout(pick);
    pick_ = NumberEdit(pick, 1105);
    // The group's title names its one field.
    pickOffsetLayout->addWidget(pick_);
    pickOffsetLayout->addWidget(Spin(pick_, 1107, 0, 100, pick));
    pickOffsetLayout->addStretch(1);
    grid->addWidget(pick, 1, 1);

    auto* mode = new QGroupBox(tr("Print Detection Mode"), body_);
    auto* modeLayout = new QHBoxLayout(mode);
    advanced_ = Check(mode, 1168, "Enable Advanced");
    modeLayout->addWidget(advanced_);
    grid->addWidget(mode, 2, 0);

    auto* robotics = Button(body_, 1030, "Auto Calibrate Robotics");
    auto* media = Button(body_, 1170, "Auto Calibrate Media");
    auto* firmware = Button(body_, 1166, "Force Firmware Update");
    auto* defaults = Button(body_, 1121, "Restore Defaults");
    ok_ = Button(body_, 1, "OK");
    cancel_ = Button(body_, 2, "Cancel");
    auto* buttons = new QHBoxLayout();
    for (auto* b : {robotics, media, firmware, defaults, ok_, cancel_}) buttons->addWidget(b);
    grid->addLayout(buttons, 3, 0, 1, 2);

    // The three Enable boxes listen to clicked, not toggled. ShowSettings ticks them with
    // setChecked, which sends no click, so a value just read from the unit is not overwritten by
    // the default.
    connect(printTrayEnable_, &QCheckBox::clicked, this,
            [this] { OnEnable(printTrayEnable_, printTray_, printTraySpin_, "35"); });
    connect(driveTrayEnable_, &QCheckBox::clicked, this,
            [this] { OnEnable(driveTrayEnable_, driveTray_, driveTraySpin_, "35"); });
    connect(thresholdEnable_, &QCheckBox::clicked, this,
            [this] { OnEnable(thresholdEnable_, threshold_, thresholdSpin_, "920"); });
    connect(test, &QPushButton::clicked, this, [this] { OnTest(); });
    connect(robotics, &QPushButton::clicked, this, [this] { OnAutoCalibrateRobotics(); });
    connect(media, &QPushButton::clicked, this, [this] { OnAutoCalibrateMedia(); });
    connect(firmware, &QPushButton::clicked, this, [this] { OnForceFirmwareUpdate(); });
    connect(defaults, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    // Uses the dialog's own reject, as the Escape key does, so the busy check there covers both.
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

CCalibrate::~CCalibrate() {
    *alive_ = false;
}

void CCalibrate::Message(const QString& text) {
    prompter_.Ok(text.toStdString(), windowTitle().toStdString(), ui::PromptIcon::Warning);
}

// Qt remembers a child's own enabled state while its parent is disabled. A spin switched on or off
// during that time takes the right state once `body_` is enabled again.
void CCalibrate::SetBusy(bool busy) {
    body_->setEnabled(!busy);
}

// Loads once, at the first show, so deviceIndex has to be set before that. Showing the dialog
// again keeps the values in the controls.
void CCalibrate::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!initialised_) {
        initialised_ = true;
        LoadSettings();
    }
}

void CCalibrate::closeEvent(QCloseEvent* event) {
    // The event is ignored so that the window stays open; the running call still uses this object
    // and its callbacks.
    if (Busy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CCalibrate::reject() {
    // Cancel writes nothing and does not reconnect; a running device call ends first.
    if (!Busy()) QDialog::reject();
}

// Asks for the unit's status first and for its settings only if that succeeds, then fills the
// controls from the answer.
void CCalibrate::LoadSettings() {
    struct Answer {
        std::int32_t status = 0;
        std::int32_t read = 0;
        RobotSettings settings;
    };
    // Shared by both functions below, so it lives until the later of them is gone, even though
    // this method returns first.
    auto answer = std::make_shared<Answer>();
    // Copied here so that the function on the worker does not read the dialog's member.
    const std::int32_t device = deviceIndex;
    const auto robot = rondelinectrl::MakeRobotCallback<&CCalibrate::OnRobotEvent>(*this);
    worker_.Run(
        [this, device, robot, answer] {
            answer->status = static_cast<std::int32_t>(dll_.dllGetStatus(device, 0, robot));
            // A negative status is taken as a lost unit. `read` then stays 0 as well, which is why
            // the answer tests the status first: otherwise this would be reported as a failed
            // read.
            if (answer->status < 0) return;
            auto& s = answer->settings;
            answer->read = dll_.dllGetSettings(device, &s.y1, &s.y2, &s.y3, &s.printOffset, &s.discOffset,
                                               &s.pickOffset, &s.printDetectMode, &s.threshold);
        },
        [this, answer] {
            if (answer->status < 0) {
                Message(tr("Error: Unit has been disconnected"));
                // reject() does nothing while the dialog is busy, so it is put off until this
                // function has returned to the event loop. With the dialog as context, the call is
                // dropped if the dialog is destroyed before then.
                QTimer::singleShot(0, this, [this] { reject(); });
                return;
            }
            // The dialog stays open here, with its controls left as they were.
            if (answer->read == 0) {
                Message(tr("Warning: Failed to get robotic offsets."));
                return;
            }
            ShowSettings(answer->settings);
        });
}

// Offsets travel as bytes but are signed: 253 is shown as -3. Without the cast to a signed byte,
// negative offsets would appear as large positive numbers.
void CCalibrate::ShowSettings(const RobotSettings& s) {
    left_->setText(QString::number(static_cast<std::int8_t>(s.y1)));
    center_->setText(QString::number(static_cast<std::int8_t>(s.y2)));
    right_->setText(QString::number(static_cast<std::int8_t>(s.y3)));
    pick_->setText(QString::number(static_cast<std::int8_t>(s.pickOffset)));
    // An offset that is off is shown as an empty field, a clear box and a disabled spin, so the
    // number that marks it as off never appears as a value.
    const bool printOn = OffsetOn(s.printOffset);
    printTray_->setText(printOn ? QString::number(static_cast<std::int8_t>(s.printOffset)) : QString());
    printTraySpin_->setEnabled(printOn);
    printTrayEnable_->setChecked(printOn);
    advanced_->setChecked(s.printDetectMode != 0);
    const bool detectOn = ThresholdOn(s.threshold);
    thresholdEnable_->setChecked(detectOn);
    threshold_->setText(detectOn ? QString::number(s.threshold) : QString());
    thresholdSpin_->setEnabled(detectOn);
    // The constructor disabled these three controls. They are enabled only here, after which the
    // spin follows the Enable box like the others.
    if (HasDriveTray()) {
        driveTray_->setEnabled(true);
        driveTraySpin_->setEnabled(true);
        driveTrayEnable_->setEnabled(true);
        const bool discOn = OffsetOn(s.discOffset);
        driveTray_->setText(discOn ? QString::number(static_cast<std::int8_t>(s.discOffset)) : QString());
        driveTraySpin_->setEnabled(discOn);
        driveTrayEnable_->setChecked(discOn);
    }
}

// The reverse of ShowSettings; it reads widgets and so belongs on the GUI thread. A shown -3
// becomes the byte 253 again, which lets an unchanged setting compare equal to the unit's own.
RobotSettings CCalibrate::ReadControls() const {
    RobotSettings s;
    s.y1 = static_cast<std::uint8_t>(Number(left_));
    s.y2 = static_cast<std::uint8_t>(Number(center_));
    s.y3 = static_cast<std::uint8_t>(Number(right_));
    s.printOffset =
        printTrayEnable_->isChecked() ? static_cast<std::uint8_t>(Number(printTray_)) : kOffsetOff;
    // Without a drive tray this box stays disabled and clear, so the offset goes out as off.
    s.discOffset = driveTrayEnable_->isChecked() ? static_cast<std::uint8_t>(Number(driveTray_)) : kOffsetOff;
    s.pickOffset = static_cast<std::uint8_t>(Number(pick_));
    // Reading shows any non-zero mode as ticked, but a ticked box always writes this one value.
    s.printDetectMode = advanced_->isChecked() ? kAdvancedDetectMode : 0;
    // Needs no look at the Enable box: the code that clears the box also empties the field, and an
    // empty field counts as 0.
    s.threshold = static_cast<std::uint32_t>(Number(threshold_));
    return s;
}

void CCalibrate::OnOK() {
    if (trace_) trace_->Write("CCalibrate::OnOK");
    struct Answer {
        std::int32_t status = 0;
        bool wrote = false;
        std::int32_t written = 1;
    };
    auto answer = std::make_shared<Answer>();
    // Taken before the worker starts, because the controls must not be read from its thread. The
    // worker gets its own copy.
    const RobotSettings wanted = ReadControls();
    const std::int32_t device = deviceIndex;
    const auto robot = rondelinectrl::MakeRobotCallback<&CCalibrate::OnRobotEvent>(*this);
    worker_.Run(
        [this, device, robot, wanted, answer] {
            answer->status = static_cast<std::int32_t>(dll_.dllGetStatus(device, 0, robot));
            if (answer->status < 0) return;
            RobotSettings now;
            dll_.dllGetSettings(device, &now.y1, &now.y2, &now.y3, &now.printOffset, &now.discOffset,
                                &now.pickOffset, &now.printDetectMode, &now.threshold);
            // The settings are read again just before the comparison, so it is made against the
            // unit's present state and not against what was shown when the dialog opened. Equal
            // settings cause no write.
            if (!(now == wanted)) {
                answer->wrote = true;
                answer->written = dll_.dllSetSettings(
                    device, wanted.y1, wanted.y2, wanted.y3, wanted.printOffset, wanted.discOffset,
                    wanted.pickOffset, wanted.printDetectMode, wanted.threshold);
            }
            // Done whether or not something was written, but not after a negative status, which
            // has already returned.
            dll_.dllReConnect(device);
        },
        [this, answer] {
            if (answer->status < 0) {
                Message(tr("Error: Unit has been disconnected"));
                // Calls the base class directly, so the busy check in this class's reject cannot
                // hold the dialog open.
                QDialog::reject();
                return;
            }
            // A failed save is reported, and the dialog still ends as accepted.
            if (answer->wrote && answer->written == 0) Message(tr("Error: Failed to save offsets"));
            accept();
        });
}

// Ticking puts in the default, not the number that was there before: clearing the box at 40 and
// ticking it again gives 35 for a tray.
void CCalibrate::OnEnable(QCheckBox* check, QLineEdit* edit, OffsetSpin* spin, const char* defaultText) {
    if (check->isChecked()) {
        edit->setText(QString::fromLatin1(defaultText));
        spin->setEnabled(true);
    } else {
        edit->clear();
        spin->setEnabled(false);
    }
}

// Changes only the controls; the unit gets these values with OK, and Cancel drops them. setChecked
// sends no click, so each field and spin has to be set here along with its box.
void CCalibrate::OnRestoreDefaults() {
    printTrayEnable_->setChecked(false);
    printTraySpin_->setEnabled(false);
    printTray_->clear();
    if (HasDriveTray()) {
        driveTrayEnable_->setChecked(false);
        driveTraySpin_->setEnabled(false);
        driveTray_->clear();
    }
    left_->setText("0");
    center_->setText("0");
    right_->setText("0");
    pick_->setText("50");
    advanced_->setChecked(true);
    thresholdEnable_->setChecked(true);
    threshold_->setText("920");
    thresholdSpin_->setEnabled(true);
}

// Shows the returned reading in the Sensor field only. That field is not part of ReadControls, so
// testing changes nothing that OK would write.
void CCalibrate::OnTest() {
    auto reading = std::make_shared<std::int32_t>(0);
    const std::int32_t device = deviceIndex;
    worker_.Run([this, device, reading] { *reading = dll_.dllTestCDDetect(device); },
                [this, reading] { sensor_->setText(QString::number(*reading)); });
}

void CCalibrate::OnAutoCalibrateRobotics() {
    const std::int32_t device = deviceIndex;
    const auto robot = rondelinectrl::MakeRobotCallback<&CCalibrate::OnRobotEvent>(*this);
    const auto disc = rondelinectrl::MakeDiscCallback<&CCalibrate::OnDiscEvent>(*this);
    // The dialog is busy (OK and Cancel with every other control) until the calibration ends.
    worker_.Run([this, device, robot, disc] { dll_.dllCalibrate(device, 0, robot, disc); }, {});
}

void CCalibrate::OnAutoCalibrateMedia() {
    const std::int32_t device = deviceIndex;
    const auto robot = rondelinectrl::MakeRobotCallback<&CCalibrate::OnRobotEvent>(*this);
    worker_.Run([this, device, robot] { dll_.dllCalibrateMedia(device, 0, robot); },
                [this] { LoadSettings(); });
}

void CCalibrate::OnForceFirmwareUpdate() {
    // Created before the worker starts, since Qt widgets may only be made on the GUI thread. It
    // deletes itself when closed.
    updateWindow_ = new appshared::CStartup(this, trace_);
    updateWindow_->setAttribute(Qt::WA_DeleteOnClose);
    auto result = std::make_shared<std::uint32_t>(0);
    const std::int32_t device = deviceIndex;
    const auto robot = rondelinectrl::MakeRobotCallback<&CCalibrate::OnRobotEvent>(*this);
    worker_.Run(
        [this, device, robot, result] {
            *result = dll_.dllUpdateFirmware(device, robot);
            // The unit is reconnected after a failed update too; the result is looked at only in
            // the answer.
            dll_.dllReConnect(device);
        },
        [this, result] {
            // Zero means success. Another result is shown in upper-case hexadecimal, so 26 appears
            // as 0x1A.
            if (*result != 0)
                Message(QStringLiteral("Firmware failed to update properly: Error 0x%1")
                            .arg(QString::number(*result, 16).toUpper()));
            if (updateWindow_) updateWindow_->close();
        });
}

}  // namespace brisquel::dialogs
