/*
 * Shows the session's status dialogs through the notifier relay and brings their results back.
 * Open stores the relay's number for the dialog in the record's dialogWindow; CloseDialog and the
 * result handler find the dialog by it.
 */
#include "driver/plugins/monitor/NotifierPresenter.h"

#include "driver/plugins/monitor/DialogFollowUp.h"

namespace brisquel::monitor {

void NotifierPresenter::Open(StatusPopupRecord& record, std::uint32_t dialogId) {
    record.dialogId = dialogId;
    record.dialogWindow = relay_.Show(relay_.JobOwner(record.printerName, record.jobId), dialogId,
                                      record.printerName, record.jobId);
    record.dialogThread = 0;
    record.dialogUp = true;
    if (dialogId == kCancelDialog || dialogId == kPrintingFailureDialog) record.jobCancelled = true;
}

void NotifierPresenter::CloseDialog(StatusPopupRecord& record) {
    relay_.Close(static_cast<std::uint32_t>(record.dialogWindow));
}

void ConnectDialogResults(NotifierRelay& relay, LanguageMonitor& monitor) {
    relay.SetResultHandler([&monitor](const NotifierRelay::Dialog& dialog, std::int32_t result) {
        for (const std::string& name : monitor.PortNames()) {
            const auto port = monitor.Find(name);
            if (!port) continue;
            BidiSession& session = port->Session();
            // Compared before DialogEnded, which may change the record. The handler tells every
            // port's session of the end, but only the one whose record carries this number follows
            // up the result.
            const bool ours = session.Record().dialogWindow == dialog.sequence;
            session.DialogEnded(dialog.sequence);
            if (ours) FollowUpDialogResult(session, dialog.dialogId, result);
        }
    });
}

}  // namespace brisquel::monitor
