#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/checker/CheckSchedule.h"
#include "tests/e2e/checker/Promises.h"

namespace brisquel::test::checker {

struct RunPlace {
    std::filesystem::path bin;     // the build's programs
    std::filesystem::path folder;  // a fresh folder for the run's machine and work
    // Told each line of the run's story as it happens: the schedule, each fault, each break.
    std::function<void(const std::string&)> say;
    // The device library's limit of a wait without progress, shortened for the run (seconds;
    // 0: the library's own), and its question withheld (written to the event log, never put
    // to the user), as a build that never asks would do. Test hooks the library honours only
    // on the virtual unit.
    int waitLimitSeconds = 0;
    bool withholdWaitQuestion = false;
};

struct RunOutcome {
    std::string error;  // the run could not be made (the rig did not start, a tool failed)
    RunRecord record;
    std::vector<Broken> broken;
    DiscTally tally;
    int faults = 0;                        // faults set or sent to a unit
    std::vector<std::string> firedFaults;  // the kinds of those the units met
};

// Runs one schedule through the job manager (trundlebay-drive) on its virtual units: loads
// the blanks and arms the faults, starts the job on every unit, sends the timed faults, the
// Stop, the source change and the kill at their moments (an event tied to a fault, when the
// unit shows it met) (a killed job manager is started
// again on what is left), and checks the job's promises at the end.
RunOutcome RunSchedule(const Schedule& schedule, const RunPlace& place);

}  // namespace brisquel::test::checker
