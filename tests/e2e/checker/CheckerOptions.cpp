/*
 * Reads the promise switches from the environment and formats a seed range's totals as one line.
 */
#include "tests/e2e/checker/CheckerOptions.h"

#include <cstdlib>

namespace brisquel::test::checker {

bool PromisesFromEnvironment(PromiseSwitches* switches, const char* fallback, std::string* error) {
    const char* list = std::getenv("BRISQUEL_CHECKER_PROMISES");
    // Only an unset variable selects the fallback; one set to an empty string is parsed as it
    // stands.
    return switches->Parse(list != nullptr ? list : fallback, error);
}

std::string Totals::Line(const std::string& who) const {
    // CheckerSeedsTest.cpp searches run-checker's output for "0 broken (1 runs", so keep the
    // wording, order and unvarying plurals.
    return who + ": " + std::to_string(discs) + " discs, " + std::to_string(failed) + " failed, " +
           std::to_string(lost) + " lost, " + std::to_string(broken) + " broken (" + std::to_string(runs) +
           " runs, " + std::to_string(faults) + " faults, " + std::to_string(stops) + " Stops, " +
           std::to_string(sourceChanges) + " source changes, " + std::to_string(kills) + " kills; " +
           std::to_string(brokenOff) + " breaks of promises switched off)";
}

}  // namespace brisquel::test::checker
