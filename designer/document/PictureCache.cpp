#include "designer/document/PictureCache.h"

#include "common/ReadFileBytes.h"
#include "common/UserFile.h"

namespace brisquel::designer {

QImage LoadLabelPicture(const std::string& path, const std::filesystem::path& folder) {
    if (path.empty()) return {};
    std::string bytes;
    if (!ReadFileBytes(ResolveUserPath(path, folder), &bytes)) return {};
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
}

const QImage& PictureCache::Refresh(const std::string& path, const std::filesystem::path& folder,
                                    bool flipForYUp) {
    if (attempted_ && path == path_ && folder == folder_) return image_;
    attempted_ = true;
    path_ = path;
    folder_ = folder;
    image_ = QImage();
    QImage loaded = LoadLabelPicture(path, folder);
    if (loaded.isNull()) return image_;
    loaded = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image_ = flipForYUp ? loaded.mirrored(false, true) : loaded;
    return image_;
}

}  // namespace brisquel::designer
