/*
 * Turns one page's contone rows into halftoned bit lines and finds which bytes of them carry ink.
 * The constructor fixes the raster mode, plane count and algorithm and allocates the buffers. For
 * each row, Put_Row fills the contone planes, Render_Line or Render_Scaled_Line halftones them and
 * records the inked extent, and Clear_Line wipes what was used before the next row. The scaled
 * path also needs Setup_Scaler first and a setup with `scaled` set, since otherwise its input
 * buffer is empty.
 */
#include "driver/core/Raster.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisquel::core {

// Resolution pairs not listed keep mode 0 without extra planes. The `extraPlanes` pointer may be
// null when only the mode is wanted.
uint32_t Raster_Mode_For(const Raster_Setup& s, bool* extraPlanes) {
    const uint32_t in = s.inputResolution, out = s.outputResolution;
    bool extra = false;
    uint32_t mode = 0;
    if (in == 300 && out == 300) {
        mode = 6;
    } else if (in == 600 && out == 600) {
        // This choice affects the mode only; the three extra planes are added at 600 by 600 in
        // either case.
        const bool single = (s.inkset == CMY || s.inkset == CMYK) && s.quality == Normal &&
                            s.mediaType == Plain_paper && s.documentType != PHOTO;
        mode = single ? 11 : 0;
        extra = true;
    } else if (in == 1200 && out == 1200) {
        mode = 1;
    } else if (in == 2400 && out == 2400) {
        mode = 7;
    } else if (in == 300 && out == 600) {
        mode = 10;
        extra = true;
    } else if (in == 600 && out == 1200) {
        mode = 3;
    } else if (in == 600 && out == 2400) {
        mode = 5;
    } else if (in == 1200 && out == 2400) {
        mode = 4;
    } else if (in == 600 && out == 4800) {
        // Black uses mode 4 for 4800 output from both 600 and 1200 input; the other ink sets get 8
        // or 9.
        mode = s.inkset == Black ? 4 : 8;
    } else if (in == 1200 && out == 4800) {
        mode = s.inkset == Black ? 4 : 9;
    }
    if (extraPlanes) *extraPlanes = extra;
    return mode;
}

Raster::Raster(const Raster_Setup& setup) : setup_(setup) {
    bool extra = false;
    rasterMode_ = Raster_Mode_For(setup, &extra);
    // An ink set of four planes therefore has seven when the mode adds its three.
    planes_ = Inkset_Planes(setup.inkset) + (extra ? 3 : 0);
    const uint32_t variant =
        setup.inkset == CMYK && setup.quality == Best && setup.mediaType == Plain_paper ? 3 : 1;
    Halftone_Algorithm algorithm = setup.algorithm;
    if (algorithm == Automatic_Algorithm)
        algorithm = setup.outputResolution == 300 ? Bayer_Matrix_Algorithm : Quality_Diffusion_Algorithm;
    // Placed after the automatic choice so that it also overrides an algorithm the caller asked
    // for.
    if (setup.inkset == CMYKcm) algorithm = Quality_Diffusion_Algorithm;
    // Rounds up to whole bytes: 2401 pixels need 301 bytes.
    lineBytes_ = (setup.outputWidth + 7u) / 8u;

    const uint32_t moduleInkset = setup.inkset <= CMYKcm ? static_cast<uint32_t>(setup.inkset) : 4u;
    module_ = halftone::Create_Halftone_Module(moduleInkset, algorithm,
                                               static_cast<int16_t>(setup.paddedWidth), variant, rasterMode_);
    if (!module_) throw std::runtime_error("Raster: Halftone_Module setup failure.");
    try {
        // The kernel writes its own line layout; never let it reach past the line buffer,
        // whatever the resolutions of the page.
        const size_t kernelBytes =
            static_cast<size_t>(halftone::Kernel_Line_Count(module_->Choose_Kernel())) *
            module_->Line_Bytes();
        line_.assign(std::max<size_t>(static_cast<size_t>(planes_) * lineBytes_, kernelBytes), 0);
        // At least six planes are reserved even when fewer are used, sized for the wider of the
        // input and padded rows. The planes themselves still lie `inputWidth` bytes apart, so
        // spare room ends up at the end.
        contone_.assign(static_cast<size_t>(std::max<uint32_t>(planes_, 6)) *
                            std::max<uint32_t>(setup.inputWidth, setup.paddedWidth),
                        0);
        if (setup.scaled)
            scaledInput_.assign(static_cast<size_t>(std::max<uint32_t>(planes_, 6)) * setup.paddedWidth, 0);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("Raster: memory alloc failure.");
    }
    Clear_Line();
}

void Raster::Clear_Line() {
    // Every row clears only what it can have inked: the contone columns it was given and the
    // lines' inked bytes as the extent scans found them (nothing lies outside those), plus
    // whatever of the kernel's layout the scans do not cover. The page is mostly narrower
    // than the line, and this runs for every row.
    if (lineEnd_ > lineFirst_)
        for (uint32_t k = 0; k < planes_; ++k) {
            uint8_t* plane = line_.data() + static_cast<size_t>(k) * lineBytes_;
            std::fill(plane + lineFirst_, plane + lineEnd_, 0);
        }
    std::fill(line_.begin() + static_cast<ptrdiff_t>(std::min(line_.size(), size_t{planes_} * lineBytes_)),
              line_.end(), 0);
    // Cleared whole, because no column range is kept for the widened row.
    std::fill(scaledInput_.begin(), scaledInput_.end(), 0);
    // Steps from plane to plane by the input width. A width of 0 cannot loop forever here, because
    // Put_Row then returns early and the range stays empty.
    if (contoneEnd_ > contoneFirst_)
        for (size_t at = 0; at + contoneFirst_ < contone_.size(); at += setup_.inputWidth)
            std::fill(contone_.begin() + static_cast<ptrdiff_t>(at + contoneFirst_),
                      contone_.begin() + static_cast<ptrdiff_t>(std::min(contone_.size(), at + contoneEnd_)),
                      0);
    lineFirst_ = lineEnd_ = contoneFirst_ = contoneEnd_ = 0;
    xStart_ = xEnd_ = 0;
}

void Raster::Put_Row(uint32_t x, uint32_t count, std::span<const uint8_t* const> planes) {
    if (x > setup_.right || x >= setup_.inputWidth) return;
    // Clips the row at the plane's end, or it would run into the next plane: with a width of 100,
    // x 90 and count 20, 10 pixels are copied.
    const uint32_t n = std::min(count, setup_.inputWidth - x);
    for (size_t k = 0; k < planes.size() && k < planes_ && planes[k]; ++k)
        std::memcpy(contone_.data() + k * setup_.inputWidth + x, planes[k], n);
    if (n == 0) return;
    // An empty range is stored as 0 to 0, so the first row has to set the start outright; taking
    // the minimum would pin it to column 0. Further rows widen the range.
    contoneFirst_ = contoneEnd_ > contoneFirst_ ? std::min(contoneFirst_, x) : x;
    contoneEnd_ = std::max(contoneEnd_, x + n);
}

namespace {

// Eight bytes at a time: the scan runs over every line of every output row.
uint64_t Word_At(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

#if defined(__SSE2__)
// Bit i set where byte i of the sixteen at p is zero.
uint32_t Zero_Bytes(const uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
}
#endif

// Returns `end` when the bytes before it are all blank.
uint32_t First_Inked(const uint8_t* line, uint32_t end) {
    uint32_t p = 0;
#if defined(__SSE2__)
    // A clear bit in the mask marks an inked byte, so inverting it and counting trailing zeros
    // gives the first one: if bytes 0 to 4 are blank and byte 5 is not, the result is p + 5.
    for (; p + 16 <= end; p += 16)
        if (const uint32_t zero = Zero_Bytes(line + p); zero != 0xFFFF)
            return p + static_cast<uint32_t>(std::countr_zero(~zero));
#endif
    while (p + 8 <= end && Word_At(line + p) == 0) p += 8;
    while (p < end && line[p] == 0) ++p;
    return p;
}

// Returns the position after the last inked byte, or `begin` when there is none. The bounds are
// written as additions to `begin` so that the unsigned `q` is not taken below zero.
uint32_t End_Of_Inked(const uint8_t* line, uint32_t begin, uint32_t end) {
    uint32_t q = end;
#if defined(__SSE2__)
    // The shift moves the 16 mask bits to the top of the word, so leading zeros count the blank
    // bytes at the block's end: with byte 12 the last inked one, 3 are counted and the result is q
    // - 3.
    for (; q >= begin + 16; q -= 16)
        if (const uint32_t zero = Zero_Bytes(line + q - 16); zero != 0xFFFF)
            return q - static_cast<uint32_t>(std::countl_zero(~zero << 16));
#endif
    while (q >= begin + 8 && Word_At(line + q - 8) == 0) q -= 8;
    while (q > begin && line[q - 1] == 0) --q;
    return q;
}

}  // namespace

Byte_Range Inked_Bytes(const uint8_t* lines, uint32_t planes, uint32_t lineBytes) {
    uint32_t first = lineBytes, last = 0;
    for (uint32_t k = 0; k < planes; ++k) {
        const uint8_t* plane = lines + static_cast<size_t>(k) * lineBytes;
        // Only bytes before the earliest ink found so far are searched, since later ones cannot
        // move the start. If all planes are blank, both ends finish at `lineBytes`, which callers
        // see as an empty range.
        first = std::min(first, First_Inked(plane, first));
        // The end scan stops at the known end or the first inked byte, whichever is later, so a
        // blank plane ahead of an inked one leaves the end at the line's end; kept as it always
        // was, since the extents go into the stream.
        last = std::max(last, End_Of_Inked(plane, std::max(last, first), lineBytes));
    }
    return {first, last};
}

void Raster::Find_Extent(bool blankGivesOneByte) {
    const Byte_Range r = Inked_Bytes(line_.data(), planes_, lineBytes_);
    if (r.first < r.last) {
        // This range grows over all renders since the last clear, so Clear_Line can wipe them all,
        // while the start and end below describe the latest render only.
        lineFirst_ = lineEnd_ > lineFirst_ ? std::min(lineFirst_, r.first) : r.first;
        lineEnd_ = std::max(lineEnd_, r.last);
        xStart_ = static_cast<uint16_t>(r.first);
        xEnd_ = static_cast<uint16_t>(r.last);
    } else {
        xStart_ = 0;
        // A blank line from the scaled path still reports one byte, 0 to 1; from the plain path it
        // reports none.
        xEnd_ = blankGivesOneByte ? 1 : 0;
    }
}

void Raster::Render_Line(uint32_t row) {
    // The mask wraps the row number at 4096 so that it fits the signed 16-bit parameter: row 4097
    // is passed as 1.
    halftone::Halftone_Row(module_.get(), contone_.data(), line_.data(), static_cast<int16_t>(row & 0x0FFF),
                           0, static_cast<int16_t>(setup_.inputWidth));
    Find_Extent(false);
}

void Raster::Render_Scaled_Line(uint32_t row, bool firstPass, uint32_t& outRow, bool& duplicate) {
    const uint32_t width = setup_.inputWidth;
    // Finds the columns holding ink in any plane, so that only these are widened. A blank row
    // leaves the start beyond the end and is reset to an empty range below.
    uint32_t first = width, end = 0;
    for (uint32_t k = 0; k < planes_; ++k) {
        const uint8_t* plane = contone_.data() + static_cast<size_t>(k) * width;
        for (uint32_t x = 0; x < width; ++x)
            if (plane[x]) {
                first = std::min(first, x);
                end = std::max(end, x + 1);
            }
    }
    if (first >= end) first = end = 0;
    scaler_.Expand_Row(contone_.data(), first, end, scaledInput_.data());
    // On a later pass `row` is taken as an output row already, and `duplicate` keeps the value the
    // caller had.
    if (firstPass)
        outRow = scaler_.Map_Row(row, duplicate);
    else
        outRow = row;
    halftone::Halftone_Row(module_.get(), scaledInput_.data(), line_.data(),
                           static_cast<int16_t>(outRow & 0x0FFF), 0,
                           static_cast<int16_t>(setup_.paddedWidth));
    Find_Extent(true);
}

void Raster::Setup_Scaler(uint32_t extraLeft, uint32_t extraRight, uint32_t extraTop, uint32_t extraBottom,
                          uint32_t width, uint32_t height, uint32_t paddedWidth) {
    // The scaler takes the top margin before left and right, unlike this method, so the arguments
    // are reordered here. Until this has run, the scaler's width is 0 and Expand_Row copies
    // nothing.
    scaler_.Setup(extraTop, extraLeft, extraRight, extraBottom, width, height, paddedWidth,
                  static_cast<uint16_t>(planes_));
}

}  // namespace brisquel::core
