/*
 * Looks a speed index up in a fixed table for CD or DVD, ordered from fastest to slowest: index 0
 * gives 9152 or 27700, the last valid index (17 or 11) gives 176 or 1385, and one more gives
 * 0xFFFF.
 */
#include "devicectl/burner/SpeedTable.h"

#include <array>

namespace rondelinectrl {

namespace {
constexpr std::array<std::uint32_t, 18> kCd{9152, 8448, 7744, 7040, 6336, 5632, 4224, 3250, 2800,
                                            2112, 1760, 1400, 1056, 706,  528,  387,  353,  176};
constexpr std::array<std::uint32_t, 12> kDvd{27700, 24930, 22160, 16620, 11080, 8310,
                                             6925,  5540,  4155,  3324,  2770,  1385};
constexpr std::uint32_t kFastest = 0xFFFF;
}  // namespace

std::uint32_t CdSpeedFromIndex(std::uint32_t index) {
    return index < kCd.size() ? kCd[index] : kFastest;
}
std::uint32_t DvdSpeedFromIndex(std::uint32_t index) {
    return index < kDvd.size() ? kDvd[index] : kFastest;
}

}  // namespace rondelinectrl
