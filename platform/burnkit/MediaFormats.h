#pragma once

#include <cstddef>

namespace brisquel::burnkit {

// Positions of the supported-media flags of GetAdvancedSupportedMediaFormats (kMediaFormatCount
// bytes, 1 = the drive can): a read flag and a write flag for each medium. The remaining
// positions up to kMediaFormatCount are kept 0 for media this kit does not report.
namespace MediaFormat {
inline constexpr std::size_t CdRomRead = 0;
inline constexpr std::size_t CdRWrite = 1;
inline constexpr std::size_t CdRRead = 2;
inline constexpr std::size_t CdRwRead = 3;
inline constexpr std::size_t CdRwWrite = 4;
inline constexpr std::size_t DvdRomRead = 5;
inline constexpr std::size_t DvdRRead = 6;
inline constexpr std::size_t DvdRWrite = 7;
inline constexpr std::size_t DvdRwRead = 8;
inline constexpr std::size_t DvdRwWrite = 9;
inline constexpr std::size_t DvdPlusRRead = 10;
inline constexpr std::size_t DvdPlusRWrite = 11;
inline constexpr std::size_t DvdPlusRwRead = 12;
inline constexpr std::size_t DvdPlusRwWrite = 13;
inline constexpr std::size_t DvdRamRead = 14;
inline constexpr std::size_t DvdRamWrite = 15;
inline constexpr std::size_t DvdRDlRead = 16;
inline constexpr std::size_t DvdRDlWrite = 17;
inline constexpr std::size_t DvdPlusRDlRead = 18;
inline constexpr std::size_t DvdPlusRDlWrite = 19;
inline constexpr std::size_t BdRomRead = 20;
inline constexpr std::size_t BdRRead = 21;
inline constexpr std::size_t BdRWrite = 22;
inline constexpr std::size_t BdReRead = 23;
inline constexpr std::size_t BdReWrite = 24;
inline constexpr std::size_t Used = 25;  // positions from here on are always 0
}  // namespace MediaFormat

}  // namespace brisquel::burnkit
