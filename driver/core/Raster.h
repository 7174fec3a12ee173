#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "driver/core/CoreTypes.h"
#include "driver/core/Resolution_Scaler.h"
#include "driver/core/halftone/Halftone_Module.h"

namespace brisquel::core {

struct Raster_Setup {
    Inkset inkset = Unknown;
    uint16_t inputWidth = 0;   // pixels of a contone row
    uint16_t outputWidth = 0;  // pixels of an output line
    uint16_t left = 0;         // 300-dpi units
    uint16_t right = 0;        // 300-dpi units
    uint16_t inputResolution = 0;
    uint16_t outputResolution = 0;
    bool scaled = false;
    uint32_t paddedWidth = 0;  // pixels the halftone module sees per row
    Halftone_Algorithm algorithm = Automatic_Algorithm;
    Document_Type documentType = PHOTO;
    Media_Type mediaType = Plain_paper;
    Print_Quality quality = Normal;
};

// Raster mode of a page from its resolutions and settings, and whether it adds three planes.
uint32_t Raster_Mode_For(const Raster_Setup& s, bool* extraPlanes);

// The bytes [first, last) that hold ink in any of `planes` lines of `lineBytes` bytes each,
// one after another; first >= last when every line is blank.
struct Byte_Range {
    uint32_t first, last;
};
Byte_Range Inked_Bytes(const uint8_t* lines, uint32_t planes, uint32_t lineBytes);

// One page's line stage: the contone planes of the current row, the halftone module and the
// halftoned output line trimmed to its inked bytes. All buffers are allocated once here.
class Raster {
public:
    // Throws std::runtime_error "Raster: memory alloc failure." or
    // "Raster: Halftone_Module setup failure.".
    explicit Raster(const Raster_Setup& setup);

    // Copies one converted row into the contone planes at column x (null planes end the list).
    void Put_Row(uint32_t x, uint32_t count, std::span<const uint8_t* const> planes);
    void Render_Line(uint32_t row);
    // Halftones the widened row; on the first pass the scaler maps `row` to `outRow` and
    // sets `duplicate`, otherwise `outRow` is `row`.
    void Render_Scaled_Line(uint32_t row, bool firstPass, uint32_t& outRow, bool& duplicate);
    void Clear_Line();
    void Setup_Scaler(uint32_t extraLeft, uint32_t extraRight, uint32_t extraTop, uint32_t extraBottom,
                      uint32_t width, uint32_t height, uint32_t paddedWidth);

    const uint8_t* Line() const { return line_.data(); }
    uint16_t X_Start() const { return xStart_; }
    uint16_t X_End() const { return xEnd_; }
    uint32_t Raster_Mode() const { return rasterMode_; }
    uint32_t Planes() const { return planes_; }
    uint32_t Line_Bytes() const { return lineBytes_; }
    halftone::Halftone_Module& Module() { return *module_; }

private:
    void Find_Extent(bool blankGivesOneByte);

    Raster_Setup setup_;
    uint32_t rasterMode_ = 0;
    uint32_t planes_ = 0;
    uint32_t lineBytes_ = 0;
    uint16_t xStart_ = 0, xEnd_ = 0;
    // Since the last clear: the byte range of the lines where the extent scans found ink, and
    // the columns of the contone planes that rows were put into.
    uint32_t lineFirst_ = 0, lineEnd_ = 0;
    uint32_t contoneFirst_ = 0, contoneEnd_ = 0;
    std::vector<uint8_t> line_;
    std::vector<uint8_t> scaledInput_;
    std::vector<uint8_t> contone_;
    Resolution_Scaler scaler_;
    std::unique_ptr<halftone::Halftone_Module> module_;
};

}  // namespace brisquel::core
