#pragma once

#include <cstdint>
#include <string>

namespace brisquel::monitor {

// The status dialogs of a job, by the id the record keeps.
enum DialogId : std::uint32_t {
    kNoDialog = 0,
    kCancelDialog = 252,     // the job is being cancelled
    kPaperJamDialog = 253,   // tray jam
    kPaperOutDialog = 255,   // front tray empty
    kPaperOut2Dialog = 261,  // second tray empty
    kPrintingFailureDialog = 266,
    kCommNotAvailDialog = 268,  // the printer cannot be reached at a document start
};

// Answers to the communication-not-available dialog.
inline constexpr std::uint32_t kCommNoAnswer = 0;
inline constexpr std::uint32_t kCommContinue = 1;
inline constexpr std::uint32_t kCommCancel = 2;

// The job's dialog state, shared by the status session and whoever shows the dialogs. The
// session keeps it under its own lock and hands it to the presenter only under that lock.
// A dialog is open while `dialogWindow` is not 0.
struct StatusPopupRecord {
    std::uintptr_t module = 0;        // the caller's module (not used by the dialogs)
    std::string printerName;          // the dialog caption
    std::uintptr_t dialogWindow = 0;  // set by the presenter when the dialog is up
    std::uintptr_t dialogThread = 0;  // the presenter's handle for the dialog's runner
    std::uint32_t dialogId = kNoDialog;
    std::uintptr_t dialogProcedure = 0;
    std::uintptr_t printerHandle = 0;  // the job's printer handle, kept by the port
    std::uint32_t jobId = 0;           // the job that a cancel deletes
    bool dialogUp = false;
    bool jobCancelled = false;

    bool DialogOpen() const { return dialogWindow != 0; }
};

}  // namespace brisquel::monitor
