#pragma once

#include <cstdint>

#include "jobmanager/jobs/JobRecord.h"
#include "jobmanager/run/RunEnvironment.h"

namespace brisquel::jobmanager {

// The library's link-lost result.
inline constexpr std::uint32_t kLinkLost = 0x80000000u;

// Runs one job through the library function of its JobMode, with job as the job context
// (its address is what the device callbacks get back) and bufferSize as "BufferSize".
// A JobMode outside 0..9 calls nothing; the result is then empty. Go thread only.
struct JobCallResult {
    bool called = false;
    std::uint32_t result = 0;
};
JobCallResult CallJobFunction(const RunEnvironment& env, int unit, JobRecord& job, std::uint32_t bufferSize);

}  // namespace brisquel::jobmanager
