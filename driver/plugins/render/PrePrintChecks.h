#pragma once

#include <memory>

#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/render/JobPrompts.h"
#include "platform/settings/LockBudget.h"
#include "platform/spooler/Spooler.h"

namespace brisquel::driver {

// What the job start knows of its job.
struct PrePrintJob {
    spooler::Spooler& spooler;
    const spooler::PrinterInfo& printer;
    int jobId = 0;
    PrinterChannel& channel;  // the printer's monitor
    JobPrompts& prompts;      // the job's user
    // What the checks' writes of the printer's key may wait for its lock (the filter's).
    std::shared_ptr<settings::LockBudget> lockBudget = nullptr;
};

// Makes sure the printer can take the job before any of it is rendered: the printer's state
// is synced, it must be the supported model with its cover closed, and cartridges waiting to
// be set up are offered to the user. True to go on; false when the job has to stop (it has
// been deleted then, or jobs could not be paused for the cartridge set-up).
bool RunPrePrintChecks(const PrePrintJob& job);

}  // namespace brisquel::driver
