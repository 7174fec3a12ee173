#pragma once

#include <cstdint>

#include "devicectl/jobs/JobEngine.h"

namespace rondelinectrl {

// The burner-0 tray steps the disc-moving runs share.

// Waits for burner 0's step under way: true when it ended well; otherwise the run fails
// (jobResult: the result JobEngine::Fail gives).
inline bool BurnerStepDone(JobEngine& engine, std::uintptr_t context, std::uint32_t& jobResult) {
    if (engine.WaitDiscProgress(0, context) == 0) return true;
    jobResult = engine.Fail();
    return false;
}

// Closes burner 0's tray and waits for it, as BurnerStepDone.
inline bool CloseBurnerTray(JobEngine& engine, std::uintptr_t context, std::uint32_t& jobResult) {
    engine.StartBurner(BurnerWork::Load);
    return BurnerStepDone(engine, context, jobResult);
}

}  // namespace rondelinectrl
