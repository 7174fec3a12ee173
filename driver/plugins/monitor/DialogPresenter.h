#pragma once

#include <atomic>
#include <cstdint>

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
