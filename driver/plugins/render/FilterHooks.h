#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/render/RenderHooks.h"
#include "platform/spooler/Spooler.h"

// The driver calls the filter makes for a queue: the printer's settings key (the flags the
// monitor leaves for the next job, the alignment record with the cartridges, the ink
// counters), the monitor's job-start transaction and the ink-low check at each page start (its
// dialog shown to the job's user through the monitor), and, once the scheduler that holds the
// job is known, the pre-print checks and the manual-feed prompt (both delete the job when the
// user cancels).
namespace brisquel::driver {

class FilterHooks : public RenderHooks {
public:
    // What all the writes of the printer's key in one job may wait for its lock, together. The
    // key's lock file is open to the filter's account, and so to any filter the scheduler
    // runs: a lock held or churned there costs the job this much, and the job's data never
    // waits on it longer. Each write waits as long as the lock is free but for the writes of
    // the key's other writers, which hold it for a moment each.
    static constexpr std::chrono::milliseconds kLockBudget{2000};
    // How long the job-start transaction is asked again while the printer's daemon answers it
    // busy, and how far apart. Busy means "ask again later": another document is on the port,
    // or a disc run holds the printer and this job is none of its labels (the spooler then
    // holds the job, which stops this filter, within the daemon's 15 s wait for a label's name
    // and its 10 s wait for the hold). Failing at the first busy would fail a job that is only
    // to wait. The cancel flag ends the asking at once (SetCancel).
    static constexpr std::chrono::milliseconds kJobStartPatience{60000};
    static constexpr std::chrono::milliseconds kJobStartRetry{500};
    static constexpr std::chrono::milliseconds kCancelLook{20};

    // An empty printer name (a filter run outside the scheduler) reads no settings. The
    // writes charge `lockBudget` (a new one of kLockBudget when not given).
    FilterHooks(std::string printerName, std::string portName, bool remotePrinter, std::uint32_t jobId = 0,
                std::shared_ptr<settings::LockBudget> lockBudget = nullptr);

    // The scheduler that holds the job and what it says of the queue. Without it (a filter
    // run outside a scheduler, a print to file) there is no job to check or delete: the
    // pre-print checks and the manual-feed prompt let the job go on.
    void SetSpooler(spooler::Spooler& spooler, spooler::PrinterInfo printer);
    // The job's cancel flag (the scheduler's SIGTERM sets it; it outlives the hooks): once it
    // is set, every wait for the printer's daemon (the job start asked again while busy, an
    // item get, room at its socket, a reply) ends within a moment and fails, so a cancelled
    // or held job leaves the queue free for the next one at once.
    void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    bool Cancelled() const override { return cancel_ != nullptr && cancel_->load(); }

    bool RunPrePrintChecks() override;
    int ManualFeedPrompt() override;
    bool TakeCommNotAvailCanceled() override;
    bool TakePrinterStateBlocked() override;
    bool LoadAlignmentBytes(std::array<std::uint8_t, 7>& record) override;
    void ReadCartridges(std::uint32_t* left, std::uint32_t* right) override;
    void UpdateInkLevels(std::span<const std::uint32_t, 6> usage, std::uint32_t inkSet, std::uint32_t left,
                         std::uint32_t right) override;
    bool SendJobStartTransaction() override;
    void InkLowCheck() override;

private:
    bool TakeFlag(const char* name);
    // The printer's settings as this job writes them, with its lock budget.
    PrinterSettings Settings() const;
    // The filter's way to the printer: its transactions name the job.
    PrinterChannel JobChannel() const;

    std::string printerName_;
    std::string portName_;
    bool remotePrinter_ = false;
    std::uint32_t jobId_ = 0;
    std::uint32_t left_, right_;
    spooler::Spooler* spooler_ = nullptr;
    std::optional<spooler::PrinterInfo> printer_;
    std::shared_ptr<settings::LockBudget> lockBudget_;
    const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace brisquel::driver
