/*
 * Turns the counts of a stopped run into one event log line and a RunStopped event for the caller,
 * both from the same StoppedRun.
 */
#include "devicectl/jobs/StoppedRun.h"

#include <string>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/jobs/JobEngine.h"

namespace rondelinectrl {

namespace {

std::string Discs(std::uint32_t count) {
    return std::to_string(count) + (count == 1 ? " disc" : " discs");
}

const char* Place(bool toEject) {
    return toEject ? "the eject ramp" : "the output basket";
}

}  // namespace

void ReportStoppedRun(JobEngine& engine, const StoppedRun& run,
                      const std::function<void(std::string_view)>& log) {
    // One made, none failed and three unburned on the ramp give "Stopped: 1 disc made (to the
    // output basket), 0 failed, 3 left unburned (to the eject ramp)."; a zero count names no
    // place.
    std::string line = "Stopped: " + Discs(run.made) + " made";
    if (run.made > 0) line += std::string(" (to ") + Place(run.madeToEject) + ")";
    line += ", " + std::to_string(run.failed) + " failed";
    if (run.failed > 0) line += std::string(" (to ") + Place(run.failedToEject) + ")";
    line += ", " + std::to_string(run.unmade) + " left " + run.unmadeAs;
    if (run.unmade > 0) line += std::string(" (to ") + Place(run.unmadeToEject) + ")";
    line += ".";
    if (log) log(line);
    // The event carries no failed count. The unmade count shares its value with the eject flag,
    // which is set only when discs were left.
    engine.SendDisc(
        DiscEventKind::RunStopped, run.made,
        run.unmade | (run.unmadeToEject && run.unmade > 0 ? DiscEventKind::RunStoppedToEject : 0));
}

}  // namespace rondelinectrl
