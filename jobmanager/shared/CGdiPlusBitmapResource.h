#pragma once

#include <QImage>
#include <QString>

namespace brisquel::appshared {

// A picture decoded from the program's Qt resources (GIF, PNG, ...). Empty until a Load
// succeeds; a Load that fails leaves it empty; a second Load frees the first picture before
// it reads the new one.
class CGdiPlusBitmapResource {
public:
    CGdiPlusBitmapResource() = default;

    // `path`: a resource path such as ":/gif/192.gif". True when the picture was decoded.
    bool Load(const QString& path);
    // The picture of a resource number of the programs' picture table (platform/ui), drawn for
    // a screen of `devicePixelRatio`. True when it was drawn.
    bool LoadPicture(int resource, qreal devicePixelRatio);
    void Empty() { image_ = QImage(); }

    bool IsEmpty() const { return image_.isNull(); }
    const QImage& Image() const { return image_; }

private:
    QImage image_;
};

}  // namespace brisquel::appshared
