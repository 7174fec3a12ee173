#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "designer/document/PageRowWriter.h"

namespace brisquel::designer {

// Writes an 8-bit RGBA TIFF file (straight alpha, LZW or no compression) a band of rows at a
// time, as the picture encoder writes a page: the same tags and strips, so the file is the
// same. The compressed bytes go to the file in small pieces rather than a strip at a time.
class TiffRowWriter : public PageRowWriter {
public:
    // Opens `fileName` for a picture of width x height.
    TiffRowWriter(const std::string& fileName, int width, int height, int dotsPerMeter, bool lzw);
    ~TiffRowWriter() override;

private:
    bool PutRow(const std::uint8_t* rgba, int y) override;
    bool End() override;

    struct Tiff;
    std::unique_ptr<Tiff> tiff_;
};

}  // namespace brisquel::designer
