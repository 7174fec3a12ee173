#pragma once

#include <cstdint>

#include "devicectl/exports/BurnerResultText.h"

namespace rondelinectrl {

// Whom a burner's result concerns. Most failures are the disc's own (a bad blank, a write or
// verify error): the next blank may well take the same burn. A refusal is judged by what it
// is about: a source that cannot be read (a file missing, changed or on a share that went)
// and more data than a blank holds refuse every further blank of the run the same way, so a
// run stops at the first of them instead of spoiling its blanks; more data than a used,
// still open disc has room for is that disc's, whose free space is its own.
//
// A medium of the wrong kind is every blank's while the run has burned no disc (the basket
// holds the wrong blanks) and when it follows the same refusal; after a burned disc it is a
// stray disc among the right ones: that disc fails and the run goes on.
enum class RefusalScope { ThisDisc, EveryDisc };

constexpr bool IsMediumKindRefusal(std::uint32_t result) {
    return CanRefuseEveryDisc(result) && result != BurnerCode::CapacityTooSmall &&
           result != BurnerCode::ReadFilesFailed;
}

// What the burner knew of the run and the disc when it refused it.
struct RefusalFacts {
    bool discHeldData = false;    // an appendable disc: the burn went after its data
    bool runBurnedADisc = false;  // an earlier burn of the run succeeded
    std::uint32_t previousBurn = 0;
};

constexpr RefusalScope ScopeOfRefusal(std::uint32_t result, const RefusalFacts& facts) {
    if (!CanRefuseEveryDisc(result)) return RefusalScope::ThisDisc;
    if (result == BurnerCode::CapacityTooSmall)
        return facts.discHeldData ? RefusalScope::ThisDisc : RefusalScope::EveryDisc;
    if (IsMediumKindRefusal(result) && facts.runBurnedADisc && facts.previousBurn != result)
        return RefusalScope::ThisDisc;
    return RefusalScope::EveryDisc;
}

// The burns of one run on one burner, each refusal judged with what the run has seen.
class RunRefusals {
public:
    void StartRun() { *this = RunRefusals(); }

    // Notes a finished burn: its result when it refuses every further blank of the run, else 0.
    std::uint32_t Judge(std::uint32_t result, bool discHeldData) {
        const RefusalFacts facts{discHeldData, burnedADisc_, previous_};
        burnedADisc_ = burnedADisc_ || result == BurnerCode::Success;
        previous_ = result;
        return ScopeOfRefusal(result, facts) == RefusalScope::EveryDisc ? result : 0;
    }

private:
    bool burnedADisc_ = false;
    std::uint32_t previous_ = 0;
};

}  // namespace rondelinectrl
