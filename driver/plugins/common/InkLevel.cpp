/*
 * Turns stored ink counters into what is drawn for a slot: a level index, a picture id and the
 * source of a name. SlotInkLevelIndex pairs the largest counter of the type with the model's
 * capacity, and InkLevelPictureId maps the resulting index to a picture. The functions share no
 * state.
 */
#include "driver/plugins/common/InkLevel.h"

#include <algorithm>

#include "driver/plugins/common/ModelProfile.h"

namespace brisquel::driver {

int InkLevelIndex(std::uint32_t used, std::uint32_t capacity) {
    if (capacity == 0) return kInkLevelUnknown;
    // floor((capacity - used) * 8 / capacity + 1/2) in exact integers; the numerator is
    // negative when the counter has gone past the capacity.
    const std::int64_t cap = capacity;
    // Both sides are doubled to keep the half exact. With 100 used of 400 this is 16 * 300 + 400 =
    // 5200 over 800, so 6.5 gives index 6.
    const std::int64_t numerator = 16 * (cap - static_cast<std::int64_t>(used)) + cap;
    const std::int64_t denominator = 2 * cap;
    std::int64_t index = numerator / denominator;
    // Integer division truncates toward zero, so a negative quotient with a remainder needs one
    // less to be a floor.
    if (numerator % denominator != 0 && numerator < 0) --index;
    if (index < 0 || index > kInkLevelUnknown) return 0;
    return static_cast<int>(index);
}

std::uint32_t InkUsed(std::uint32_t cartridgeType, const InkCounters& counters) {
    std::uint32_t used = 0;
    for (std::size_t index : InkCounterIndexes(cartridgeType)) used = std::max(used, counters[index]);
    return used;
}

int SlotInkLevelIndex(std::uint32_t cartridgeType, const InkCounters& counters) {
    return InkLevelIndex(InkUsed(cartridgeType, counters), CartridgeCapacity(cartridgeType));
}

int InkLevelPictureId(std::uint32_t cartridgeType, int levelIndex) {
    if (levelIndex < 0 || levelIndex > kInkLevelUnknown) levelIndex = 0;
    switch (cartridgeType) {
        case 1:
        case 4:
        case 6:
            return 213 + levelIndex;
        case 2:
        case 8:
            // Level 9 would land on 242, past this set, so it uses 232, which is also 223 + 9 of
            // the colour set.
            return levelIndex == kInkLevelUnknown ? 232 : 233 + levelIndex;
        default:
            return 223 + levelIndex;
    }
}

CartridgeNameSource CartridgeDisplayNameSource(std::uint32_t cartridgeType) {
    switch (cartridgeType) {
        case 1:
            return {"CART_BLK", 13};
        case 2:
            return {"CART_PHO", 15};
        case 3:
            return {"CART_STD", 11};
        case 4:
            return {"CART_BLK2", 14};
        case 5:
            return {"CART_STD2", 12};
        case 6:
            return {"CART_BLK0", 93};
        case 7:
            return {"CART_STD0", 92};
        case 8:
            return {"CART_ALTC", 94};
        default:
            return {{}, 23};
    }
}

}  // namespace brisquel::driver
