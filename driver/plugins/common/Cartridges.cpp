/*
 * Maps cartridge types to their combination class, status code, ink counters and alignment value
 * names. The functions are stateless table lookups or tests, and input outside a table gives a
 * defined fallback instead of an out-of-range read. CartridgeClass supplies the class number that
 * the alignment functions take.
 */
#include "driver/plugins/common/Cartridges.h"

#include "driver/plugins/common/ModelProfile.h"

namespace brisquel::driver {
namespace {

// Indexed by cartridge type 0 to 8, so the order must follow the type numbers.
constexpr std::array<std::uint8_t, 9> kCodes = {0x20, 0x30, 0x70, 0x50, 0x40, 0x60, 0x35, 0x55, 0x80};

bool IsBlack(std::uint32_t t) {
    return t == 1 || t == 4 || t == 6;
}
bool IsColour(std::uint32_t t) {
    return t == 3 || t == 5 || t == 7;
}

// True when one of the pair satisfies `a` and the other `b`.
template <typename A, typename B>
bool Pair(std::uint32_t l, std::uint32_t r, A a, B b) {
    // Testing both orders makes the class independent of which side holds which cartridge.
    return (a(l) && b(r)) || (a(r) && b(l));
}

}  // namespace

std::uint32_t CartridgeClass(std::uint32_t left, std::uint32_t right) {
    auto empty = [](std::uint32_t t) { return t == 0; };
    auto photo = [](std::uint32_t t) { return t == 2; };
    // Type 6 is left out, so 6 with 8 is invalid while 1 or 4 with 8 gives class 4. Two empty
    // slots also match no pair and end as invalid.
    auto black14 = [](std::uint32_t t) { return t == 1 || t == 4; };
    auto alt = [](std::uint32_t t) { return t == 8; };
    if (Pair(left, right, empty, IsBlack)) return 0;
    if (Pair(left, right, empty, IsColour)) return 1;
    if (Pair(left, right, IsBlack, IsColour)) return 2;
    if (Pair(left, right, photo, IsColour)) return 3;
    if (Pair(left, right, black14, alt)) return 4;
    return kClassInvalid;
}

std::uint8_t CartridgeCode(std::uint32_t cartridgeType) {
    // The mapping is not reversible for every input: type 10 is sent as 0x20, which reads back as
    // type 0.
    return cartridgeType >= 1 && cartridgeType <= 8 ? kCodes[cartridgeType] : kCodes[0];
}

std::uint32_t CartridgeTypeFromCode(std::uint8_t code) {
    for (std::uint32_t t = 0; t < kCodes.size(); ++t) {
        if (kCodes[t] == code) return t;
    }
    return kCartridgeUnknown;
}

std::span<const std::size_t> InkCounterIndexes(std::uint32_t cartridgeType) {
    // The arrays are static because the returned span only points at them. Their numbers are
    // positions in kInkCounterNames: type 5 gives 4, 7 and 10, which are LevelC2, LevelM2 and
    // LevelY2.
    static constexpr std::size_t kK[] = {0}, kK2[] = {1}, kK0[] = {2};
    static constexpr std::size_t kCmy[] = {3, 6, 9}, kCmy2[] = {4, 7, 10}, kCmy0[] = {5, 8, 11};
    static constexpr std::size_t kPhoto[] = {12, 13, 14}, kAlt[] = {15, 16, 17};
    switch (cartridgeType) {
        case 1:
            return kK;
        case 2:
            return kPhoto;
        case 3:
            return kCmy;
        case 4:
            return kK2;
        case 5:
            return kCmy2;
        case 6:
            return kK0;
        case 7:
            return kCmy0;
        case 8:
            return kAlt;
        default:
            return {};
    }
}

std::string_view AlignPrefix(std::uint32_t cartridgeClass) {
    static constexpr std::string_view kPrefixes[] = {"AlignK_", "AlignCMY_", "AlignCMYK_", "AlignCMYKcm_",
                                                     "AlignAltCMYK_"};
    return cartridgeClass < 5 ? kPrefixes[cartridgeClass] : std::string_view();
}

std::uint32_t AlignValueCount(std::uint32_t cartridgeClass) {
    // This guard must come before the table read, since kClassInvalid is 6 and would index past
    // the five classes handled here.
    if (cartridgeClass >= 5) return 0;
    const std::uint32_t count = kNumAlignValues[cartridgeClass];
    if (count == 0) return 1;
    return count >= 7 ? 6 : count;
}

std::string AlignValueName(std::uint32_t cartridgeClass, std::uint32_t index) {
    // A class without a prefix yields the bare index, such as "3".
    return std::string(AlignPrefix(cartridgeClass)) + std::to_string(index);
}

}  // namespace brisquel::driver
