#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QImage>

namespace brisquel::designer {

class CImageEncoder;

// A picture file written a band of rows at a time, top down, so that a large page need not be
// held whole to be saved. Each format's writer gives the file the picture encoder writes for
// the whole page.
class PageRowWriter {
public:
    virtual ~PageRowWriter() = default;
    PageRowWriter(const PageRowWriter&) = delete;
    PageRowWriter& operator=(const PageRowWriter&) = delete;

    // Whether the file was opened and every write so far went through.
    bool Ok() const { return ok_; }
    // The next rows of the picture, of its width, in any format (straight alpha is kept).
    bool WriteRows(const QImage& rows);
    // Ends the file: false when it is not whole (too few rows, or a write failed).
    bool Finish();

protected:
    PageRowWriter(int width, int height) : width_(width), height_(height) {}
    // The writer's own set-up went through: rows may come.
    void Opened() { ok_ = width_ > 0 && height_ > 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    // Row `y` (from the top) of Width() pixels as RGBA bytes; the rows come in order.
    virtual bool PutRow(const std::uint8_t* rgba, int y) = 0;
    // After the last row: completes the file and closes it.
    virtual bool End() = 0;

    int width_;
    int height_;
    int written_ = 0;
    bool ok_ = false;
};

// Whether OpenPageRowWriter has a writer for the encoder's format.
bool CanWriteInRows(const CImageEncoder& encoder);

// The row writer for the encoder's format: PNG, BMP, JPEG (at the encoder's quality) or TIFF
// (with its compression); nullptr for any other. `dotsPerMeter` is the picture's resolution.
std::unique_ptr<PageRowWriter> OpenPageRowWriter(const CImageEncoder& encoder, const std::string& fileName,
                                                 int width, int height, int dotsPerMeter);

}  // namespace brisquel::designer
