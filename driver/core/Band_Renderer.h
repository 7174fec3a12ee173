#pragma once

#include <cstdint>
#include <memory>

#include "driver/core/Band_Image.h"
#include "driver/core/CoreTypes.h"
#include "driver/core/Raster.h"

namespace brisquel::core {

class Inkjet_Printer;

// The page object: starts the page at the formatter and builds its raster, converts,
// halftones and hands over the rows of every band, and ends the page.
class Band_Renderer {
public:
    explicit Band_Renderer(Inkjet_Printer& printer) : printer_(printer) {}

    // 0 ok, 1 failed (a raster that cannot be built ends the formatter page again).
    uint32_t Start_Page(Print_Quality quality, Document_Type documentType, Halftone_Algorithm algorithm);
    // 0 ok; 1 band above the last row handed over; 3 colour set-up failed; 4 no rows.
    uint32_t Send_Band(uint32_t x, uint32_t y, Band_Image& image);
    void End_Page();

    const Raster* Page_Raster() const { return raster_.get(); }

private:
    void Hand_Over(uint32_t row);

    Inkjet_Printer& printer_;
    uint32_t top_ = 0, bottom_ = 0, left_ = 0, right_ = 0;
    uint32_t lastRow_ = 0;
    uint32_t inputWidth_ = 0, outputWidth_ = 0;
    std::unique_ptr<Raster> raster_;
    Media_Type media_ = Plain_paper;
    Print_Quality quality_ = Normal;
    Document_Type documentType_ = PHOTO;
};

}  // namespace brisquel::core
