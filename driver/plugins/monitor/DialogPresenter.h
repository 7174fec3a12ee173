#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "driver/plugins/monitor/StatusPopupRecord.h"

namespace brisquel::monitor {

// Shows and closes a job's status dialogs. Each Show call stores its dialog id in the record,
// fills in the dialog window (non-zero) and thread, sets dialogUp once the dialog is up, and
// returns then; the cancel and failure dialogs also set jobCancelled, as they do when they
// open. Close ends the open dialog (as the OK of a close from outside, never the Cancel path);
// the session clears the record's window, thread and id afterwards.
//
// The session calls these with its record lock held: a presenter must not call back into the
// session from inside them.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;

    virtual void ShowPaperOutDlg(StatusPopupRecord& record) = 0;
    virtual void ShowPaperOut2Dlg(StatusPopupRecord& record) = 0;
    virtual void ShowCancelPrintDlg(StatusPopupRecord& record) = 0;
    virtual void ShowPaperJamDlg(StatusPopupRecord& record) = 0;
    virtual void ShowPrintingFailureDlg(StatusPopupRecord& record) = 0;
    virtual void CloseDialog(StatusPopupRecord& record) = 0;

    // The communication-not-available question (dialog 268) at a document start whose printer
    // cannot be reached: 1 "Continue >" (try again), 2 "Cancel Printing", 0 nobody answered.
    // Asked outside the session's locks. The default reaches nobody.
    virtual std::uint32_t ShowCommNotAvailDlg(std::string_view printerName) {
        (void)printerName;
        return kCommNoAnswer;
    }
};

// A presenter that reaches nobody: the dialogs are not shown, but the record goes through the
// same states (a token stands for the window), so they still steer the job's writes and the
// flush, and the backend can report them.
class SilentDialogPresenter final : public DialogPresenter {
public:
    void ShowPaperOutDlg(StatusPopupRecord& record) override { Open(record, kPaperOutDialog); }
    void ShowPaperOut2Dlg(StatusPopupRecord& record) override { Open(record, kPaperOut2Dialog); }
    void ShowCancelPrintDlg(StatusPopupRecord& record) override { Open(record, kCancelDialog); }
    void ShowPaperJamDlg(StatusPopupRecord& record) override { Open(record, kPaperJamDialog); }
    void ShowPrintingFailureDlg(StatusPopupRecord& record) override { Open(record, kPrintingFailureDialog); }
    void CloseDialog(StatusPopupRecord&) override {}

private:
    void Open(StatusPopupRecord& record, std::uint32_t id);

    std::atomic<std::uintptr_t> nextToken_{1};
};

}  // namespace brisquel::monitor
