#pragma once

#include <cstdint>
#include <string>

#include "devicectl/exports/RobotErrorPlace.h"

namespace brisquel::jobmanager {

// Where a robot error happened: the place bits of the unit error event's value.
inline constexpr std::uint32_t kRobotFailedPick = rondelinectrl::RobotErrorPlace::FailedPick;
inline constexpr std::uint32_t kRobotFailedDrop = rondelinectrl::RobotErrorPlace::FailedDrop;
inline constexpr std::uint32_t kRobotDroppedMoving = rondelinectrl::RobotErrorPlace::DroppedMoving;

// The answer that ends a run quietly because the input ran empty.
inline constexpr std::uint32_t kRobotErrorInputEmpty = 0x10000;

// The text of the unit error prompt for a robot error: the error number in the low byte of
// code (1-41), the place in `location`; value bit 0x800 marks an empty place to pick from,
// value bit 0x4000 a possible double pick, code bit 27 the end of a run. Writes the text
// into *text when the error has one (an error with no place for that location leaves *text
// alone) and returns 0; returns kRobotErrorInputEmpty, writing nothing, when the error only
// means the input ran empty (kiosk on or code bit 27 for an empty basket, code bit 27 for
// an empty tray). A pure function.
std::uint32_t GetRobotErrorText(std::uint32_t code, std::uint32_t value, std::uint32_t location, bool kiosk,
                                std::string* text);

}  // namespace brisquel::jobmanager
