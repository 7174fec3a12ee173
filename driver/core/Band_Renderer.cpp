/*
 * Drives one page from its margins to finished rows. Start_Page begins the printer's page and
 * builds a raster for it; Send_Band then has the image convert each row into that raster, renders
 * it and passes the result to the printer through Hand_Over; End_Page drops the raster and ends
 * the printer's page. Bands need a raster to be present, and lastRow_ keeps them moving down the
 * page.
 */
#include "driver/core/Band_Renderer.h"

#include <stdexcept>

#include "driver/core/Inkjet_Printer.h"
#include "driver/core/Media_Info.h"

namespace brisquel::core {

uint32_t Band_Renderer::Start_Page(Print_Quality quality, Document_Type documentType,
                                   Halftone_Algorithm algorithm) {
    media_ = printer_.Media().Type();
    quality_ = quality;
    documentType_ = documentType;
    const Resolutions res = printer_.Page_Resolutions(quality);
    Margins300 m{};
    try {
        m = Get_Margins(printer_.Media(), res.inputHorizontal, res.inputVertical);
    } catch (const std::runtime_error&) {
        // Nothing has been started at the printer yet, so there is no page to end, unlike in the
        // raster failure below.
        return 1;
    }
    top_ = m.top;
    bottom_ = m.bottom;
    left_ = m.left;
    right_ = m.right;
    if (printer_.Start_Page(static_cast<uint16_t>(top_), static_cast<uint16_t>(left_),
                            static_cast<uint16_t>(bottom_), static_cast<uint16_t>(right_),
                            static_cast<uint16_t>(right_ - left_), documentType) != 0)
        return 1;

    Raster_Setup s;
    s.inkset = printer_.Cart().Get_Inkset();
    s.left = static_cast<uint16_t>(left_);
    s.right = static_cast<uint16_t>(right_);
    s.inputResolution = static_cast<uint16_t>(res.inputHorizontal);
    s.outputResolution = static_cast<uint16_t>(res.outputHorizontal);
    s.scaled = printer_.Scaled_Page() == 1;
    s.algorithm = algorithm;
    s.documentType = documentType;
    s.mediaType = media_;
    s.quality = quality;
    const Scaled_Geometry& g = printer_.Scaled();
    if (s.scaled) {
        inputWidth_ = g.width;
        s.paddedWidth = g.paddedWidth;
        // The output width is rounded up to a multiple of 8: resolutions 300 and 600 give factor
        // 2, and a padded width of 2501 gives 5002, then 5008.
        const uint32_t factor = res.inputHorizontal ? res.outputHorizontal / res.inputHorizontal : 0;
        outputWidth_ = (factor * g.paddedWidth + 7) / 8 * 8;
    } else {
        inputWidth_ = res.inputHorizontal * 8;
        s.paddedWidth = inputWidth_;
        outputWidth_ = res.outputHorizontal * 8;
    }
    s.inputWidth = static_cast<uint16_t>(inputWidth_);
    s.outputWidth = static_cast<uint16_t>(outputWidth_);
    try {
        raster_ = std::make_unique<Raster>(s);
    } catch (const std::exception&) {
        raster_.reset();
        printer_.End_Page();
        return 1;
    }
    if (s.scaled)
        raster_->Setup_Scaler(g.extraLeft, g.extraRight, g.extraTop, g.extraBottom, g.width, g.height,
                              g.paddedWidth);
    return 0;
}

void Band_Renderer::Hand_Over(uint32_t row) {
    // An empty span sends no strip, so the printer may see row numbers skipped.
    if (raster_->X_Start() < raster_->X_End())
        printer_.Output_Strip(raster_->Line(), row, raster_->X_Start(), raster_->X_End(),
                              static_cast<size_t>(raster_->Planes()) * raster_->Line_Bytes());
}

uint32_t Band_Renderer::Send_Band(uint32_t x, uint32_t y, Band_Image& image) {
    if (!raster_) return 3;
    if (image.Setup_Color(media_, raster_.get(), printer_.Cart().Get_Inkset(), printer_.Color_Tables(),
                          quality_, documentType_) != 0)
        return 3;
    // The last row itself may come again: after a band of 10 rows at y 0, lastRow_ is 9 and the
    // next band may start at 9 but not at 8.
    if (y < lastRow_) return 1;
    // Only the low 16 bits count, so a height of 65536 is refused as no rows.
    const uint32_t rows = image.Height() & 0xFFFF;
    if (rows == 0) return 4;
    x &= 0xFFFF;
    const Resolutions res = printer_.Page_Resolutions(quality_);
    const bool scaled = printer_.Scaled_Page() == 1;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t row = y + r;
        image.Convert_Row(r, x);
        if (res.outputVertical == res.inputVertical) {
            if (!scaled) {
                raster_->Render_Line(row);
                Hand_Over(row);
            } else {
                uint32_t o = 0;
                bool duplicate = false;
                raster_->Render_Scaled_Line(row, true, o, duplicate);
                Hand_Over(o);
                if (duplicate) Hand_Over(o + 1);
            }
        } else if (res.outputVertical > res.inputVertical) {
            for (uint32_t half = 0; half < 2; ++half) {
                // Each input row yields two output rows: row 5 gives 10 and 11.
                const uint32_t out = 2 * row + half;
                if (!scaled) {
                    raster_->Render_Line(out);
                    Hand_Over(out);
                } else {
                    uint32_t o = 0;
                    bool duplicate = false;
                    raster_->Render_Scaled_Line(out, true, o, duplicate);
                    Hand_Over(o);
                    if (duplicate) {
                        uint32_t o2 = 0;
                        // Here the repeated row is rendered again under its own number, whereas
                        // the branch for equal resolutions hands over the same line twice.
                        raster_->Render_Scaled_Line(o + 1, false, o2, duplicate);
                        Hand_Over(o + 1);
                    }
                }
            }
        }
        // Both halves render from a single Convert_Row, so the clearing waits until the row is
        // done.
        raster_->Clear_Line();
        lastRow_ = row;
    }
    return 0;
}

void Band_Renderer::End_Page() {
    raster_.reset();
    // Lets the next page start at row 0 again.
    lastRow_ = 0;
    printer_.End_Page();
}

}  // namespace brisquel::core
