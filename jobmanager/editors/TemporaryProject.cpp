/*
 * Creates uniquely named project files and checks a path's extension by exact suffix.
 */
#include "jobmanager/editors/TemporaryProject.h"

#include <unistd.h>
#include <cstdlib>

namespace brisquel::editors {

namespace fs = std::filesystem;

std::string MakeTemporaryProject(const fs::path& folder, std::string_view extension) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string name = (folder / "tempXXXXXX").string().append(extension);
    // The suffix length tells mkstemps where the six X's end; a folder that could not be made
    // surfaces here as a failure.
    const int fd = mkstemps(name.data(), static_cast<int>(extension.size()));
    if (fd < 0) return {};
    close(fd);
    return name;
}

bool EndsWithProjectExtension(std::string_view path, std::string_view extension) {
    return path.ends_with(extension);
}

}  // namespace brisquel::editors
