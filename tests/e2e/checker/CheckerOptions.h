#pragma once

#include <cstdint>
#include <string>

#include "tests/e2e/checker/CheckSchedule.h"
#include "tests/e2e/checker/Promises.h"

namespace brisquel::test::checker {

// The promises a broken one fails a run for, from BRISQUEL_CHECKER_PROMISES (`fallback` when it
// is not set); false with the reason in `error` for a name that is no promise.
bool PromisesFromEnvironment(PromiseSwitches* switches, const char* fallback, std::string* error);

// What the runs of a seed range add up to, and the one line that says it.
struct Totals {
    int runs = 0, discs = 0, failed = 0, lost = 0, broken = 0, brokenOff = 0;
    int faults = 0, stops = 0, sourceChanges = 0, kills = 0;
    std::string Line(const std::string& who) const;
};

}  // namespace brisquel::test::checker
