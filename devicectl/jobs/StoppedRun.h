#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace rondelinectrl {

class JobEngine;

// What a run that a Stop ended did with its discs: the ones it made, the ones that failed and
// the ones it left unmade (put away as blanks), and where each went.
struct StoppedRun {
    std::uint32_t made = 0;
    std::uint32_t failed = 0;
    std::uint32_t unmade = 0;
    bool madeToEject = false;    // kiosk runs
    bool failedToEject = false;  // kiosk runs, or bad discs ejected
    bool unmadeToEject = false;
    const char* unmadeAs = "unburned";  // "unprinted" for print only
};

// Says it in the event log (one line) and to the caller (disc kind RunStopped, before the
// run's last events).
void ReportStoppedRun(JobEngine& engine, const StoppedRun& run,
                      const std::function<void(std::string_view)>& log);

}  // namespace rondelinectrl
