/*
 * Reads a page header's integer fields into checked settings, so that the filter works with known
 * values whatever the job carried.
 */
#include "driver/plugins/common/RasterSettings.h"

namespace brisquel::driver {

RasterSettings ReadRasterSettings(std::span<const unsigned> cupsInteger) {
    // A field beyond the end of a short span reads as 0. For the quality fields 0 is a valid
    // value, so they become 0 and not the defaults of PrivateDevmode.
    auto field = [&](std::size_t at) -> std::uint32_t {
        return at < cupsInteger.size() ? cupsInteger[at] : 0;
    };
    RasterSettings settings;
    settings.colourFormat = field(RasterInteger::ColourFormat) == 1 ? 1 : 0;
    const std::uint32_t paperMode = field(RasterInteger::PaperMode);
    settings.paperMode = paperMode == kPaperModeJoined || paperMode == kPaperModeColourOnly ? paperMode : 0;
    settings.scaledImage = field(RasterInteger::ScaledImage) == 1;
    const std::uint32_t source = field(RasterInteger::MediaSourceCommand);
    settings.mediaSourceCommand = source <= 4 ? source : 0;
    PrivateDevmode devmode;
    // Reduced to 0 or 1 here because MergeDevmode leaves this field alone.
    devmode.dwQualityShown = field(RasterInteger::QualityShown) == 0 ? 0 : 1;
    devmode.dwQualitySelection = field(RasterInteger::QualitySelection);
    devmode.dwQualityMode = field(RasterInteger::QualityMode);
    settings.devmode = MergeDevmode(devmode);
    settings.monochrome = field(RasterInteger::Monochrome) == 1;
    return settings;
}

}  // namespace brisquel::driver
