/*
 * Runs the maintenance actions from start to end: cartridge wizard, alignment prompt, alignment
 * print and alignment dialog, each starting the next only when it ended well. The printing itself
 * is done by shared routines that know no windows; they get hooks here that wait for the printer,
 * send files and ask the user. Two results travel side by side: the dialog's own number, and a
 * MaintenanceEnd that says whether the action was done, was cancelled or ended with the user
 * already told. The two entry points at the end open the printer by name and run a dialog without
 * an owner window.
 */
#include "driver/plugins/ui/MaintenanceDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "driver/plugins/common/MaintenancePrints.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/ui/AlignmentDialog.h"
#include "driver/plugins/ui/AlignmentPromptDialog.h"
#include "driver/plugins/ui/CartridgeWizardDialog.h"
#include "driver/plugins/ui/DialogStrings.h"
#include "driver/plugins/ui/PopupDialogs.h"

namespace brisquel::driver::ui {
namespace {

// The wait cursor while a file goes to the printer; never over a question.
class WaitCursor {
public:
    // Qt keeps override cursors on a stack, so this push needs exactly one pop, which the
    // destructor gives on every way out of the scope.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would pop the cursor a second time.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// True only for Retry, which is also the default button; closing the box counts as Cancel.
bool RetryCancel(QWidget* owner, const QString& caption, int stringId) {
    return QMessageBox::warning(owner, caption, LoadDialogString(stringId),
                                QMessageBox::Retry | QMessageBox::Cancel,
                                QMessageBox::Retry) == QMessageBox::Retry;
}

// The hooks refer to `access` instead of copying it, so it must outlive them. The callers here use
// them up within a single call.
MaintenancePrintHooks PrintHooks(QWidget* owner, const MaintenanceAccess& access) {
    MaintenancePrintHooks hooks;
    hooks.throughPipe = access.ThroughPipe();
    // A question the user stopped waiting for ends the print before the printer is asked again.
    hooks.waitReady = [owner, &access] {
        return !access.WaitCancelled() && WaitForPrinterReady(access, owner);
    };
    hooks.sendThroughPipe = [&access](const std::filesystem::path& file) {
        // Lives until the send has returned, so the normal cursor is back before a Retry box can
        // open.
        const WaitCursor busy;
        return access.sendFile && access.sendFile(file);
    };
    hooks.sendAsJob = [&access](const std::filesystem::path& file) {
        const WaitCursor busy;
        return access.printFile && access.printFile(file);
    };
    // A send the user stopped waiting for is his Cancel already, and one refused as the
    // printer's being busy has had its one message: no Retry box after either.
    hooks.retryCancel = [owner, &access](int stringId) {
        // The tests run from left to right, so the box opens only when both flags are clear;
        // otherwise the answer is "no retry" without asking.
        return !access.WaitCancelled() && !access.PrintRefusedBusy() &&
               RetryCancel(owner, access.caption(), stringId);
    };
    hooks.filesMissing = [owner, caption = access.caption()](const char* message) {
        QMessageBox::information(owner, caption, QString::fromUtf8(message));
    };
    return hooks;
}

}  // namespace

// The prompts keep the bare owner pointer and a copy of the name, so an owner that is not null
// must live as long as they do.
MaintenancePrompts MakeMaintenancePrompts(QWidget* owner, const QString& printerName) {
    MaintenancePrompts prompts;
    prompts.communicationDialog = [owner, printerName] { return ShowCommNotAvailDlg(owner, printerName); };
    prompts.message = [owner, printerName](int stringId) {
        QMessageBox::information(owner, printerName, LoadDialogString(stringId));
    };
    prompts.notAttached = [owner, printerName] { PrinterNotAttachedDialog(owner, printerName); };
    prompts.coverOpen = [owner, printerName] { return CoverOpenDialog(owner, printerName); };
    return prompts;
}

bool WaitForPrinterReady(const MaintenanceAccess& access, QWidget* owner) {
    // The namespace must be named: the plain name would find this function and hide the shared one
    // that does the waiting.
    return driver::WaitForPrinterReady([&access] { return access.AskItem(items::kPrinterState); },
                                       [&access] {
                                           // The reply to the wake packet is dropped; the state
                                           // question above is what shows whether the printer is
                                           // ready.
                                           if (access.transact) access.transact(WakePacket(true));
                                       },
                                       [&access](std::chrono::milliseconds pause) {
                                           if (access.sleep) access.sleep(pause);
                                       },
                                       [&access, owner] { return CoverOpenDialog(owner, access.caption()); });
}

int RunCartridgeWizard(int dialogId, const MaintenanceAccess& access, QWidget* owner, MaintenanceEnd* end) {
    CartridgeWizardDialog wizard(dialogId, access, owner);
    const int result = wizard.RunModal();
    // Set before the alignment prompt runs, because after an OK the prompt overwrites it with how
    // the alignment ended. The returned number stays the wizard's own.
    if (end != nullptr) *end = result == -1 ? MaintenanceEnd::Told : MaintenanceEnd::Cancelled;
    if (result == kResultOk) RunAlignmentPrompt(access, owner, end);
    return result;
}

int RunAlignmentPrompt(const MaintenanceAccess& access, QWidget* owner, MaintenanceEnd* end) {
    AlignmentPromptDialog prompt(access, owner);
    const int result = prompt.RunModal();
    MaintenanceEnd ended = result == -1 ? MaintenanceEnd::Told : MaintenanceEnd::Cancelled;
    // After OK the alignment's outcome replaces the prompt's: the function may return kResultOk
    // while `end` says Cancelled, if the user then gives up the alignment.
    if (result == kResultOk) ended = ManualAlignment(owner, access);
    if (end != nullptr) *end = ended;
    return result;
}

int RunAlignmentDialog(const MaintenanceAccess& access, QWidget* owner) {
    AlignmentDialog dialog(access, owner);
    return dialog.RunModal();
}

bool NozzleCheck(QWidget* owner, const MaintenanceAccess& access) {
    return RunNozzleCheck(access.settings(), PrintHooks(owner, access));
}

// Prints the alignment page and, only if that worked, opens the dialog for it. The other outcomes
// are reduced to whether the user has already seen a message or gave up himself.
MaintenanceEnd ManualAlignment(QWidget* owner, const MaintenanceAccess& access) {
    const auto askIdentifier = [&access]() -> std::optional<std::uint32_t> {
        const ItemResult identifier = access.AskItem(items::kDeviceIdentifier);
        // A failed question must not pass its value on as an identifier, so it becomes nullopt.
        if (!identifier.ok) return std::nullopt;
        return identifier.value;
    };
    switch (
        RunAlignmentPrint(access.settings(), PrintHooks(owner, access), askIdentifier, access.resumeJobs)) {
        case AlignmentPrintResult::Printed:
            switch (RunAlignmentDialog(access, owner)) {
                case kResultOk:
                    return MaintenanceEnd::Done;
                case -1:
                    return MaintenanceEnd::Told;
                default:
                    return MaintenanceEnd::Cancelled;
            }
        case AlignmentPrintResult::NotAttached:
            PrinterNotAttachedDialog(owner, access.caption());
            return MaintenanceEnd::Told;
        case AlignmentPrintResult::NotReady:
            // The cover-open dialog's Cancel, or a question the user stopped waiting for.
            return MaintenanceEnd::Cancelled;
        case AlignmentPrintResult::Cancelled:
            // The print reports Cancelled for a wait the user broke off and for other ends as
            // well; the flag separates them, and without it the user counts as told.
            return access.WaitCancelled() ? MaintenanceEnd::Cancelled : MaintenanceEnd::Told;
        case AlignmentPrintResult::FilesMissing:
            return MaintenanceEnd::Told;
    }
    // Reached only for a value outside the cases above.
    return MaintenanceEnd::Told;
}

// Gives 0 when the queue can't be opened and otherwise 1, whatever the wizard's result was.
int StartPostInstall(const QString& printerName) {
    std::string error;
    const auto access = OpenMaintenanceAccess(printerName.toStdString(), {}, &error);
    if (!access) return 0;
    RunCartridgeWizard(kIdentifyWizardDialog, *access, nullptr);
    return 1;
}

// Returns the dialog's result. -1 stands for a queue that can't be opened and for an unknown
// dialog id, but a dialog can end with -1 too, so the caller can't tell these apart.
int ShowMaintenanceDialog(int dialogId, const QString& printerName) {
    const auto access = OpenMaintenanceAccess(printerName.toStdString());
    if (!access) return -1;
    switch (dialogId) {
        case kInstallWizardDialog:
        case kIdentifyWizardDialog:
            return RunCartridgeWizard(dialogId, *access, nullptr);
        case kAlignmentPromptDialog:
            return RunAlignmentPrompt(*access, nullptr);
        case kAlignmentDialog:
            return RunAlignmentDialog(*access, nullptr);
        default:
            return -1;
    }
}

}  // namespace brisquel::driver::ui
