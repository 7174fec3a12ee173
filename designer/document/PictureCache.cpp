#include "designer/document/PictureCache.h"

#include <QBuffer>
#include <QImageReader>
#include <span>

#include "common/ReadFileBytes.h"
#include "common/UserFile.h"
#include "designer/document/JpegEnd.h"

namespace brisquel::designer {

QImage LoadLabelPicture(const std::string& path, const std::filesystem::path& folder, std::string* error) {
    if (path.empty()) return {};
    std::string bytes;
    if (!ReadFileBytes(ResolveUserPath(path, folder), &bytes, error)) return {};
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull() && error != nullptr) {
        // The reader's own words name the cause; a file of no known picture type gets plainer ones.
        *error = "Cannot read the picture " + path + ": " +
                 (reader.error() == QImageReader::UnsupportedFormatError
                      ? std::string("it is not a picture of a known type")
                      : reader.errorString().toStdString());
    }
    return image;
}

bool PictureFileIsWhole(const std::string& path, const std::filesystem::path& folder, std::string* error) {
    std::string bytes;
    if (!ReadFileBytes(ResolveUserPath(path, folder), &bytes, error)) return false;
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    const bool jpeg = data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    if (!jpeg || JpegReachesItsEnd(data)) return true;
    if (error != nullptr)
        *error = "Cannot read the picture " + path + ": the file ends before the picture does";
    return false;
}

const QImage& PictureCache::Refresh(const std::string& path, const std::filesystem::path& folder,
                                    bool flipForYUp) {
    if (attempted_ && path == path_ && folder == folder_) return image_;
    attempted_ = true;
    path_ = path;
    folder_ = folder;
    image_ = QImage();
    error_.clear();
    QImage loaded = LoadLabelPicture(path, folder, &error_);
    if (loaded.isNull()) return image_;
    loaded = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image_ = flipForYUp ? loaded.mirrored(false, true) : loaded;
    return image_;
}

}  // namespace brisquel::designer
