#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "designer/document/PageRowWriter.h"

namespace brisquel::designer {

// Writes a baseline JPEG file a band of rows at a time, as the picture encoder writes a page:
// the same settings (the quality, the library's default tables and sampling, no optimised
// coding) and the same resolution header, so the file is the same. Alpha is dropped.
class JpegRowWriter : public PageRowWriter {
public:
    // Opens `fileName` for a picture of width x height at `quality` (0 to 100).
    JpegRowWriter(const std::string& fileName, int width, int height, int dotsPerMeter, int quality);
    ~JpegRowWriter() override;

private:
    bool PutRow(const std::uint8_t* rgba, int y) override;
    bool End() override;

    struct Jpeg;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::unique_ptr<Jpeg> jpeg_;
    std::vector<std::uint8_t> row_;  // one row of RGB
};

}  // namespace brisquel::designer
