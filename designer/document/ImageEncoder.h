#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QImage>

namespace brisquel::designer {

// Picks the picture encoder that fits a file name's extension (or a MIME type) and saves a
// picture with it: BMP, JPEG (quality setting), GIF, TIFF (compression setting) or PNG.
class CImageEncoder {
public:
    // Status values of Save.
    enum Status { Ok = 0, GenericError = 1, Win32Error = 7 };

    explicit CImageEncoder(std::string_view name);

    bool Found() const { return found_; }
    const std::string& MimeType() const { return mimeType_; }

    // GenericError (and no file) when no encoder fits; Win32Error when writing fails.
    int Save(const QImage& image, const std::string& fileName) const;

    std::int32_t jpegQuality = 75;
    std::int32_t tiffCompression = 2;  // 2 LZW; 6 none

private:
    bool found_ = false;
    std::string mimeType_;
    std::string format_;
};

}  // namespace brisquel::designer
