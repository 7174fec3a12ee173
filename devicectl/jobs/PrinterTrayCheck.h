#pragma once

#include <cstdint>

#include "devicectl/jobs/JobEngine.h"

namespace rondelinectrl {

// The two steps before a disc on the printer tray is printed, shared by the jobs that print
// one disc at a time. Both give false when the job ends; jobResult then holds its result.

// Kind 83 ticks until the printer holds the label job (status bit 0x40), unless the move
// that brought the disc already reported it.
bool WaitForHeldLabel(JobEngine& engine, std::uint32_t moveResult, std::uintptr_t context,
                      std::uint32_t& jobResult);

// Closes the printer tray and checks that a disc lies on it; while none is detected the tray
// opens again and the user is asked (kinds 53 to 56). Without a robot record nobody can
// answer, so the tray is cycled a bounded number of times before the job gives up.
bool CheckPrinterTray(JobEngine& engine, std::uint32_t& jobResult);

}  // namespace rondelinectrl
