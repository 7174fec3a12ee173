#include "jobmanager/shared/CGdiPlusBitmapResource.h"

#include <QFile>

namespace brisquel::appshared {

bool CGdiPlusBitmapResource::Load(const QString& path) {
    Empty();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return false;
    QImage image;
    if (!image.loadFromData(file.readAll())) return false;
    image_ = std::move(image);
    return true;
}

}  // namespace brisquel::appshared
