#include "common/Paths.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace brisquel::paths {
namespace {

const char* NonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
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
    if (const char* root = NonEmptyEnv("BRISQUEL_ROOT"))
        return std::filesystem::path(root) / absolute.relative_path();
    return absolute;
}

// One entry of the user-dirs.dirs file that desktop sessions keep: lines of the form
// NAME="$HOME/Folder" or NAME="/absolute/folder"; anything else is not used.
std::optional<std::filesystem::path> UserDirFromConfig(std::string_view name) {
    std::ifstream in(XdgFolder("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        std::string_view rest(line);
        if (!rest.starts_with(name) || rest.substr(name.size()).substr(0, 2) != "=\"") continue;
        rest.remove_prefix(name.size() + 2);
        const auto close = rest.find('"');
        if (close == std::string_view::npos) return std::nullopt;
        rest = rest.substr(0, close);
        if (rest.starts_with("$HOME")) return Home() / std::string(rest.substr(rest.size() > 5 ? 6 : 5));
        if (rest.starts_with("/")) return std::filesystem::path(std::string(rest));
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path MachineHiveFolder() {
    return BelowRoot("/var/lib/brisquel/registry");
}

std::filesystem::path UserHiveFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config") / "brisquel" / "registry";
}

std::filesystem::path RuntimeFolder() {
    return BelowRoot("/run/brisquel");
}

std::filesystem::path DataHomeFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path AppDataFolder(std::string_view program) {
    return DataHomeFolder() / "Brisquel" / std::string(program);
}

std::filesystem::path DocumentsFolder() {
    if (auto configured = UserDirFromConfig("XDG_DOCUMENTS_DIR")) return *configured;
    std::error_code ec;
    auto documents = Home() / "Documents";
    if (std::filesystem::is_directory(documents, ec)) return documents;
    return Home();
}

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::filesystem::path InstalledDataFolder() {
    std::error_code ec;
    if (const char* root = NonEmptyEnv("BRISQUEL_ROOT")) {
        auto candidate = std::filesystem::path(root) / "share" / "brisquel";
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
    return (ProgramFolder().parent_path() / "share" / "brisquel").lexically_normal();
}

}  // namespace brisquel::paths
