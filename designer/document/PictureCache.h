#pragma once

#include <filesystem>
#include <string>

#include <QImage>

namespace brisquel::designer {

// A picture as decoded from its file's bytes, and whether those same bytes hold all of it.
struct LabelPicture {
    QImage image;  // null when the file cannot be read or decoded
    // False for a JPEG whose bytes end before its picture does: the decoder fills the rest
    // grey, so a user choosing that picture should be told rather than see it placed.
    bool whole = false;
};

// A picture named by a label: read once as a user-named file (a regular file of bounded size,
// common/UserFile.h), a relative name taken beside the label (`folder`), decoded, and judged
// whole on the bytes decoded. When the image is null or not whole, `error` (when given) gets a
// message that names the file and the reason.
LabelPicture ReadLabelPicture(const std::string& path, const std::filesystem::path& folder,
                              std::string* error = nullptr);

// The image of ReadLabelPicture, whole or not (a label drawn from a picture cut short shows
// what there is). Null when it cannot be read or decoded, with the reason in `error`.
QImage LoadLabelPicture(const std::string& path, const std::filesystem::path& folder,
                        std::string* error = nullptr);

// The picture of a fill, loaded once per path. Loaded pictures are flipped upside down,
// because labels are drawn with the y axis pointing up. A copy starts empty: clones and
// undo copies load their own.
class PictureCache {
public:
    PictureCache() = default;
    PictureCache(const PictureCache&) {}
    PictureCache& operator=(const PictureCache&) { return *this; }

    // Loads the picture when the path (or the label's folder) differs from the one held; a
    // picture that cannot be loaded stays null until the path changes.
    const QImage& Refresh(const std::string& path, const std::filesystem::path& folder = {},
                          bool flipForYUp = true);
    const QImage& Image() const { return image_; }
    // Whether the bytes the picture held was decoded from hold all of it.
    bool Whole() const { return whole_; }
    // Why the picture held is null or not whole (empty when it loaded whole or no path is set).
    const std::string& Error() const { return error_; }

private:
    std::string path_;
    std::filesystem::path folder_;
    bool attempted_ = false;
    QImage image_;
    bool whole_ = false;
    std::string error_;
};

}  // namespace brisquel::designer
