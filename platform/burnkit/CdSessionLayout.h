#pragma once

#include <cstdint>

namespace brisquel::burnkit {

// What a CD's sessions take beyond their tracks, in sectors (75 a second).

// The shortest track a CD holds: 4 seconds.
inline constexpr std::uint32_t kShortestCdTrackSectors = 300;

// A closed session ends in a lead-out (90 s after the first session, 30 s after a later one);
// the next session opens with a lead-in (60 s) and its first track's pause (2 s).
inline constexpr std::uint32_t kFirstLeadOutSectors = 6750;
inline constexpr std::uint32_t kLaterLeadOutSectors = 2250;
inline constexpr std::uint32_t kLeadInSectors = 4500;
inline constexpr std::uint32_t kSessionPauseSectors = 150;

// The sectors between the last track of session `closed` (1 for the first) and the first
// track of the session after it.
constexpr std::uint32_t SessionGapSectors(int closed) {
    return (closed <= 1 ? kFirstLeadOutSectors : kLaterLeadOutSectors) + kLeadInSectors +
           kSessionPauseSectors;
}

}  // namespace brisquel::burnkit
