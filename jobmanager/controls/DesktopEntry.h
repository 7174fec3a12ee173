#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisquel::controls {

// An application's desktop entry, as far as "Open With" and Send To use it.
struct DesktopEntry {
    std::string id;    // the file name, e.g. "viewer.desktop"
    std::string path;  // where it was read
    std::string name;
    std::string exec;
    std::string icon;
    std::vector<std::string> mimeTypes;
};

// Reads the "[Desktop Entry]" group: an application (Type=Application) with a Name and an
// Exec line that is neither hidden nor NoDisplay; nothing otherwise. Values have their
// escapes (\s \n \t \r \\) decoded. Bounded: lines of any length, no recursion.
std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text);

// Splits an Exec line into arguments by the desktop-entry rules: spaces separate, double
// quotes group, and inside quotes \" \` \$ \\ stand for the character. Nothing for an
// unterminated quote or an empty line.
std::optional<std::vector<std::string>> SplitExec(std::string_view exec);

// The command lines that open `paths` with the entry. %f and %u give one command per path,
// the path as one argument (also inside a longer argument); %F and %U give every path, one
// argument each; %i the icon option, %c the name, %k the entry's path, %% a percent sign;
// the deprecated codes vanish. Without a file code the paths are not passed. Nothing for a
// malformed line or an unknown code.
std::optional<std::vector<std::vector<std::string>>> ExpandExec(const DesktopEntry& entry,
                                                                std::span<const std::string> paths);

// Where desktop entries live, most important first: $XDG_DATA_HOME/applications, then each
// of $XDG_DATA_DIRS (default /usr/local/share:/usr/share) with /applications.
std::vector<std::filesystem::path> ApplicationDirs();

// The entries that declare one of `mimeTypes` (a type and its aliases), the first of each
// id, sorted by name.
std::vector<DesktopEntry> FindHandlers(std::span<const std::string> mimeTypes,
                                       std::span<const std::filesystem::path> dirs);

}  // namespace brisquel::controls
