#pragma once

#include <string>

#include "driver/plugins/render/RenderHooks.h"

// The driver calls the filter has today for a queue: the printer's settings key (cartridges,
// the flags the monitor leaves for the next job) and the monitor's job-start transaction.
// The pre-print checks, the ink counters, the alignment record, the ink-low check and the
// manual-feed prompt keep the defaults until their parts exist.
namespace brisquel::driver {

class FilterHooks : public RenderHooks {
public:
    // An empty printer name (a filter run outside the scheduler) reads no settings.
    FilterHooks(std::string printerName, std::string portName);

    bool TakeCommNotAvailCanceled() override;
    bool TakePrinterStateBlocked() override;
    void ReadCartridges(std::uint32_t* left, std::uint32_t* right) override;
    bool SendJobStartTransaction() override;

private:
    bool TakeFlag(const char* name);

    std::string printerName_;
    std::string portName_;
};

}  // namespace brisquel::driver
