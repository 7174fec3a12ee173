#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>

#include "jobmanager/dialogs/CoverPrompts.h"
#include "jobmanager/dialogs/DeviceCallWorker.h"

class CRondelineDLL;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brisquel {
class TraceWriter;
}
namespace brisquel::ui {
class GuiBridge;
class Prompter;
}  // namespace brisquel::ui
namespace brisquel::jobmanager {
class RunSettings;
}

namespace brisquel::dialogs {

// The "Properties" dialog of one unit: the job manager's unit settings, written to the
// profile section "Settings" the moment a control changes, and the unit's maintenance
// actions (calibration, ink levels, buzzer, auto-insert notification, parking).
//
// The opener sets `unit`, `unitType` (kOffline for the offline unit) and shows the dialog.
// Device calls run on the dialog's worker while the dialog is busy (every control disabled);
// the library's callbacks during them reach the dialog through the bridge. Children are
// named by their control ids. After a successful park the dialog emits shutdownRequested()
// and closes: the program then ends as when its main window is closed.
class CAdvanced : public QDialog {
    Q_OBJECT
public:
    static constexpr std::uint32_t kOffline = 0x80000000;

    CAdvanced(CRondelineDLL& dll, ui::GuiBridge& bridge, ui::Prompter& prompter,
              jobmanager::RunSettings& settings, QString unitModel, QWidget* parent = nullptr,
              TraceWriter* trace = nullptr);
    ~CAdvanced() override;

    std::uint32_t unitType = 0;
    std::int32_t unit = -1;

    bool Busy() const { return worker_.Busy(); }
    // The dialog's unit event callback (robot record of dllGetStatus and dllPark); any thread.
    std::uint32_t DoProgress(std::int32_t device, std::uint32_t kind, std::uint32_t code, std::uint32_t value,
                             std::uintptr_t context);

signals:
    void shutdownRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool Offline() const { return unitType == kOffline; }
    void Trace(const char* handler) const;
    void Message(const QString& text);
    void SetBusy(bool busy);
    void OnInitDialog();
    void InitControls(bool buzzerOn, bool autoInsertOn);

    void OnChangeBuffersize();
    void OnBuffersizeenable(bool on);
    void OnEnablebuzzer(bool on);
    void OnAin(bool on);
    void OnInkout(bool on);
    void OnSelendokInklevel(int index);
    void OnKiosk(bool on);
    void OnEjectbaddisc(bool on);
    void OnEnablesafegrab(bool on);
    void OnCheckUpdates(bool on);
    void OnExprint(int choice);
    void OnExpower(int choice);
    void OnSpeed(const char* handler, const char* value, int index);
    void OnCalibrateRobo();
    void OnCheckInk();
    void OnPark();
    void OnDefaults();

    CRondelineDLL& dll_;
    ui::GuiBridge& bridge_;
    ui::Prompter& prompter_;
    jobmanager::RunSettings& settings_;
    QString unitModel_;
    TraceWriter* trace_;
    DeviceCallWorker worker_;
    CoverPrompts covers_;
    bool initialised_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // GUI thread only

    QCheckBox* bufferEnable_;
    QLineEdit* buffer_;
    QLabel* bufferLabel_;
    QCheckBox* buzzer_;
    QCheckBox* autoInsert_;
    QCheckBox* inkOut_;
    QComboBox* inkLevel_;
    QCheckBox* kiosk_;
    QCheckBox* ejectBad_;
    QCheckBox* safeGrab_;
    QCheckBox* checkUpdates_;
    QButtonGroup* externalPrint_;
    QButtonGroup* externalPower_;
    QComboBox* cdRead_;
    QComboBox* cdWrite_;
    QComboBox* audioRead_;
    QComboBox* audioWrite_;
    QComboBox* dvdRead_;
    QComboBox* dvdWrite_;
    QPushButton* calibrate_;
    QPushButton* checkInk_;
    QPushButton* park_;
    QPushButton* defaults_;
    QPushButton* close_;
    // Holds every control: disabled while busy, so each control keeps its own enabled state.
    QWidget* body_;
};

}  // namespace brisquel::dialogs
