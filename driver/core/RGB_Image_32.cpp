/*
 * Presents the caller's RGB rows as a band and feeds them, row by row, to a colour selector.
 * Setup_Color has to succeed before Convert_Row can deliver useful rows, and Repoint then swaps in
 * the next band's memory without touching the selector. The pixel memory belongs to the caller and
 * must stay valid while rows are converted or dumped.
 */
#include "driver/core/RGB_Image_32.h"

#include <algorithm>
#include <new>

#include "driver/core/Trace_Monitor.h"

namespace brisquel::core {

RGB_Image_32::RGB_Image_32(uint32_t height, uint32_t length, uint32_t paddedRowLength, const uint8_t* data)
    : length_(length), height_(height), paddedRowLength_(paddedRowLength), data_(data) {}

void RGB_Image_32::Repoint(uint32_t height, uint32_t length, uint32_t paddedRowLength, const uint8_t* data) {
    height_ = height;
    length_ = length;
    paddedRowLength_ = paddedRowLength;
    data_ = data;
}

void RGB_Image_32::Dump(Trace_Monitor& monitor) const {
    if (!monitor.On()) return;
    monitor.Begin_Section("RGB_Image_32::Dump");
    monitor.Write_Dword("Length", length_);
    monitor.Write_Dword("Height", height_);
    monitor.Write_Dword("Padded_Row_Length", paddedRowLength_);
    if (monitor.Image_Data() && data_)
        monitor.Write_Data("Image_Data",
                           std::span<const uint8_t>(data_, static_cast<size_t>(height_) * paddedRowLength_));
    monitor.End_Section();
}

void RGB_Image_32::Convert_Row(uint32_t row, uint32_t x) {
    // Without a selector or data, or past the last row, the call does nothing and reports nothing.
    if (!selector_ || !data_ || row >= height_) return;
    // A row shorter than Length pixels cannot be read whole: convert what it holds.
    const uint32_t pixels = std::min(length_, paddedRowLength_ / 3);
    selector_->Convert_Row(data_ + static_cast<size_t>(row) * paddedRowLength_, x, pixels);
}

uint32_t RGB_Image_32::Setup_Color(Media_Type media, Raster* raster, Inkset inkset,
                                   std::span<const uint8_t> tableBlock, uint32_t quality,
                                   Document_Type documentType) {
    // The first selection's outcome sticks for this object: later calls repeat it and ignore their
    // arguments. Only a failed allocation leaves no selector, so that case is tried afresh.
    if (selector_) return selected_ ? 0 : 3;
    try {
        selector_ = std::make_unique<Color_Selector>(raster, inkset, length_);
    } catch (const std::bad_alloc&) {
        return 3;
    }
    selected_ = selector_->Select(colorFormat_, media, tableBlock, quality, documentType) == 0;
    return selected_ ? 0 : 3;
}

}  // namespace brisquel::core
