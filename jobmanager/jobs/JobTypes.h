#pragma once

#include <cstdint>

// The nine job-type radio positions of the job panel and the job modes they stand for.
// With "Advanced" on they are, in order: print only, data burn, audio, mixed, DVD-video,
// disc to image, disc to disc, streaming, auto insert. With it off, positions 5 and 6 swap
// (disc to disc first) and the panel hides the radios from position 6 on.
namespace brisquel::jobmanager {

inline constexpr int kJobTypePositions = 9;

// The job mode of a radio position; -1 for a position outside 0..8 (no radio chosen).
std::int32_t ConvertToMode(int position, bool advanced);

// The radio position of a job mode (data burn of a file and of a project share one); -1
// for any other mode.
int ConvertToJobType(std::int32_t mode, bool advanced);

}  // namespace brisquel::jobmanager
