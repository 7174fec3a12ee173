/*
 * Probes the disk on each call, so a folder filled later is noticed next time.
 */
#include "designer/controls/PictureFolders.h"

#include "common/Paths.h"

namespace brisquel::designer {

std::filesystem::path PictureStartFolder(std::string_view installedName) {
    const std::filesystem::path installed = paths::InstalledDataFolder() / installedName;
    std::error_code ec;
    // If is_empty cannot read the folder, ec is set and the fallback is taken.
    if (std::filesystem::is_directory(installed, ec) && !std::filesystem::is_empty(installed, ec) && !ec)
        return installed;
    return paths::PicturesFolder();
}

}  // namespace brisquel::designer
