/*
 * Carries out the job's driver calls by way of the printer's settings key, the port's pipe and the
 * spooler. Settings and pipe objects are made anew for each call; what lasts between calls is the
 * shared lock budget, the cancel flag and the cartridge pair. LoadAlignmentBytes has to run before
 * ReadCartridges for the pair to be the job's own rather than the defaults. With an empty printer
 * name the settings are left alone and the prompts are skipped.
 */
#include "driver/plugins/render/FilterHooks.h"

#include <thread>

#include "driver/plugins/common/InkLowCheck.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/MonitorPipeMessage.h"
#include "driver/plugins/common/PipeClient.h"
#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/render/AlignmentRecord.h"
#include "driver/plugins/render/InkLevels.h"
#include "driver/plugins/render/JobPrompts.h"
#include "driver/plugins/render/PrePrintChecks.h"

namespace brisquel::driver {

FilterHooks::FilterHooks(std::string printerName, std::string portName, bool remotePrinter,
                         std::uint32_t jobId, std::shared_ptr<settings::LockBudget> lockBudget)
    : printerName_(std::move(printerName)),
      portName_(std::move(portName)),
      remotePrinter_(remotePrinter),
      jobId_(jobId),
      left_(kDefaultLeftCartridge),
      right_(kDefaultRightCartridge),
      lockBudget_(lockBudget ? std::move(lockBudget) : std::make_shared<settings::LockBudget>(kLockBudget)) {}

// Each call gives a new object, but all of them charge the one budget, so the waits of separate
// writes add up over the job.
PrinterSettings FilterHooks::Settings() const {
    return PrinterSettings(printerName_, lockBudget_);
}

PrinterChannel FilterHooks::JobChannel() const {
    PrinterChannel channel(printerName_, portName_);
    channel.SetJobId(jobId_);
    channel.client().SetCancel(cancel_);
    return channel;
}

// The spooler is kept by pointer and must outlive the hooks. Both members are set together, which
// is why a non-null `spooler_` is enough to dereference `printer_`.
void FilterHooks::SetSpooler(spooler::Spooler& spooler, spooler::PrinterInfo printer) {
    spooler_ = &spooler;
    printer_ = std::move(printer);
}

bool FilterHooks::RunPrePrintChecks() {
    if (spooler_ == nullptr || printerName_.empty()) return true;
    PrinterChannel channel = JobChannel();
    PipeClient client(portName_);
    client.SetCancel(cancel_);
    PipeJobPrompts prompts(client, printerName_, jobId_);
    return driver::RunPrePrintChecks(
        {*spooler_, *printer_, static_cast<int>(jobId_), channel, prompts, lockBudget_});
}

int FilterHooks::ManualFeedPrompt() {
    if (spooler_ == nullptr || printerName_.empty()) return 1;
    PipeClient client(portName_);
    client.SetCancel(cancel_);
    PipeJobPrompts prompts(client, printerName_, jobId_);
    // Nobody to ask (no notifier on the desktop) lets the job go on as an OK would.
    const std::int32_t answer = prompts.Ask(kManualFeedDialog);
    // Only the cancel answer stops the job; every other value is turned into 1.
    if (answer != kAnswerCancel) return 1;
    spooler_->CancelJob(static_cast<int>(jobId_));
    return kAnswerCancel;
}

bool FilterHooks::TakeFlag(const char* name) {
    if (printerName_.empty()) return false;
    const PrinterSettings settings = Settings();
    // A missing value reads as 0, and only exactly 1 counts as set. The flag is then cleared, so
    // that one setting of it stops one job.
    if (settings.ReadDword(name).value_or(0) != 1) return false;
    settings.WriteDword(name, 0);
    return true;
}

bool FilterHooks::TakeCommNotAvailCanceled() {
    return TakeFlag("CommNotAvailCanceled");
}

bool FilterHooks::TakePrinterStateBlocked() {
    return TakeFlag("PrinterState");
}

bool FilterHooks::LoadAlignmentBytes(std::array<std::uint8_t, 7>& record) {
    if (printerName_.empty()) return RenderHooks::LoadAlignmentBytes(record);
    JobAlignment alignment;
    // The members and `record` change only after a full load, so a failure leaves the earlier
    // cartridge pair in place.
    if (!driver::LoadAlignmentBytes(Settings(), remotePrinter_, alignment)) return false;
    record = alignment.record;
    left_ = alignment.cartLeft;
    right_ = alignment.cartRight;
    return true;
}

void FilterHooks::ReadCartridges(std::uint32_t* left, std::uint32_t* right) {
    *left = left_;
    *right = right_;
}

void FilterHooks::UpdateInkLevels(std::span<const std::uint32_t, 6> usage, std::uint32_t inkSet,
                                  std::uint32_t left, std::uint32_t right) {
    if (printerName_.empty()) return;
    driver::UpdateInkLevels(Settings(), usage, inkSet, left, right);
}

// Asks at least once, since the deadline is tested after a reply. A busy reply at 59.9 s is still
// followed by one more try about half a second later, and that reply is final. Any result other
// than busy ends the loop at once.
bool FilterHooks::SendJobStartTransaction() {
    const auto until = std::chrono::steady_clock::now() + kJobStartPatience;
    for (;;) {
        const PrinterChannel::Reply reply = JobChannel().Transact(JobStartPacket(true));
        // Tested before the reply is looked at: a job cancelled during the transaction fails even
        // if the printer answered.
        if (Cancelled()) return false;
        if (reply.pipeResult != kPipeBusy || std::chrono::steady_clock::now() >= until) return reply.answered;
        // Asked again in a while, but not once the scheduler has cancelled or held the job:
        // its filter would keep the queue from the next job for the rest of the minute.
        for (const auto next = std::chrono::steady_clock::now() + kJobStartRetry;
             !Cancelled() && std::chrono::steady_clock::now() < next;)
            std::this_thread::sleep_for(kCancelLook);
        if (Cancelled()) return false;
    }
}

void FilterHooks::InkLowCheck() {
    if (printerName_.empty()) return;
    // The filter has no display: the warning goes to the job's user through the monitor, and the
    // page goes on without waiting for it.
    InkLowWarningDialog(Settings(), AskInkLowDialogThroughMonitor(portName_, printerName_, jobId_));
}

}  // namespace brisquel::driver
