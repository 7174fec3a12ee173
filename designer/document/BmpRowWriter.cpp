/*
 * Writes an uncompressed BMP whose header is complete before the first row arrives. The
 * constructor checks the size, opens the file and writes the header, and calls Opened() only when
 * all of that worked. PutRow() then converts one row in the shared buffer row_ and seeks to its
 * place, so rows need not come in file order. End() closes the file and reports whether that
 * succeeded.
 */
#include "designer/document/BmpRowWriter.h"

#include <array>

namespace brisquel::designer {
namespace {

constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;
constexpr int kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;
// The resolution the encoder gives a picture that states none: 72 dpi.
constexpr int kUnstatedDotsPerMeter = 2834;

// Stores the low byte first, as BMP requires: 2834 (0x0B12) in four bytes becomes 12 0B 00 00.
template <std::size_t N>
void Put(std::array<std::uint8_t, N>& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

BmpRowWriter::BmpRowWriter(const std::string& fileName, int width, int height, int dotsPerMeter)
    : PageRowWriter(width, height), file_(nullptr, &std::fclose) {
    if (width <= 0 || height <= 0) return;
    // Rounds the row up to whole 32-bit units: width 5 gives (120 + 31) / 32 * 4 = 16 bytes, 15 of
    // pixels and 1 of padding.
    const std::uint64_t rowBytes = (std::uint64_t{static_cast<std::uint32_t>(width)} * 24 + 31) / 32 * 4;
    const std::uint64_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    if (imageBytes > 0xFFFFFFFFu - kHeaderBytes) return;  // past what the header can state
    // PutRow() overwrites only the pixel bytes, so the padding keeps the zeros set here.
    row_.assign(rowBytes, 0);
    file_.reset(std::fopen(fileName.c_str(), "wb"));
    if (file_ == nullptr) return;
    const std::uint32_t resolution =
        dotsPerMeter > 0 ? static_cast<std::uint32_t>(dotsPerMeter) : kUnstatedDotsPerMeter;
    // The remaining bytes start as zero, which leaves the compression field at "none".
    std::array<std::uint8_t, kHeaderBytes> header{'B', 'M'};
    Put(header, 2, static_cast<std::uint32_t>(kHeaderBytes + imageBytes), 4);
    Put(header, 10, kHeaderBytes, 4);  // where the rows start
    Put(header, 14, kInfoHeaderBytes, 4);
    Put(header, 18, static_cast<std::uint32_t>(width), 4);
    Put(header, 22, static_cast<std::uint32_t>(height), 4);  // positive: bottom up
    Put(header, 26, 1, 2);                                   // planes
    Put(header, 28, 24, 2);                                  // bits per pixel
    Put(header, 34, static_cast<std::uint32_t>(imageBytes), 4);
    Put(header, 38, resolution, 4);
    Put(header, 42, resolution, 4);
    if (std::fwrite(header.data(), 1, header.size(), file_.get()) == header.size()) Opened();
}

bool BmpRowWriter::PutRow(const std::uint8_t* rgba, int y) {
    for (int x = 0; x < Width(); ++x, rgba += 4) {
        std::uint8_t* bgr = row_.data() + 3 * static_cast<std::size_t>(x);
        bgr[0] = rgba[2];
        bgr[1] = rgba[1];
        bgr[2] = rgba[0];
    }
    // Row 0 is the top of the picture and goes last: with 16-byte rows and height 10 it lands at
    // 54 + 16 * 9 = 198, and row 9 at 54.
    const auto at =
        static_cast<off_t>(kHeaderBytes + row_.size() * static_cast<std::size_t>(Height() - 1 - y));
    return fseeko(file_.get(), at, SEEK_SET) == 0 &&
           std::fwrite(row_.data(), 1, row_.size(), file_.get()) == row_.size();
}

bool BmpRowWriter::End() {
    // release() gives up ownership first, so the file is not closed a second time. fclose flushes
    // buffered data, so a late write error shows up here.
    return std::fclose(file_.release()) == 0;
}

}  // namespace brisquel::designer
