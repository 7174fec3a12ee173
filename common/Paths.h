#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// Where the suite keeps its files on Linux. Every location moves below $BRISQUEL_ROOT when
// that is set (tests and the demo set it, with HOME and XDG_*, to a temporary folder).
namespace brisquel::paths {

// Machine-wide settings hive: /var/lib/brisquel/registry, or $BRISQUEL_ROOT/var/lib/brisquel/registry.
std::filesystem::path MachineHiveFolder();

// Machine-wide state the daemons keep between their runs: /var/lib/brisquel, or
// $BRISQUEL_ROOT/var/lib/brisquel.
std::filesystem::path StateFolder();

// The user's settings hive: $XDG_CONFIG_HOME/brisquel/registry (default ~/.config).
std::filesystem::path UserHiveFolder();

// Sockets and lock files of running daemons: /run/brisquel, or $BRISQUEL_ROOT/run/brisquel.
std::filesystem::path RuntimeFolder();

// udev's rules folder for local rules: /etc/udev/rules.d, or $BRISQUEL_ROOT/etc/udev/rules.d.
std::filesystem::path UdevRulesFolder();

// The user's data home: $XDG_DATA_HOME (default ~/.local/share).
std::filesystem::path DataHomeFolder();

// Per-program data and logs: $XDG_DATA_HOME/Brisquel/<program>/ (default ~/.local/share).
std::filesystem::path AppDataFolder(std::string_view program);

// The user's documents folder: XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else
// ~/Documents when it exists, else the home folder.
std::filesystem::path DocumentsFolder();

// The user's pictures folder: XDG_PICTURES_DIR, else ~/Pictures when it exists, else home.
std::filesystem::path PicturesFolder();

// The folder that a desktop session's user-dirs.dirs text gives for a name such as
// "XDG_DOCUMENTS_DIR": lines NAME="$HOME/Folder" or NAME="/absolute/folder"; the first line
// of that name decides; any other form gives nothing.
std::optional<std::filesystem::path> UserDirFromText(std::string_view text, std::string_view name,
                                                     const std::filesystem::path& home);

// Folder of the running executable (/proc/self/exe).
std::filesystem::path ProgramFolder();

// The installation prefix of a program folder: the folder above it (<prefix>/bin, <prefix>/sbin,
// and build/bin in the build tree), or <prefix> for <prefix>/lib/cups/<kind>, where the
// scheduler's filters and backends are installed.
std::filesystem::path PrefixOfProgramFolder(const std::filesystem::path& folder);

// Installed data: $BRISQUEL_ROOT/share/brisquel when that folder exists, else
// <prefix>/share/brisquel of the running program, so the build tree runs as installed.
std::filesystem::path InstalledDataFolder();

// A shared library that a program loads by path: <prefix>/lib/<file> when it is installed
// there, else <file> beside the program (the build tree keeps libraries with the programs).
std::filesystem::path ProgramLibrary(std::string_view fileName);

}  // namespace brisquel::paths
