#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "driver/core/Color_Converter.h"
#include "driver/core/CoreTypes.h"

namespace brisquel::core {

class Raster;

// Colour-format index of a table number (0 or 1) for an image colour format (0 to 2).
int Color_Format_Index(uint32_t colorFormat, int tableNumber);
// Quality class key of the colour tables.
int Quality_Class(uint32_t quality, Media_Type media, Inkset inkset, Document_Type documentType);

// Picks the page's colour table by ink set, media, colour format and quality and converts
// rows with it into the raster's contone planes. One per page.
class Color_Selector {
public:
    // `inkset` is the raster's ink set; `length` the pixels per row of the page's image.
    Color_Selector(Raster* raster, Inkset inkset, uint32_t length);

    // 0 on success, 1 when a table is missing, out of range or does not fit the block.
    uint32_t Select(uint32_t colorFormat, Media_Type media, std::span<const uint8_t> tableBlock,
                    uint32_t quality, Document_Type documentType);
    // Converts up to the page's row length of pixels and hands the planes to the raster.
    void Convert_Row(const uint8_t* row, uint32_t x, uint32_t count);

private:
    Raster* raster_;
    Inkset inkset_;
    uint32_t planes_;
    uint32_t length_;
    std::vector<uint8_t> planeBuffer_;
    std::unique_ptr<Color_Converter> converter_;
};

}  // namespace brisquel::core
