/*
 * Reads a label's picture file, decodes it and keeps the result for repeated drawing.
 * ReadLabelPicture does the reading and judges whether the bytes hold the entire picture;
 * LoadLabelPicture reduces that to an image, and PictureCache::Refresh stores it with its error
 * and its wholeness until the path or folder changes.
 */
#include "designer/document/PictureCache.h"

#include <QBuffer>
#include <QImageReader>
#include <span>
#include <utility>

#include "common/ReadFileBytes.h"
#include "common/UserFile.h"
#include "designer/document/JpegEnd.h"

namespace brisquel::designer {

LabelPicture ReadLabelPicture(const std::string& path, const std::filesystem::path& folder,
                              std::string* error) {
    LabelPicture picture;
    if (path.empty()) return picture;
    std::string bytes;
    if (!ReadFileBytes(ResolveUserPath(path, folder), &bytes, error)) return picture;
    // fromRawData does not copy, so bytes must stay alive and unchanged while the reader works.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    picture.image = reader.read();
    if (picture.image.isNull()) {
        // The reader's own words name the cause; a file of no known picture type gets plainer ones.
        if (error != nullptr)
            *error = "Cannot read the picture " + path + ": " +
                     (reader.error() == QImageReader::UnsupportedFormatError
                          ? std::string("it is not a picture of a known type")
                          : reader.errorString().toStdString());
        return picture;
    }
    const std::span<const std::uint8_t> decoded(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                bytes.size());
    // FF D8 is the marker that opens a JPEG stream. Only such files are checked for their end;
    // other types count as whole once they decode.
    const bool jpeg = decoded.size() >= 2 && decoded[0] == 0xFF && decoded[1] == 0xD8;
    picture.whole = !jpeg || JpegReachesItsEnd(decoded);
    if (!picture.whole && error != nullptr)
        *error = "Cannot read the picture " + path + ": the file ends before the picture does";
    return picture;
}

QImage LoadLabelPicture(const std::string& path, const std::filesystem::path& folder, std::string* error) {
    // The reason goes to a local first, because a JPEG cut short also sets one although its image
    // is returned, and the caller should get a message only with a null image.
    std::string why;
    LabelPicture picture = ReadLabelPicture(path, folder, &why);
    if (picture.image.isNull() && error != nullptr) *error = why;
    return std::move(picture.image);
}

const QImage& PictureCache::Refresh(const std::string& path, const std::filesystem::path& folder,
                                    bool flipForYUp) {
    // A failed load is held as well, so a missing file is not tried again at each repaint.
    // attempted_ tells a fresh cache from one that has already tried an empty path.
    if (attempted_ && path == path_ && folder == folder_) return image_;
    attempted_ = true;
    path_ = path;
    folder_ = folder;
    image_ = QImage();
    error_.clear();
    LabelPicture read = ReadLabelPicture(path, folder, &error_);
    // Set before the null check, so a failed load does not leave the previous picture's value
    // behind.
    whole_ = read.whole;
    if (read.image.isNull()) return image_;
    // Made premultiplied and turned over in its own pixels: a decoded photo is megabytes, and
    // a second copy of it would be held beside the page being drawn.
    image_ = std::move(read.image);
    image_.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (flipForYUp) image_.mirror(false, true);
    return image_;
}

}  // namespace brisquel::designer
