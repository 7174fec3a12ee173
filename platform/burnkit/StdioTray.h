#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace brisquel::burnkit {

// The tray of a "stdio:" pseudo-drive. A pseudo-drive has a tray when the folder of its
// medium file holds a file named "tray" whose text is "open" or "closed"; the virtual unit
// makes one per burner. Whoever opens or closes the tray writes the file (temporary file and
// rename), so the drive and the robot that puts discs into it always read a whole state.
inline constexpr const char* kStdioTrayFile = "tray";

// The tray of the medium folder: true open, false closed, nullopt when the folder has no tray
// file (a drive without a tray). Text other than "open" reads as closed.
std::optional<bool> ReadStdioTray(const std::filesystem::path& mediumFolder);

// Writes the tray state; false with the reason in `error`.
bool WriteStdioTray(const std::filesystem::path& mediumFolder, bool open, std::string* error = nullptr);

}  // namespace brisquel::burnkit
