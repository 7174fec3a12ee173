#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brisquel::burnkit {

// Writes one of a pseudo-drive's small state files (its tray, a stall) into the folder of its
// medium file: a temporary file renamed into place, so a reader always sees a whole state.
// False with "<failure>: <reason>" in `error`.
bool WriteStdioStateFile(const std::filesystem::path& mediumFolder, std::string_view name,
                         std::string_view text, std::string_view failure, std::string* error);

}  // namespace brisquel::burnkit
