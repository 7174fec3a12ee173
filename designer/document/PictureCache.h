#pragma once

#include <string>

#include <QImage>

namespace brisquel::designer {

// The picture of a fill, loaded once per path. Loaded pictures are flipped upside down,
// because labels are drawn with the y axis pointing up. A copy starts empty: clones and
// undo copies load their own.
class PictureCache {
public:
    PictureCache() = default;
    PictureCache(const PictureCache&) {}
    PictureCache& operator=(const PictureCache&) { return *this; }

    // Loads the picture when the path differs from the one held; a picture that cannot be
    // loaded stays null until the path changes.
    const QImage& Refresh(const std::string& path, bool flipForYUp = true);
    const QImage& Image() const { return image_; }

private:
    std::string path_;
    bool attempted_ = false;
    QImage image_;
};

}  // namespace brisquel::designer
