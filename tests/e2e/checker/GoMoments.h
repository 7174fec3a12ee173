#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace brisquel::test::checker {

// Moments on the system's boot clock (CLOCK_BOOTTIME), in microseconds: the clock the job
// manager stamps its trace lines with, so that the checker's own moments (a source changed, a
// report line read) and the job manager's (GO pressed) can be put in one order.
std::int64_t BootMicros();

// When a unit's GO took the job's sources: not before `earliest`, not after `latest`. GO
// records the sources as its button is pressed, after the press's trace line and before the
// job manager reports the unit started (go=).
struct GoWindow {
    std::int64_t earliest = 0;
    std::int64_t latest = 0;
};

// The moment of each press of the GO button (which is the Stop button as well) in a job
// manager's trace, in order: the last line of each press, all of which come before GO looks
// at the sources. `presses` is how many the run
// made (its report's go= and stop= lines); every press writes the same lines, so the trace
// must hold a whole number of them for each, else nothing is known (an empty result). The
// trace's milliseconds wrap at 2^32; `now`, a moment after the last line, unwraps them.
std::vector<std::int64_t> ButtonPresses(std::string_view trace, std::size_t presses, std::int64_t now);

}  // namespace brisquel::test::checker
