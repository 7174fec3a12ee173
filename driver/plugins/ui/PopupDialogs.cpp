/*
 * Shows the driver's modal prompts, by name, by dialog id or by a dispatcher code. Plain prompts
 * pass through Run, which creates a PopupDialog and blocks until it ends; RunOwned adds a name
 * check and a parent window in front of it. Ink-low and media calibration have a follow-up after
 * the dialog, done through PopupHooks, so AskDialog and TuskPopupDialog route them to their own
 * functions. Maintenance dialogs are left wholly to the maintenanceDialog hook. No state is kept
 * between calls.
 */
#include "driver/plugins/ui/PopupDialogs.h"

#include <QMessageBox>
#include <QWidget>

#include "driver/plugins/ui/DialogStrings.h"
#include "driver/plugins/ui/InkLowDialog.h"
#include "driver/plugins/ui/PopupDialog.h"

namespace brisquel::driver::ui {
namespace {

constexpr int kWizardInstall = 209;
constexpr int kAlignPrompt = 246;
constexpr int kAlignDialog = 200;
constexpr int kWizardIdentify = 249;

int Run(int dialogId, const QString& printerName, QWidget* owner = nullptr,
        monitor::StatusPopupRecord* record = nullptr) {
    auto dialog = PopupDialog::Create(dialogId, printerName, record, owner);
    if (!dialog) return -1;
    return dialog->RunModal();
}

// Parents the dialog to the owner's parent window, else to the owner, else to nothing when the
// owner is null. The empty name is refused before a dialog is created.
int RunOwned(int dialogId, QWidget* owner, const QString& printerName) {
    if (printerName.isEmpty()) return -1;
    QWidget* parent = owner != nullptr && owner->parentWidget() != nullptr ? owner->parentWidget() : owner;
    return Run(dialogId, printerName, parent);
}

// 1 when a maintenance dialog could be shown, else 0.
int Shown(const PopupHooks& hooks, int dialogId, const QString& printerName) {
    // Only -1 from the hook becomes 0: a dialog the user cancelled (2) still counts as shown and
    // gives 1.
    if (!hooks.maintenanceDialog) return 0;
    return hooks.maintenanceDialog(dialogId, printerName) != -1 ? 1 : 0;
}

int MediaCalibration(const QString& printerName, const PopupHooks& hooks) {
    const int result = Run(kMediaCalibrationDialog, printerName);
    // The order matters: nothing prints unless the user chose OK, an unset hook is never called
    // (an empty std::function throws), and the message appears only after a successful print. The
    // caller gets the dialog's result either way, so a failed print still returns kResultOk.
    if (result == kResultOk && hooks.printMediaCalibration && hooks.printMediaCalibration(printerName))
        QMessageBox::information(nullptr, LoadDialogString(80), LoadDialogString(79));
    return result;
}

}  // namespace

int PrinterNotAttachedDialog(QWidget* owner, const QString& printerName) {
    return RunOwned(kPrinterNotAttachedDialog, owner, printerName);
}

int CoverOpenDialog(QWidget* owner, const QString& printerName) {
    return RunOwned(kCoverOpenDialog, owner, printerName);
}

int ShowCommNotAvailDlg(QWidget* owner, const QString& printerName) {
    return RunOwned(kCommNotAvailDialog, owner, printerName);
}

int PopupManualDialog(const QString& printerName) {
    return Run(kManualFeedDialog, printerName);
}

int PopupBannerDialog(const QString& printerName) {
    return Run(kBannerPromptDialog, printerName);
}

int PreInstall(const QString& printerName) {
    return Run(kCartridgeSetupDialog, printerName);
}

int ShowInkLowDialog(const QString& printerName, const PopupHooks& hooks) {
    InkLowDialog dialog(printerName);
    const int result = dialog.RunModal();
    if (result == kResultOrderSupplies && hooks.orderSupplies) hooks.orderSupplies(printerName);
    return result;
}

// Only these two ids have work to do after the dialog closes; sending them straight to Run would
// lose the supplies page and the calibration print.
int AskDialog(int dialogId, const QString& printerName, const PopupHooks& hooks) {
    switch (dialogId) {
        case kInkLowDialog:
            return ShowInkLowDialog(printerName, hooks);
        case kMediaCalibrationDialog:
            return MediaCalibration(printerName, hooks);
        default:
            return Run(dialogId, printerName);
    }
}

int TuskPopupDialog(int code, const QString& printerName, monitor::StatusPopupRecord* record,
                    const PopupHooks& hooks) {
    switch (code) {
        case 0:
            return Shown(hooks, kWizardInstall, printerName);
        case 1:
            return Shown(hooks, kAlignPrompt, printerName);
        case 2:
            // Unlike the cases that go through Shown, this one hands the hook's own result back,
            // with -1 for an unset hook.
            return hooks.maintenanceDialog ? hooks.maintenanceDialog(kAlignDialog, printerName) : -1;
        case 3:
            return Run(kAutoAlignDialog, printerName);
        case 5:
            return MediaCalibration(printerName, hooks);
        case 6:
            ShowInkLowDialog(printerName, hooks);
            return 1;
        case 7:
            return PreInstall(printerName);
        case 8:
            return PopupManualDialog(printerName);
        case 9:
            return PopupBannerDialog(printerName);
        case 10:
            return Shown(hooks, kWizardIdentify, printerName);
        case 11:
        case 12:
        case 13:
        case 14:
        case 17: {
            static constexpr int kThreaded[] = {kCancelPrintDialog, kPaperOutDialog, kPaperOut2Dialog,
                                                kPaperJamDialog};
            // Codes 11 to 14 index the table from 0, so 13 gives kThreaded[2], kPaperOut2Dialog.
            // Code 17 would index 6, past the end, and is therefore picked out first. Only this
            // group passes the caller's record to the dialog.
            const int dialogId = code == 17 ? kPrintingFailureDialog : kThreaded[code - 11];
            Run(dialogId, printerName, nullptr, record);
            return 1;
        }
        case 15:
            return CoverOpenDialog(nullptr, printerName);
        case 16:
            return PrinterNotAttachedDialog(nullptr, printerName);
        case 18:
            return ShowCommNotAvailDlg(nullptr, printerName);
        // Code 4 has no case and ends here too.
        default:
            return -1;
    }
}

}  // namespace brisquel::driver::ui
