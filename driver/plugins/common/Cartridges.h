#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Cartridge types, the classes their combinations make, and the names and slots of the
// values the per-printer settings keep for them.
namespace brisquel::driver {

// CartridgeType: 0 none, 1 black, 2 photo, 3 colour, 4 black-2, 5 colour-2, 6 black-0,
// 7 colour-0, 8 alternate colour; 10 is an unknown code reported by the printer.
inline constexpr std::uint32_t kCartridgeUnknown = 10;

// CartridgeClass: 0 K, 1 CMY, 2 CMYK, 3 CMYKcm, 4 AltCMYK, 6 invalid.
inline constexpr std::uint32_t kClassInvalid = 6;
std::uint32_t CartridgeClass(std::uint32_t left, std::uint32_t right);

// The code a status item carries for a type (a type outside 1..8 is sent as 0x20), and the
// type of a received code (codes not in the table give kCartridgeUnknown).
std::uint8_t CartridgeCode(std::uint32_t cartridgeType);
std::uint32_t CartridgeTypeFromCode(std::uint8_t code);

// The ink counter record: 18 counters in this order.
inline constexpr std::size_t kInkCounterCount = 18;
using InkCounters = std::array<std::uint32_t, kInkCounterCount>;
inline constexpr std::array<std::string_view, kInkCounterCount> kInkCounterNames = {
    "LevelK",      "LevelK2",     "LevelK0",     "LevelC",    "LevelC2",   "LevelC0",
    "LevelM",      "LevelM2",     "LevelM0",     "LevelY",    "LevelY2",   "LevelY0",
    "LevelPhotoK", "LevelPhotoC", "LevelPhotoM", "LevelAltC", "LevelAltM", "LevelAltY",
};
// Indexes into InkCounters of the counters a CartridgeType uses (empty for 0 and unknown types).
std::span<const std::size_t> InkCounterIndexes(std::uint32_t cartridgeType);

// The alignment value name prefix of a class ("AlignK_" ...), empty for the invalid class.
std::string_view AlignPrefix(std::uint32_t cartridgeClass);
// The number of alignment values a class keeps: the model's count, 0 taken as 1 and 7 or
// more as 6; 0 for the invalid class.
std::uint32_t AlignValueCount(std::uint32_t cartridgeClass);
// "<prefix><index>", e.g. "AlignCMYK_3".
std::string AlignValueName(std::uint32_t cartridgeClass, std::uint32_t index);

}  // namespace brisquel::driver
