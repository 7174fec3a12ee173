#pragma once

#include <cstdint>

// The tag words of the archive's object encoding and the escapes of its counted lengths.
// Shared by Reader and Writer; callers never need them.
namespace brisquel::archive::tags {

inline constexpr std::uint16_t kNullObject = 0x0000;
inline constexpr std::uint16_t kNewClass = 0xFFFF;
inline constexpr std::uint16_t kClassFlag = 0x8000;
// The word that announces a 32-bit tag: used once a map index no longer fits the 15 bits of a
// short tag (0x8000 | 0x7FFF would read as kNewClass).
inline constexpr std::uint16_t kBigTag = 0x7FFF;
inline constexpr std::uint32_t kBigClassFlag = 0x80000000u;
// Highest map index written in a short tag.
inline constexpr std::uint32_t kMaxShortIndex = 0x7FFE;

// Counted lengths: a byte below 0xFF; 0xFF then a word below 0xFFFE; 0xFF 0xFFFF then a dword.
// 0xFF 0xFFFE in the place of a length marks UTF-16 text; the real length follows.
inline constexpr std::uint8_t kByteEscape = 0xFF;
inline constexpr std::uint16_t kUnicodeMark = 0xFFFE;
inline constexpr std::uint16_t kWordEscape = 0xFFFF;

// Counts: a word below 0xFFFF, else 0xFFFF then a dword.
inline constexpr std::uint16_t kCountEscape = 0xFFFF;

}  // namespace brisquel::archive::tags
