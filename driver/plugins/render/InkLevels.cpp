/*
 * Books one page's dot counts on the counters of the cartridges that used them. The cartridge
 * types pick the black counter and the column of colour counters, the ink set picks which of these
 * are raised, and all the additions happen inside one UpdateInkCounters callback.
 */
#include "driver/plugins/render/InkLevels.h"

#include <limits>

namespace brisquel::driver {
namespace {

// Indexes into InkCounters (kInkCounterNames).
constexpr std::size_t kLevelK = 0, kLevelK2 = 1, kLevelK0 = 2;
constexpr std::size_t kLevelC = 3, kLevelM = 6, kLevelY = 9;  // the -2 and -0 counters follow each
constexpr std::size_t kLevelPhotoK = 12, kLevelPhotoC = 13, kLevelPhotoM = 14;
// Usage has light magenta before light cyan, while the counters have photo C before photo M, so
// the two must be paired by name, not by position.
constexpr std::size_t kC = 0, kM = 1, kY = 2, kK = 3, kLightM = 4, kLightC = 5;

void Add(std::uint32_t& counter, std::uint32_t dots) {
    // A counter counts dots used; once at the top it stays there (an empty cartridge),
    // never wrapping back to a full one.
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - counter;
    // Compared with the room left, because the sum itself could wrap: at 0xFFFFFFF0 the room is
    // 15, so 10 dots give 0xFFFFFFFA and 20 give 0xFFFFFFFF.
    counter = dots > room ? std::numeric_limits<std::uint32_t>::max() : counter + dots;
}

}  // namespace

bool UpdateInkLevels(const PrinterSettings& settings, std::span<const std::uint32_t, kInkUsageCount> usage,
                     std::uint32_t inkSet, std::uint32_t left, std::uint32_t right) {
    // Refused before the key is touched; past this line the switch covers every value.
    if (inkSet > static_cast<std::uint32_t>(InkSet::CMYKcm)) return false;
    const auto either = [left, right](std::uint32_t type) { return left == type || right == type; };
    // The side a cartridge sits on does not matter. Types 4 and 5 give black counter 1 and colour
    // offset 1, hence counters 4, 7 and 10.
    const std::size_t black = either(4) ? kLevelK2 : either(6) ? kLevelK0 : kLevelK;
    const std::size_t colourOffset = either(5) ? 1 : either(7) ? 2 : 0;

    return settings.UpdateInkCounters([&](InkCounters& counters) {
        auto addColour = [&] {
            Add(counters[kLevelC + colourOffset], usage[kC]);
            Add(counters[kLevelM + colourOffset], usage[kM]);
            Add(counters[kLevelY + colourOffset], usage[kY]);
        };
        switch (static_cast<InkSet>(inkSet)) {
            case InkSet::Black:
                Add(counters[black], usage[kK]);
                break;
            case InkSet::CMY:
                addColour();
                break;
            case InkSet::CMYK:
                addColour();
                Add(counters[black], usage[kK]);
                break;
            case InkSet::CMYKcm:
                addColour();
                // With this set the K dots go to the photo black counter, and `black` is not
                // raised.
                Add(counters[kLevelPhotoK], usage[kK]);
                Add(counters[kLevelPhotoC], usage[kLightC]);
                Add(counters[kLevelPhotoM], usage[kLightM]);
                break;
        }
    });
}

}  // namespace brisquel::driver
