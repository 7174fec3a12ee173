#pragma once

#include <memory>

#include "driver/core/Band_Image.h"
#include "driver/core/Color_Selector.h"

namespace brisquel::core {

// A band of the caller's RGB rows (3 bytes per pixel, rows `paddedRowLength` bytes apart;
// not owned). Re-pointed for every band of a page; its colour selection lives for the page.
class RGB_Image_32 : public Band_Image {
public:
    RGB_Image_32(uint32_t height, uint32_t length, uint32_t paddedRowLength, const uint8_t* data);

    void Repoint(uint32_t height, uint32_t length, uint32_t paddedRowLength, const uint8_t* data);
    void Set_Color_Format(uint32_t format) { colorFormat_ = format; }
    uint32_t Color_Format() const { return colorFormat_; }

    void Dump(Trace_Monitor& monitor) const override;
    uint32_t Length() const override { return length_; }
    uint32_t Height() const override { return height_; }
    void Convert_Row(uint32_t row, uint32_t x) override;
    uint32_t Setup_Color(Media_Type media, Raster* raster, Inkset inkset, std::span<const uint8_t> tableBlock,
                         uint32_t quality, Document_Type documentType) override;

private:
    uint32_t colorFormat_ = 1;
    uint32_t length_;
    uint32_t height_;
    uint32_t paddedRowLength_;
    const uint8_t* data_;
    std::unique_ptr<Color_Selector> selector_;
    bool selected_ = false;
};

}  // namespace brisquel::core
