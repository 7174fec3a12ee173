/*
 * Builds a complete PNG in memory from packed RGB rows and saves it in one step. WritePng puts a
 * filter byte before every row, compresses the rows as one zlib stream, and has Chunk frame the
 * header, the image data and the end marker with Put32's big-endian numbers.
 */
#include "sim/printer/picture/PngWriter.h"

#include <zlib.h>

#include <string>
#include <string_view>

#include "common/SafeSave.h"

namespace {
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
// The length counts the data alone, but the CRC covers the four type bytes as well, so `start` is
// taken after the length is written.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}
}  // namespace

bool WritePng(const std::filesystem::path& path, unsigned width, unsigned height,
              const std::vector<uint8_t>& rgb) {
    // The row copies below rely on this exact size: a 2x2 picture must bring 12 bytes, which
    // become 14 with the filter bytes.
    if (rgb.size() != size_t{width} * height * 3 || width == 0 || height == 0) return false;
    std::vector<uint8_t> raw;
    raw.reserve(size_t{height} * (width * 3 + 1));
    for (unsigned y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), rgb.begin() + size_t{y} * width * 3, rgb.begin() + size_t{y + 1} * width * 3);
    }
    // `packedSize` goes into compress2 as the room available and comes out as the bytes used.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, width);
    Put32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    // Saved whole, so a failed write leaves no half picture.
    return brisquel::SaveFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}
