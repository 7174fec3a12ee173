#pragma once

#include <cstdint>
#include <span>

#include "driver/plugins/common/PrivateDevmode.h"

// The private settings as a job brings them to the filter: the PPD (qovas.drv) puts each into
// one cupsInteger field of the raster page header, in this fixed layout.
namespace brisquel::driver {

namespace RasterInteger {
inline constexpr std::size_t ColourFormat = 0;        // 0 photo, 1 graphics
inline constexpr std::size_t PaperMode = 1;           // 0, 257, 258
inline constexpr std::size_t ScaledImage = 2;         // 0, 1
inline constexpr std::size_t MediaSourceCommand = 3;  // 0 none, 1 to 4
inline constexpr std::size_t QualityShown = 4;        // dwQualityShown
inline constexpr std::size_t QualitySelection = 5;    // dwQualitySelection
inline constexpr std::size_t QualityMode = 6;         // dwQualityMode
inline constexpr std::size_t Monochrome = 7;          // 0 colour, 1 black only
inline constexpr std::size_t Count = 16;              // cupsInteger[16]
}  // namespace RasterInteger

inline constexpr std::uint32_t kPaperModeJoined = 257;
inline constexpr std::uint32_t kPaperModeColourOnly = 258;

struct RasterSettings {
    std::uint32_t colourFormat = 0;
    std::uint32_t paperMode = 0;
    bool scaledImage = false;
    std::uint32_t mediaSourceCommand = 0;
    PrivateDevmode devmode;
    bool monochrome = false;
};

// The settings of a page header's cupsInteger fields, each checked: a value outside its range
// reads as its neutral value (0), and the private settings are merged.
RasterSettings ReadRasterSettings(std::span<const unsigned> cupsInteger);

}  // namespace brisquel::driver
