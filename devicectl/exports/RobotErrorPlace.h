#pragma once

#include <cstdint>

namespace rondelinectrl {

// Where a robot error happened, in the status value of a unit error event (robot kind 41 and
// its answer polls): the place a failed pick left its disc at, the place a failed drop did
// not reach, or a disc dropped on the way. The robot sets them; the jobs set them on the
// questions they ask of a move the unit shows undone, and the caller words its question by
// them.
namespace RobotErrorPlace {
inline constexpr std::uint32_t FailedPick = 0x1000;
inline constexpr std::uint32_t FailedDrop = 0x2000;
inline constexpr std::uint32_t DroppedMoving = 0x3000;
inline constexpr std::uint32_t Mask = 0x3000;
}  // namespace RobotErrorPlace

}  // namespace rondelinectrl
