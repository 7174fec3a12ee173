#include "designer/document/PictureCache.h"

namespace brisquel::designer {

const QImage& PictureCache::Refresh(const std::string& path, bool flipForYUp) {
    if (attempted_ && path == path_) return image_;
    attempted_ = true;
    path_ = path;
    image_ = QImage();
    if (path.empty()) return image_;
    QImage loaded(QString::fromStdString(path));
    if (loaded.isNull()) return image_;
    loaded = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image_ = flipForYUp ? loaded.mirrored(false, true) : loaded;
    return image_;
}

}  // namespace brisquel::designer
