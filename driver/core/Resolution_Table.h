#pragma once

#include <cstdint>

namespace brisquel::core {

// Input (the RGB rows) and output (the raster lines) resolutions of a print quality, in dpi.
struct Resolutions {
    uint32_t inputHorizontal;
    uint32_t inputVertical;
    uint32_t outputHorizontal;
    uint32_t outputVertical;
};

// The glossy table applies on glossy paper with any ink set but Black.
Resolutions Resolutions_For(uint32_t quality, bool glossy);

}  // namespace brisquel::core
