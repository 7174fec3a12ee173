#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace brisquel::test {

// A path that names something a reader of user-named files must refuse at once: a FIFO with
// no writer, /dev/zero, a 2 GiB sparse file, a folder, a symbolic-link loop.
struct HostilePath {
    std::string what;
    std::filesystem::path path;
};

// Makes each of them inside `folder` (which must exist) and returns them.
std::vector<HostilePath> MakeHostilePaths(const std::filesystem::path& folder);

}  // namespace brisquel::test
