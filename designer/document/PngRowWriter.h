#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include <QImage>

namespace brisquel::designer {

// Writes an 8-bit RGBA PNG file a band of rows at a time, so that a large page need not be
// held whole to be saved. At the fastest compression level: PNG is lossless at every level,
// and at the default one compression kept a 600 dpi page waiting on one core.
class PngRowWriter {
public:
    // Opens `fileName` for a picture of width x height; Ok() says whether that worked.
    PngRowWriter(const std::string& fileName, int width, int height, int dotsPerMeter);
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    bool Ok() const { return ok_; }
    // The next rows of the picture, of its width, in any format (straight alpha is kept).
    bool WriteRows(const QImage& rows);
    // Ends the file: false when it is not whole (too few rows, or a write failed).
    bool Finish();

private:
    struct Png;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::unique_ptr<Png> png_;
    int width_ = 0;
    int height_ = 0;
    int written_ = 0;
    bool ok_ = false;
};

}  // namespace brisquel::designer
