#pragma once

#include <filesystem>
#include <string>

#include <QImage>

namespace brisquel::designer {

// A picture named by a label: read as a user-named file (a regular file of bounded size,
// common/UserFile.h), a relative name taken beside the label (`folder`). Null when it cannot
// be read or decoded, with a message that names the file and the reason in `error` when given.
QImage LoadLabelPicture(const std::string& path, const std::filesystem::path& folder,
                        std::string* error = nullptr);

// False, with a message that names the file and the reason in `error` when given, when the
// picture's file cannot be read or ends before its picture does: a JPEG cut short decodes with
// the rest grey, and a user choosing that picture should be told rather than see it placed.
bool PictureFileIsWhole(const std::string& path, const std::filesystem::path& folder,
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
    // Why the picture held is null (empty when it loaded or no path is set).
    const std::string& Error() const { return error_; }

private:
    std::string path_;
    std::filesystem::path folder_;
    bool attempted_ = false;
    QImage image_;
    std::string error_;
};

}  // namespace brisquel::designer
