#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brisquel::editors {

// A new empty file "temp<unique><extension>" in the folder (made when missing), created so
// that no other file can be taken for it; empty on failure (errno tells why).
std::string MakeTemporaryProject(const std::filesystem::path& folder, std::string_view extension);

// True when the last characters of the path are exactly the extension, letter case included
// (the editors load only their own project files).
bool EndsWithProjectExtension(std::string_view path, std::string_view extension);

}  // namespace brisquel::editors
