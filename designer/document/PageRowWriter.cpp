/*
 * Saves a picture as successive bands of rows and picks the file writer for an encoder's MIME
 * type. WriteRows turns a band into RGBA and passes it row by row to the format's PutRow; Finish
 * then calls End to close the file. The flag ok_ links the calls: once a band or row is refused it
 * stays false, and later calls fail at once.
 */
#include "designer/document/PageRowWriter.h"

#include "designer/document/BmpRowWriter.h"
#include "designer/document/ImageEncoder.h"
#include "designer/document/JpegRowWriter.h"
#include "designer/document/PngRowWriter.h"
#include "designer/document/TiffRowWriter.h"

namespace brisquel::designer {

bool PageRowWriter::WriteRows(const QImage& rows) {
    // With height 100 and 90 rows written, a band of 10 is taken and one of 11 is refused before
    // any of its rows is written.
    if (!ok_ || rows.width() != width_ || rows.height() > height_ - written_) return ok_ = false;
    // RGBA bytes in memory order on every machine.
    const QImage rgba =
        rows.format() == QImage::Format_RGBA8888 ? rows : rows.convertToFormat(QImage::Format_RGBA8888);
    // written_ carries on from band to band, so PutRow gets the row number within the whole
    // picture, not within the band.
    for (int y = 0; y < rgba.height(); ++y, ++written_)
        if (!PutRow(rgba.constScanLine(y), written_)) return ok_ = false;
    return true;
}

bool PageRowWriter::Finish() {
    // A picture short of rows never reaches End, so a file cut short cannot be reported as
    // complete.
    if (!ok_ || written_ != height_) return ok_ = false;
    ok_ = End();
    return ok_;
}

// These types must match the branches of OpenPageRowWriter: one added only here would promise a
// writer and then yield nullptr.
bool CanWriteInRows(const CImageEncoder& encoder) {
    const std::string& mime = encoder.MimeType();
    return mime == "image/png" || mime == "image/bmp" || mime == "image/jpeg" || mime == "image/tiff";
}

// A writer that is not null may still have failed to open its file, so callers check Ok() before
// sending rows.
std::unique_ptr<PageRowWriter> OpenPageRowWriter(const CImageEncoder& encoder, const std::string& fileName,
                                                 int width, int height, int dotsPerMeter) {
    const std::string& mime = encoder.MimeType();
    if (mime == "image/png") return std::make_unique<PngRowWriter>(fileName, width, height, dotsPerMeter);
    if (mime == "image/bmp") return std::make_unique<BmpRowWriter>(fileName, width, height, dotsPerMeter);
    if (mime == "image/jpeg")
        return std::make_unique<JpegRowWriter>(fileName, width, height, dotsPerMeter, encoder.jpegQuality);
    if (mime == "image/tiff")
        return std::make_unique<TiffRowWriter>(fileName, width, height, dotsPerMeter,
                                               encoder.tiffCompression == 2 /* LZW */);
    return nullptr;
}

}  // namespace brisquel::designer
