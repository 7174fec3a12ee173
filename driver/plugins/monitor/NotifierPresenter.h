#pragma once

#include <cstdint>

#include "driver/plugins/monitor/DialogPresenter.h"
#include "driver/plugins/monitor/LanguageMonitor.h"
#include "driver/plugins/monitor/NotifierRelay.h"

namespace brisquel::monitor {

// The daemon's presenter: a job's status dialogs go through the relay to the notifier of the
// job's user. With no notifier registered nothing is shown, but the record goes through the
// same states, so the dialogs still steer the job. The record's window is the relay's
// sequence number of the dialog.
class NotifierPresenter final : public DialogPresenter {
public:
    explicit NotifierPresenter(NotifierRelay& relay) : relay_(relay) {}

    void ShowPaperOutDlg(StatusPopupRecord& record) override { Open(record, kPaperOutDialog); }
    void ShowPaperOut2Dlg(StatusPopupRecord& record) override { Open(record, kPaperOut2Dialog); }
    void ShowCancelPrintDlg(StatusPopupRecord& record) override { Open(record, kCancelDialog); }
    void ShowPaperJamDlg(StatusPopupRecord& record) override { Open(record, kPaperJamDialog); }
    void ShowPrintingFailureDlg(StatusPopupRecord& record) override { Open(record, kPrintingFailureDialog); }
    void CloseDialog(StatusPopupRecord& record) override;

private:
    void Open(StatusPopupRecord& record, std::uint32_t dialogId);

    NotifierRelay& relay_;
};

// Lets the monitor's ports hear when a dialog that the relay showed has ended (its user
// answered it, or request 1014 ended it): the record's window goes, its id stays, and the
// port's session follows the result up (FollowUpDialogResult).
void ConnectDialogResults(NotifierRelay& relay, LanguageMonitor& monitor);

}  // namespace brisquel::monitor
