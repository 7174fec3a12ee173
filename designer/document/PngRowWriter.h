#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "designer/document/PageRowWriter.h"

namespace brisquel::designer {

// Writes an 8-bit RGBA PNG file a band of rows at a time. At the fastest compression level:
// PNG is lossless at every level, and at the default one compression kept a 600 dpi page
// waiting on one core.
class PngRowWriter : public PageRowWriter {
public:
    // Opens `fileName` for a picture of width x height; Ok() says whether that worked.
    PngRowWriter(const std::string& fileName, int width, int height, int dotsPerMeter);
    ~PngRowWriter() override;

private:
    bool PutRow(const std::uint8_t* rgba, int y) override;
    bool End() override;

    struct Png;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::unique_ptr<Png> png_;
};

}  // namespace brisquel::designer
