#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace rondelinectrl {

// The names grabbed discs and tracks get.

// "hhmmssMMDDYYYY": hour, minute, second, month, day, four-digit year.
std::string CompactStamp(const std::tm& time);
// "_hhHmmMssS_MM-DD-YYYY" with the letters h, m and s.
std::string LabelStamp(const std::tm& time);

// Outside text (a CDDB title, a volume label) made fit to be one file name: "/", "\", NUL,
// control characters, a leading "." and the names "." and ".." become "_", and the result is
// cut to kMaxNameBytes on a UTF-8 character boundary.
inline constexpr std::size_t kMaxNameBytes = 200;
std::string SafeFileName(std::string_view text);

// True when folder + name (the rip folder's text followed by the name) is a file of the
// folder the text names: the name is one plain component and nothing at the path is a
// symbolic link (which could lead the write out of the folder).
bool LiesInside(std::string_view folder, std::string_view name);

// Deletes the earlier master images ("master*.iso", case aside) of the folder: regular files
// only, never through a symbolic link. Errors are left alone.
void DeleteMasterImages(const std::filesystem::path& folder);

}  // namespace rondelinectrl
