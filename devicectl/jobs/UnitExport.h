#pragma once

#include <cstdint>
#include <string>

#include "devicectl/jobs/CPrinterData.h"

namespace rondelinectrl {

// The record an export of a unit works on: null when the index names no unit or start-up
// has not set that unit up (its record still has device index -1).
CPrinterData* UnitInUse(std::int32_t device);

// A burner of a unit in use; null for an index out of range.
CDVDBurnerGrabber* BurnerInUse(std::int32_t device, std::int32_t burner);

// A text argument; a null pointer reads as an empty text.
inline std::string TextArgument(const char* text) {
    return text ? std::string(text) : std::string();
}

}  // namespace rondelinectrl
