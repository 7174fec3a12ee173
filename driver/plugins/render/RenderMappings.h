#pragma once

#include <cstdint>

#include "driver/plugins/common/PrivateDevmode.h"

// The job settings of a print job translated into the imaging core's codes. Pure functions.
namespace brisquel::driver {

// Quality code 1 Draft, 2 Normal, 3 Presentation, 4 Best for the public print quality
// `printQuality` (a resolution in dpi when >= 0, else a kResolution* level) and the private
// settings. `max600` on a model that prints at most 600 dpi: the rows that give
// Presentation give Best there.
std::uint32_t QualityCode(int printQuality, const PrivateDevmode& devmode, bool max600);
// The same for this model.
std::uint32_t QualityCode(int printQuality, const PrivateDevmode& devmode);

// Ink set of a CartridgeClass: 1 CMY, 2 CMYK, 3 CMYKcm, anything else 0 (black). CMYK printed
// in monochrome uses black alone.
std::uint32_t InkSetCode(std::uint32_t cartridgeClass, bool monochrome);

// Paper size code of a paper mode: 257 -> 33, 258 -> 32, else 29.
std::uint32_t PaperSizeCode(std::uint32_t paperMode);

// Media type code of the public media type: 2 -> 4, 3 -> 3, 258 -> 5, 261 -> 2, 262 -> 6, else 1.
std::uint32_t MediaTypeCode(std::uint32_t mediaType);

// Public paper sources (MediaPosition of the raster header).
inline constexpr std::uint32_t kSourceUpper = 1;
inline constexpr std::uint32_t kSourceLower = 2;
inline constexpr std::uint32_t kSourceManual = 4;
inline constexpr std::uint32_t kSourceAuto = 7;
// Media source code of the public paper source: lower 4, manual 2, auto 1, else 3.
std::uint32_t MediaSourceCode(std::uint32_t source);

}  // namespace brisquel::driver
