/*
 * Clears whichever device's marker holds the finished runner's id.
 */
#include "jobmanager/callbacks/CommandRunners.h"

namespace brisquel::jobmanager {

void CommandRunners::OnFinished(int, int, std::uint64_t runner) {
    for (auto& marker : running_) {
        // A failed exchange overwrites expected, so each marker needs a fresh copy.
        std::uint64_t expected = runner;
        marker.compare_exchange_strong(expected, 0);
    }
}

}  // namespace brisquel::jobmanager
