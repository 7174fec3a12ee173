#pragma once

#include <cstdint>
#include <span>

#include "driver/core/CoreTypes.h"

namespace brisquel::core {

class Raster;
class Trace_Monitor;

// A band of rows handed to the page renderer.
class Band_Image {
public:
    virtual ~Band_Image() = default;
    virtual void Dump(Trace_Monitor& monitor) const = 0;
    virtual uint32_t Length() const = 0;
    virtual uint32_t Height() const = 0;
    // Converts row `row` of the band into the raster's contone planes at column x.
    virtual void Convert_Row(uint32_t row, uint32_t x) = 0;
    // The page's colour set-up, done once: 0 ok, 3 failed (and stays failed for the page).
    virtual uint32_t Setup_Color(Media_Type media, Raster* raster, Inkset inkset,
                                 std::span<const uint8_t> tableBlock, uint32_t quality,
                                 Document_Type documentType) = 0;
};

}  // namespace brisquel::core
