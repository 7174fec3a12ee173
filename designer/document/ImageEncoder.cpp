#include "designer/document/ImageEncoder.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <QImageWriter>

namespace brisquel::designer {
namespace {

struct Encoder {
    const char* mime;
    const char* extensions;  // lower case, separated by semicolons
    const char* format;      // the Qt writer's name
};

// In the order the encoders are searched: the first whose list holds the pattern wins.
constexpr std::array<Encoder, 5> kEncoders{{
    {"image/bmp", "*.bmp;*.dib;*.rle", "bmp"},
    {"image/jpeg", "*.jpg;*.jpeg;*.jpe;*.jfif", "jpeg"},
    {"image/gif", "*.gif", "gif"},
    {"image/tiff", "*.tif;*.tiff", "tiff"},
    {"image/png", "*.png", "png"},
}};

// The writer's PNG quality for zlib level 1 (it takes the level as (100 - quality) * 9 / 91).
constexpr int kFastestPngQuality = 89;

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

CImageEncoder::CImageEncoder(std::string_view name) {
    std::string pattern = Lower(name);
    if (const auto dot = pattern.rfind('.'); dot != std::string::npos) {
        pattern.erase(0, dot);
        pattern.insert(pattern.begin(), '*');
    }
    const auto writable = QImageWriter::supportedImageFormats();
    for (const Encoder& e : kEncoders) {
        if (!writable.contains(QByteArray(e.format))) continue;
        if (pattern == e.mime || std::string_view(e.extensions).find(pattern) != std::string_view::npos) {
            found_ = true;
            mimeType_ = e.mime;
            format_ = e.format;
            return;
        }
    }
}

int CImageEncoder::Save(const QImage& image, const std::string& fileName) const {
    if (!found_) return GenericError;
    QImageWriter writer(QString::fromStdString(fileName), QByteArray(format_.c_str()));
    if (mimeType_ == "image/jpeg") writer.setQuality(std::clamp(jpegQuality, 0, 100));
    // The writer's TIFF compression: 1 LZW, 0 none.
    if (mimeType_ == "image/tiff") writer.setCompression(tiffCompression == 2 ? 1 : 0);
    // PNG is lossless at every level. At the default level compression was the larger part of
    // writing a 600 dpi label's page, on one core; the fastest level gives the same pixels in
    // about six tenths of the time, for a file about half again as large.
    if (mimeType_ == "image/png") writer.setQuality(kFastestPngQuality);
    const QImage out = (mimeType_ == "image/jpeg" || mimeType_ == "image/bmp")
                           ? image.convertToFormat(QImage::Format_RGB32)
                           : image;
    return writer.write(out) ? Ok : Win32Error;
}

}  // namespace brisquel::designer
