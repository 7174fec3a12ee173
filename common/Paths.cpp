/*
 * Works out folders from the environment and from the running program's place on disk.
 * Machine-wide paths are fixed and pass through BelowRoot, while user paths come from an XDG
 * variable or a default below the home folder. Program and library paths start at the executable's
 * folder and go up to its prefix. Nothing is cached or created here, so a changed variable shows
 * at the next call.
 */
#include "common/Paths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace brisquel::paths {
namespace {

const char* NonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset, so it cannot turn a folder into a relative
    // path.
    return (v != nullptr && *v != '\0') ? v : nullptr;
}

std::filesystem::path Home() {
    if (const char* home = NonEmptyEnv("HOME")) return home;
    return "/";
}

std::filesystem::path XdgFolder(const char* variable, const char* fallbackBelowHome) {
    if (const char* v = NonEmptyEnv(variable)) return v;
    return Home() / fallbackBelowHome;
}

std::filesystem::path BelowRoot(const std::filesystem::path& absolute) {
    // Joining an absolute path would discard the root, hence relative_path(): root "/tmp/t" and
    // "/run/brisquel" give "/tmp/t/run/brisquel".
    if (const char* root = NonEmptyEnv("BRISQUEL_ROOT"))
        return std::filesystem::path(root) / absolute.relative_path();
    return absolute;
}

}  // namespace

std::filesystem::path MachineHiveFolder() {
    return BelowRoot("/var/lib/brisquel/registry");
}

std::filesystem::path StateFolder() {
    return BelowRoot("/var/lib/brisquel");
}

std::filesystem::path UserHiveFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config") / "brisquel" / "registry";
}

std::filesystem::path RuntimeFolder() {
    return BelowRoot("/run/brisquel");
}

std::filesystem::path UdevRulesFolder() {
    return BelowRoot("/etc/udev/rules.d");
}

std::filesystem::path DataHomeFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path AppDataFolder(std::string_view program) {
    return DataHomeFolder() / "Brisquel" / std::string(program);
}

namespace {

// A folder of the desktop session's user-dirs.dirs, else ~/<fallback> when it exists, else home.
std::filesystem::path UserDir(std::string_view name, const char* fallback) {
    // A file that cannot be opened leaves the text empty, which yields no configured folder and
    // leads to the fallback.
    std::ifstream in(XdgFolder("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
    std::stringstream text;
    text << in.rdbuf();
    if (auto configured = UserDirFromText(text.str(), name, Home())) return *configured;
    std::error_code ec;
    auto folder = Home() / fallback;
    if (std::filesystem::is_directory(folder, ec)) return folder;
    return Home();
}

}  // namespace

std::filesystem::path DocumentsFolder() {
    return UserDir("XDG_DOCUMENTS_DIR", "Documents");
}

std::filesystem::path PicturesFolder() {
    return UserDir("XDG_PICTURES_DIR", "Pictures");
}

std::optional<std::filesystem::path> UserDirFromText(std::string_view text, std::string_view name,
                                                     const std::filesystem::path& home) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline. Without this case npos + 1 would wrap to 0 and the
        // same text would be scanned forever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The name must be followed directly by =" so a longer name with the same beginning, a
        // comment or an indented line is passed over.
        if (!line.starts_with(name) || line.substr(name.size()).substr(0, 2) != "=\"") continue;
        line.remove_prefix(name.size() + 2);
        const auto close = line.find('"');
        if (close == std::string_view::npos) return std::nullopt;
        line = line.substr(0, close);
        if (line == "$HOME") return home;
        // Drops the six characters of "$HOME/": "$HOME/Docs" with home "/home/u" gives
        // "/home/u/Docs".
        if (line.starts_with("$HOME/")) return home / std::string(line.substr(6));
        if (line.starts_with("/")) return std::filesystem::path(std::string(line));
        return std::nullopt;
    }
    return std::nullopt;
}

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the current folder stands in for the program's.
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::filesystem::path InstalledDataFolder() {
    std::error_code ec;
    if (const char* root = NonEmptyEnv("BRISQUEL_ROOT")) {
        auto candidate = std::filesystem::path(root) / "share" / "brisquel";
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
    return (PrefixOfProgramFolder(ProgramFolder()) / "share" / "brisquel").lexically_normal();
}

std::filesystem::path PrefixOfProgramFolder(const std::filesystem::path& folder) {
    // A trailing slash leaves an empty file name, so one more step up is needed: "/usr/bin/" and
    // "/usr/bin" both give "/usr".
    const auto normal = folder.lexically_normal();
    const auto parent = (normal.has_filename() ? normal : normal.parent_path()).parent_path();
    // For "/usr/lib/cups/filter" the parent is "/usr/lib/cups", and two more steps up give "/usr".
    if (parent.filename() == "cups" && parent.parent_path().filename() == "lib")
        return parent.parent_path().parent_path();
    return parent;
}

std::filesystem::path ProgramLibrary(std::string_view fileName) {
    const auto folder = ProgramFolder();
    const auto installed = PrefixOfProgramFolder(folder) / "lib" / fileName;
    std::error_code ec;
    if (std::filesystem::is_regular_file(installed, ec)) return installed;
    // Returned without a check, so the file may not exist.
    return folder / fileName;
}

}  // namespace brisquel::paths
