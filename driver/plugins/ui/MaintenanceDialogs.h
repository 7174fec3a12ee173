#pragma once

#include <QString>

#include "driver/plugins/common/MaintenanceFlow.h"
#include "driver/plugins/ui/MaintenanceAccess.h"

class QWidget;

// The maintenance dialogs run one after the other, modally: the cartridge wizard, the
// alignment prompt, the alignment print and the alignment dialog. Each returns when its last
// dialog has ended; all run on the GUI thread.
namespace brisquel::driver::ui {

// How a run of the dialogs ended, for the message that closes a maintenance action.
enum class MaintenanceEnd {
    Done,       // the nozzle check was sent, or the alignment dialog took its values
    Cancelled,  // the user cancelled a dialog of the run, or stopped waiting for the printer
    Told,       // a message box or dialog has said why the run ended (an error, another model)
};

// The wizard (kInstallWizardDialog or kIdentifyWizardDialog); after "Continue >" the alignment
// prompt follows, owned by the same owner. The wizard's result (1 or 2); `end` (when given)
// gets how the whole run ended.
int RunCartridgeWizard(int dialogId, const MaintenanceAccess& access, QWidget* owner,
                       MaintenanceEnd* end = nullptr);
// The alignment prompt; after "Continue >" the manual alignment follows. The prompt's result;
// `end` as above.
int RunAlignmentPrompt(const MaintenanceAccess& access, QWidget* owner, MaintenanceEnd* end = nullptr);
// The alignment dialog alone; its result.
int RunAlignmentDialog(const MaintenanceAccess& access, QWidget* owner);

// The cleaning print of the stored cartridges' class, through the monitor (bidi) or as a
// RAW job; false when the user cancelled or the printer did not become ready. Once the user
// stopped waiting for the printer nothing more is asked (no Retry box).
bool NozzleCheck(QWidget* owner, const MaintenanceAccess& access);
// The alignment print, then the alignment dialog. A stopped wait abandons the alignment.
MaintenanceEnd ManualAlignment(QWidget* owner, const MaintenanceAccess& access);
// Wakes the printer and waits while its cover is open (the cover-open dialog); false when
// the user gave up.
bool WaitForPrinterReady(const MaintenanceAccess& access, QWidget* owner);

// The page's dialogs and message boxes, captioned with the printer name.
MaintenancePrompts MakeMaintenancePrompts(QWidget* owner, const QString& printerName);

// Wizard 249 for a queue of the user's scheduler, without owner; 1 when it could be shown.
int StartPostInstall(const QString& printerName);
// Dialog 209, 246, 200 or 249 for a queue (what the popup dispatcher hands out); -1 when it
// cannot be shown.
int ShowMaintenanceDialog(int dialogId, const QString& printerName);

}  // namespace brisquel::driver::ui
