/*
 * Looks on disk at each call; the data-folder path is returned unchecked.
 */
#include "driver/plugins/render/ColorDataPath.h"

#include <filesystem>

#include "common/Paths.h"
#include "driver/plugins/common/DriverFiles.h"

namespace brisquel::driver {

std::string JobColorDataPath() {
    const std::filesystem::path path = GetColorDataDLLPath();
    // With `ec`, a failed lookup counts as absent instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path.string();
    return (paths::InstalledDataFolder() / path.filename()).string();
}

}  // namespace brisquel::driver
