#pragma once

#include <filesystem>
#include <string_view>

namespace brisquel::designer {

// The folder a picture dialog opens in: the program's installed folder of that name (for
// example "Backgrounds" or "Clip Art") when it holds anything, else the user's pictures
// folder. A dialog never opens in a folder with nothing to choose, nor with the missing
// folder's name typed in as a file name.
std::filesystem::path PictureStartFolder(std::string_view installedName);

}  // namespace brisquel::designer
