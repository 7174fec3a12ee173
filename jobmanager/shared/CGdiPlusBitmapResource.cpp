/*
 * Holds one QImage, filled by decoding a file or by rendering a numbered picture.
 */
#include "jobmanager/shared/CGdiPlusBitmapResource.h"

#include <QFile>

#include "platform/ui/Pictures.h"

namespace brisquel::appshared {

bool CGdiPlusBitmapResource::Load(const QString& path) {
    Empty();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return false;
    // Decodes into a local image, so image_ stays empty unless the whole load succeeds.
    QImage image;
    if (!image.loadFromData(file.readAll())) return false;
    image_ = std::move(image);
    return true;
}

bool CGdiPlusBitmapResource::LoadPicture(int resource, qreal devicePixelRatio) {
    Empty();
    image_ = ui::RenderPicture(resource, {}, devicePixelRatio).toImage();
    return !image_.isNull();
}

}  // namespace brisquel::appshared
