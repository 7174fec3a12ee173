#pragma once

#include <cstdint>

#include "platform/spooler/Spooler.h"

// The job-status word of the unit's label jobs: bits as the callers have always tested them,
// made from what the spooler knows of the job.
namespace brisquel::devicectl {

inline constexpr std::int32_t kJobStatusPaused = 1;
inline constexpr std::int32_t kJobStatusError = 2;
inline constexpr std::int32_t kJobStatusDeleting = 4;
inline constexpr std::int32_t kJobStatusPrinting = 16;
inline constexpr std::int32_t kJobStatusOffline = 32;
inline constexpr std::int32_t kJobStatusPrinted = 128;
inline constexpr std::int32_t kJobStatusDeleted = 256;
inline constexpr std::int32_t kJobStatusBlocked = 512;
inline constexpr std::int32_t kJobStatusUserIntervention = 1024;
// The spooler cannot be reached.
inline constexpr std::int32_t kJobStatusNoSpooler = -1;
// The spooler does not know the job (any more): the "invalid parameter" code in the high word.
inline constexpr std::int32_t kJobStatusUnknownJob = 87 << 16;

// Pending 0, held 1, processing 16, stopped 1024, cancelled 256, aborted 2, completed 128;
// kJobStatusUnknownJob and kJobStatusNoSpooler for the two failures.
std::int32_t JobStatusWord(spooler::JobLookup lookup, spooler::JobState state);

// A label job is over (printed, failed or gone) when any of the end bits is set or the spooler
// has forgotten it; while the spooler cannot be asked it counts as still waiting.
bool LabelJobEnded(std::int32_t statusWord);

}  // namespace brisquel::devicectl
