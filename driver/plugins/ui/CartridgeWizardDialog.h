#pragma once

#include <QString>

#include "driver/plugins/common/CartridgeWizardModel.h"
#include "driver/plugins/ui/MaintenanceAccess.h"
#include "driver/plugins/ui/PopupDialog.h"

class QComboBox;
class QLabel;
class QRadioButton;

namespace brisquel::driver::ui {

inline constexpr int kInstallWizardDialog = 209;   // "Install/Change Print Cartridge"
inline constexpr int kIdentifyWizardDialog = 249;  // "Print Cartridge Identification"

// The cartridge wizard, a view over CartridgeWizardModel: a list of cartridge types per slot
// (combo boxes 1043 and 1049, in the model's fixed order), whether each cartridge is new
// (radio buttons 1082/1083 and 1084/1085, enabled once the printer reports a cartridge in
// the slot), "Continue >" (1) and Cancel (2). The caption is exactly the printer name.
//
// "Continue >" validates and stays on a warning; otherwise it stores the cartridges, sends
// them to the printer and ends with 1 (the alignment prompt comes next, shown by the caller).
// Cancel, or closing the window, resumes the held jobs (bidi) and ends with 2.
class CartridgeWizardDialog : public PopupDialog {
    Q_OBJECT
public:
    // `dialogId`: kInstallWizardDialog or kIdentifyWizardDialog.
    CartridgeWizardDialog(int dialogId, MaintenanceAccess access, QWidget* owner = nullptr);

    const CartridgeWizardModel& model() const { return model_; }
    QComboBox* combo(WizardSlot slot) const;
    QRadioButton* newButton(WizardSlot slot) const;
    QRadioButton* usedButton(WizardSlot slot) const;

    void done(int result) override;

private:
    struct SlotControls {
        QComboBox* combo = nullptr;
        QRadioButton* isNew = nullptr;
        QRadioButton* used = nullptr;
        QLabel* missing = nullptr;
    };
    QWidget* MakeSlot(WizardSlot slot);
    void Selected(WizardSlot slot, int index);
    // "Continue >": true when the wizard may close.
    bool Continue();
    void ShowModel();
    void Warn(int stringId);
    PrinterCartridgeReply AskCartridges() const;

    MaintenanceAccess access_;
    CartridgeWizardModel model_;
    SlotControls slots_[2];
    // The user stopped waiting for the printer's answer during the last ask.
    mutable bool cancelled_ = false;
};

}  // namespace brisquel::driver::ui
