#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Everything that varies with the printer model, in one place. The driver parts ask these
// functions instead of keeping copies of the numbers.
namespace brisquel::driver {

// Every driver file name starts with this prefix ("qovaPLC.INI", "qovacln1.out" ...).
inline constexpr std::string_view kOemPrefix = "qova";
std::string_view GetOEMPrefix();

inline constexpr int kCartridgeSlots = 2;
// The maintenance page sends the cartridge and zeroed-counter packets to the printer.
inline constexpr bool kSendMaintenanceState = true;

// Slot capability masks: bit n set = CartridgeType n accepted.
inline constexpr std::uint32_t kLeftSlotCaps = 0x89;   // none, colour, colour-0
inline constexpr std::uint32_t kRightSlotCaps = 0x43;  // none, black, black-0
inline constexpr std::uint32_t kDefaultLeftCartridge = 7;
inline constexpr std::uint32_t kDefaultRightCartridge = 6;

// The identity that the supported printer reports in item 0x0013.
inline constexpr std::uint32_t kDeviceIdentifier = 0x51564131;  // "QVA1"

// Questions asked through IsFeatureSupported.
enum class DriverFeature : std::uint32_t {
    FEATURE_AUTO_ALIGN = 1,
    FEATURE_PHOTO_CARTRIDGE = 2,
    FEATURE_MEDIA_CALIBRATION = 3,
    FEATURE_EXTRA_ALIGN_VALUE = 4,
    FEATURE_MAX_600_DPI = 5,
    FEATURE_SECOND_TRAY = 6,
    FEATURE_MEDIA_SENSOR = 7,
    FEATURE_MEDIA_SENSOR_TRAY2 = 8,
    FEATURE_BIDI = 9,
    FEATURE_SPECIAL_CARTRIDGE = 10,
    FEATURE_BIDI_AUTO_ALIGN = 11,
    FEATURE_AUTO_QUALITY = 12,
    FEATURE_BOTH_TRAYS = 13,
    FEATURE_CARTRIDGE_ID = 14,
    FEATURE_STORED_CAPACITY = 15,
    FEATURE_DIRECT_CANCEL = 16,
};

// 1 for the features this model has (2, 5, 9, 14), else 0; any id is allowed.
std::uint32_t IsFeatureSupported(std::uint32_t featureId);

struct CartridgeCaps {
    std::uint32_t left = kLeftSlotCaps;
    std::uint32_t right = kRightSlotCaps;
};
CartridgeCaps GetCartridgeCaps();

// Number of alignment values of CartridgeClass 0 to 4 as the model declares them.
inline constexpr std::array<std::uint32_t, 5> kNumAlignValues = {1, 1, 4, 0, 0};
std::array<std::uint32_t, 5> OEMGetNumAlignValues();

std::uint32_t GetDeviceID();

// Full-cartridge dot count of a CartridgeType (0 for types this model has no capacity for).
std::uint32_t CartridgeCapacity(std::uint32_t cartridgeType);

struct AlignRange {
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
};
// Range of alignment value `index` of a CartridgeClass; {0, 0} where the model has none.
AlignRange AlignValueRange(std::uint32_t cartridgeClass, std::uint32_t index);

// Default alignment value `index` of a CartridgeClass into `value`; false where the model
// has none (classes 3 and 4, or an index past the class's values).
bool DefaultAlignValue(std::uint32_t cartridgeClass, std::uint32_t index, std::uint32_t* value);

// The 8-byte printer command packets: 1B, command, five parameters, then the sum of bytes 1
// to 6 modulo 256.
using CommandPacket = std::array<std::uint8_t, 8>;
CommandPacket MakeCommandPacket(std::uint8_t command, std::array<std::uint8_t, 5> parameters);
CommandPacket OEMEjectPageCmd();
CommandPacket OEMEndPrintJobCmd();
CommandPacket OEMFormFeedCmd();

}  // namespace brisquel::driver
