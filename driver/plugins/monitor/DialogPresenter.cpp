/*
 * Gives each dialog it opens the next token, counted up from 1, as its window, and marks it up at
 * once.
 */
#include "driver/plugins/monitor/DialogPresenter.h"

namespace brisquel::monitor {

void SilentDialogPresenter::Open(StatusPopupRecord& record, std::uint32_t id) {
    record.dialogId = id;
    record.dialogWindow = nextToken_++;
    record.dialogThread = 0;
    record.dialogUp = true;
    if (id == kCancelDialog || id == kPrintingFailureDialog) record.jobCancelled = true;
}

}  // namespace brisquel::monitor
