#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

#include "jobmanager/dialogs/CoverPrompts.h"
#include "jobmanager/dialogs/DeviceCallWorker.h"
#include "jobmanager/dialogs/RobotSettings.h"

class CRondelineDLL;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace brisquel {
class TraceWriter;
}
namespace brisquel::ui {
class GuiBridge;
class Prompter;
}  // namespace brisquel::ui
namespace brisquel::appshared {
class CStartup;
}

namespace brisquel::dialogs {

class OffsetSpin;

// The "Calibrate" dialog of one unit: the robot's stored offsets, the print-tray disc sensor
// test, automatic robot and media calibration, a forced firmware update, and writing changed
// offsets back on OK. Device calls run on the dialog's worker while the dialog is busy; the
// library's prompts during them are answered by this dialog through the bridge. Children are
// named by their control ids.
class CCalibrate : public QDialog {
    Q_OBJECT
public:
    CCalibrate(CRondelineDLL& dll, ui::GuiBridge& bridge, ui::Prompter& prompter, QString unitModel,
               QWidget* parent = nullptr, TraceWriter* trace = nullptr);
    ~CCalibrate() override;

    // Set by the opener before the dialog shows.
    std::uint32_t driveType = 0;
    std::int32_t deviceIndex = 0;

    bool Busy() const { return worker_.Busy(); }
    std::uint32_t OnRobotEvent(std::int32_t device, std::uint32_t kind, std::uint32_t code,
                               std::uint32_t value, std::uintptr_t context);
    std::uint32_t OnDiscEvent(std::int32_t device, std::int32_t burner, std::uint32_t kind,
                              std::uint32_t code, std::uint32_t value, std::uintptr_t context);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool HasDriveTray() const { return driveType != 0 && driveType != 0x80000000; }
    void Message(const QString& text);
    void SetBusy(bool busy);
    void LoadSettings();
    void ShowSettings(const RobotSettings& settings);
    RobotSettings ReadControls() const;
    void OnOK();
    void OnEnable(QCheckBox* check, QLineEdit* edit, OffsetSpin* spin, const char* defaultText);
    void OnRestoreDefaults();
    void OnTest();
    void OnAutoCalibrateRobotics();
    void OnAutoCalibrateMedia();
    void OnForceFirmwareUpdate();

    CRondelineDLL& dll_;
    ui::GuiBridge& bridge_;
    ui::Prompter& prompter_;
    QString unitModel_;
    TraceWriter* trace_;
    DeviceCallWorker worker_;
    CoverPrompts covers_;
    QPointer<appshared::CStartup> updateWindow_;
    bool initialised_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QWidget* body_;
    QLineEdit* left_;
    QLineEdit* center_;
    QLineEdit* right_;
    QLineEdit* threshold_;
    OffsetSpin* thresholdSpin_;
    QCheckBox* thresholdEnable_;
    QLineEdit* sensor_;
    QLineEdit* printTray_;
    OffsetSpin* printTraySpin_;
    QCheckBox* printTrayEnable_;
    QLineEdit* driveTray_;
    OffsetSpin* driveTraySpin_;
    QCheckBox* driveTrayEnable_;
    QLineEdit* pick_;
    QCheckBox* advanced_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace brisquel::dialogs
