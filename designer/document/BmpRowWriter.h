#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "designer/document/PageRowWriter.h"

namespace brisquel::designer {

// Writes a 24-bit BMP file a band of rows at a time, as the picture encoder writes a page:
// the rows stored bottom up (a positive height), alpha dropped, each row padded to four bytes
// with zeros. The file's length is known from the start, so each row is written at its own
// place counted from the end.
class BmpRowWriter : public PageRowWriter {
public:
    // Opens `fileName` for a picture of width x height; Ok() says whether that worked.
    BmpRowWriter(const std::string& fileName, int width, int height, int dotsPerMeter);

private:
    bool PutRow(const std::uint8_t* rgba, int y) override;
    bool End() override;

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::vector<std::uint8_t> row_;  // one stored row, its padding zero
};

}  // namespace brisquel::designer
