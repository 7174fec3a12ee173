/*
 * Turns a page's settings into one colour table and runs image rows through it. Select must
 * succeed before Convert_Row does anything: it finds the table in the block, sizes the plane
 * buffer and builds the converter that Convert_Row then uses. The plane buffer is reused from row
 * to row, so its contents last until the next call.
 */
#include "driver/core/Color_Selector.h"

#include <algorithm>
#include <new>

#include "driver/core/Color_Table_Block.h"
#include "driver/core/Raster.h"

namespace brisquel::core {

int Color_Format_Index(uint32_t colorFormat, int tableNumber) {
    if (colorFormat == 0) return 1;
    if (colorFormat == 2) return tableNumber;
    return 0;
}

// A quality outside the four cases gives -1, which Lookup refuses as a negative key, so Select
// returns 1. CMYK on Plain_paper at Normal gives 0 for GRAPHIC but 1 for PHOTO.
int Quality_Class(uint32_t quality, Media_Type media, Inkset inkset, Document_Type documentType) {
    switch (quality) {
        case Draft:
            return 0;
        case Normal:
            return media == Plain_paper && (inkset == CMY || inkset == CMYK) && documentType != PHOTO ? 0 : 1;
        case Presentation:
            return 2;
        case Best:
            return 3;
        default:
            return -1;
    }
}

Color_Selector::Color_Selector(Raster* raster, Inkset inkset, uint32_t length)
    : raster_(raster), inkset_(inkset), planes_(Inkset_Planes(inkset)), length_(length) {}

uint32_t Color_Selector::Select(uint32_t colorFormat, Media_Type media, std::span<const uint8_t> tableBlock,
                                uint32_t quality, Document_Type documentType) {
    const auto block = Color_Table_Block::Parse(tableBlock);
    if (!block || inkset_ > CMYKcm) return 1;
    const size_t bytes = Color_Converter::Table_Bytes(inkset_);
    const int qualityClass = Quality_Class(quality, media, inkset_, documentType);
    const auto table0 =
        block->Lookup({inkset_, media, Color_Format_Index(colorFormat, 0), qualityClass, 0}, bytes);
    const auto table1 =
        block->Lookup({inkset_, media, Color_Format_Index(colorFormat, 1), qualityClass, 1}, bytes);
    if (!table0 || !table1) return 1;
    // Both tables must exist though one is used. The span points into the caller's block and the
    // converter keeps a span too, so the block must outlive the conversion.
    const std::span<const uint8_t> table = documentType == PHOTO ? *table0 : *table1;
    try {
        planeBuffer_.assign(static_cast<size_t>(length_) * planes_, 0);
        converter_ = std::make_unique<Color_Converter>(inkset_, table, length_);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

void Color_Selector::Convert_Row(const uint8_t* row, uint32_t x, uint32_t count) {
    if (!raster_ || !row || !converter_) return;
    // A later band may claim longer rows than the first one; never convert past the buffer.
    count = std::min(count, length_);
    converter_->Convert(row, planeBuffer_.data(), count);
    // Entries from planes_ on stay null. Planes lie length_ apart even when count is smaller: with
    // length_ 2400, plane 2 starts at byte 4800.
    const uint8_t* planes[9] = {};
    for (uint32_t k = 0; k < planes_; ++k) planes[k] = planeBuffer_.data() + static_cast<size_t>(k) * length_;
    raster_->Put_Row(x, count, std::span<const uint8_t* const>(planes, 9));
}

}  // namespace brisquel::core
