/*
 * Holds the fixed facts of one printer model: identifier, features, ink capacities, alignment
 * ranges and defaults, and its short commands. The ink and maintenance code asks these functions
 * instead of carrying model numbers itself. They keep no changing state, and the command functions
 * share MakeCommandPacket for layout and checksum.
 */
#include "driver/plugins/common/ModelProfile.h"

namespace brisquel::driver {

std::string_view GetOEMPrefix() {
    return kOemPrefix;
}

std::uint32_t IsFeatureSupported(std::uint32_t featureId) {
    switch (static_cast<DriverFeature>(featureId)) {
        case DriverFeature::FEATURE_PHOTO_CARTRIDGE:
        case DriverFeature::FEATURE_MAX_600_DPI:
        case DriverFeature::FEATURE_BIDI:
        case DriverFeature::FEATURE_CARTRIDGE_ID:
            return 1;
        default:
            return 0;
    }
}

CartridgeCaps GetCartridgeCaps() {
    return {};
}

std::array<std::uint32_t, 5> OEMGetNumAlignValues() {
    return kNumAlignValues;
}

std::uint32_t GetDeviceID() {
    return kDeviceIdentifier;
}

std::uint32_t CartridgeCapacity(std::uint32_t cartridgeType) {
    switch (cartridgeType) {
        case 1:
            return 398'000'000;
        case 3:
            return 455'000'000;
        case 6:
            return 200'000'000;
        case 7:
            return 230'000'000;
        default:
            // Zero means that no capacity is known: InkLevelIndex then gives kInkLevelUnknown and
            // InkPercentLeft gives nullopt, so neither divides by it.
            return 0;
    }
}

AlignRange AlignValueRange(std::uint32_t cartridgeClass, std::uint32_t index) {
    if ((cartridgeClass == 0 || cartridgeClass == 1) && index == 0) return {0, 20};
    // Class 2 has four values: indexes 0 and 1 take 0 to 14, indexes 2 and 3 take 0 to 20. The
    // defaults in DefaultAlignValue must stay inside these ranges.
    if (cartridgeClass == 2 && index < 2) return {0, 14};
    if (cartridgeClass == 2 && index < 4) return {0, 20};
    return {};
}

// On false `*value` is left untouched, so callers must test the result; on success the pointer is
// written without a null test.
bool DefaultAlignValue(std::uint32_t cartridgeClass, std::uint32_t index, std::uint32_t* value) {
    static constexpr std::array<std::uint32_t, 4> kCmyk = {5, 5, 10, 10};
    if ((cartridgeClass == 0 || cartridgeClass == 1) && index == 0) {
        *value = 10;
        return true;
    }
    if (cartridgeClass == 2 && index < kCmyk.size()) {
        *value = kCmyk[index];
        return true;
    }
    return false;
}

CommandPacket MakeCommandPacket(std::uint8_t command, std::array<std::uint8_t, 5> parameters) {
    CommandPacket packet{0x1B, command};
    // The checksum covers the command and its five parameters but not the leading 0x1B. For
    // OEMEjectPageCmd, 0x22 + 0x80 + 0x41 + 0xA0 = 0x183, and the last byte becomes 0x83.
    unsigned sum = command;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        packet[2 + i] = parameters[i];
        sum += parameters[i];
    }
    packet[7] = static_cast<std::uint8_t>(sum & 0xFF);
    return packet;
}

CommandPacket OEMEjectPageCmd() {
    return MakeCommandPacket(0x22, {0x80, 0x41, 0xA0, 0x00, 0x00});
}
CommandPacket OEMEndPrintJobCmd() {
    // With all parameters zero the checksum equals the command byte, here 0x62.
    return MakeCommandPacket(0x62, {0, 0, 0, 0, 0});
}
CommandPacket OEMFormFeedCmd() {
    return MakeCommandPacket(0x21, {0, 0, 0, 0, 0});
}

}  // namespace brisquel::driver
