#pragma once

#include <cstdint>

#include "devicectl/burner/BurnerResultText.h"

namespace rondelinectrl {

// Whom a burner's result concerns. Most failures are the disc's own (a bad blank, a write or
// verify error): the next blank may well take the same burn. A few come from the project or
// the chosen media (more data than the medium holds, a medium of the wrong kind) and would
// refuse every further blank of the run the same way, so a run stops at the first of them
// instead of spoiling its blanks.
enum class RefusalScope { ThisDisc, EveryDisc };

constexpr RefusalScope ScopeOfBurnResult(std::uint32_t result) {
    switch (result) {
        case BurnerCode::CapacityTooSmall:
        case BurnerCode::DvdNotSupported:
        case BurnerCode::ExpectedCd:
        case BurnerCode::ExpectedDvd:
        case BurnerCode::ExpectedDvdDl:
        case BurnerCode::ExpectedHdDvd:
        case BurnerCode::ExpectedBluRay:
            return RefusalScope::EveryDisc;
        default:
            return RefusalScope::ThisDisc;
    }
}

constexpr bool RefusesEveryDisc(std::uint32_t result) {
    return ScopeOfBurnResult(result) == RefusalScope::EveryDisc;
}

}  // namespace rondelinectrl
