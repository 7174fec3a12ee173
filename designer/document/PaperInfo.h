#pragma once

#include <cstdint>
#include <string>

#include "platform/archive/Reader.h"
#include "platform/archive/Writer.h"

namespace brisquel::designer {

// The background of one label area: a colour, a hatch pattern or a picture.
struct PAPERINFO {
    std::uint32_t colour = 0xFFFFFF;  // COLORREF 0x00BBGGRR; the hatch's foreground
    std::uint32_t colour2 = 0;        // the hatch's background
    int hatchStyle = -1;              // 0 to 52; -1 plain colour
    std::string picturePath;
    int offsetX = 0, offsetY = 0;  // picture pixels
    int wrapMode = 4;              // 0 tile, 1 flip X, 2 flip Y, 3 flip XY, 4 clamp
    std::uint8_t fit = 1;          // 0 centred, 1 fit, 2 stretch
    double scale = 1.0;

    bool operator==(const PAPERINFO&) const = default;

    // One paper record of the label file (its field order differs from the one above).
    void Serialize(archive::Writer& out) const;
    void Serialize(archive::Reader& in);
};

// Values a crafted file could put out of range are brought back into it on load.
int ClampHatchStyle(int style);
int ClampWrapMode(int mode);

}  // namespace brisquel::designer
