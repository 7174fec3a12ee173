#pragma once

#include <cstdint>
#include <string_view>

#include "driver/plugins/common/Cartridges.h"

// What the maintenance page draws for a slot: the level picture's index and id, and the
// cartridge's display name.
namespace brisquel::driver {

inline constexpr int kInkLevelUnknown = 9;

// round((1 - used / capacity) x 8), halves rounded up; kInkLevelUnknown when the capacity is 0;
// a result outside 0..9 (a counter beyond the capacity) gives 0.
int InkLevelIndex(std::uint32_t used, std::uint32_t capacity);
// The used count of a type: its counter, or for colour, photo and alternate colour types the
// largest of the three.
std::uint32_t InkUsed(std::uint32_t cartridgeType, const InkCounters& counters);
// Level index of a slot holding `cartridgeType` with the stored counters.
int SlotInkLevelIndex(std::uint32_t cartridgeType, const InkCounters& counters);
// The picture of a level index for the type's kind: black types 213..222, colour types
// 223..232, photo and alternate colour 233..241 and 232 for the unknown level.
int InkLevelPictureId(std::uint32_t cartridgeType, int levelIndex);

// The OEM settings file's key of a type's display name and the string resource used when the
// file has none ("No Cartridge", string 23, has no key).
struct CartridgeNameSource {
    std::string_view oemKey;
    int stringId = 0;
};
CartridgeNameSource CartridgeDisplayNameSource(std::uint32_t cartridgeType);

}  // namespace brisquel::driver
