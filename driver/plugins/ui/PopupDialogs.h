#pragma once

#include <QString>
#include <functional>

#include "driver/plugins/monitor/StatusPopupRecord.h"

class QWidget;

// The modal prompts and the numbered dispatcher of the UI plug-in, for callers in this process
// (the maintenance page, qovasui --popup, the notifier answering the monitor's questions). All
// block the calling (GUI) thread until the dialog ends and give its result: 1 OK, 2 Cancel,
// -1 when the dialog cannot be shown.
namespace brisquel::driver::ui {

// What the dialogs hand to other parts of the plug-in: the maintenance page's dialogs, the
// media calibration print and the supplies page. Unset ones do nothing.
struct PopupHooks {
    // Shows maintenance dialog 209, 246, 200 or 249 for the printer; its result, or -1 when
    // it cannot be shown.
    std::function<int(int dialogId, const QString& printerName)> maintenanceDialog;
    // Prints the calibration file "mcal.out" and waits until it has left the queue; false
    // when it could not be printed.
    std::function<bool(const QString& printerName)> printMediaCalibration;
    // Opens the supplies page for the printer.
    std::function<void(const QString& printerName)> orderSupplies;
};

// Printer not attached (267), cover open (264) and communication not available (268), owned
// by the owner's parent window (or the owner itself); -1 when no printer is named.
int PrinterNotAttachedDialog(QWidget* owner, const QString& printerName);
int CoverOpenDialog(QWidget* owner, const QString& printerName);
int ShowCommNotAvailDlg(QWidget* owner, const QString& printerName);
// Manual feed (247) and banner (248) prompts, no owner; the printer name may be empty.
int PopupManualDialog(const QString& printerName);
int PopupBannerDialog(const QString& printerName);
// Cartridge set-up prompt (244): 1 when "identify now" stayed checked, else 2.
int PreInstall(const QString& printerName);
// The ink-low dialog (260) on this thread; 1004 leads to the supplies page.
int ShowInkLowDialog(const QString& printerName, const PopupHooks& hooks = {});
// Any dialog by its id as a modal question (what the notifier answers the monitor with).
int AskDialog(int dialogId, const QString& printerName, const PopupHooks& hooks = {});

// The dispatcher: code -> dialog (see the table in the .cpp); -1 for an unknown code.
int TuskPopupDialog(int code, const QString& printerName, monitor::StatusPopupRecord* record = nullptr,
                    const PopupHooks& hooks = {});

}  // namespace brisquel::driver::ui
