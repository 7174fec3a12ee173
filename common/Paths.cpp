#include "common/Paths.h"

#include <cstdlib>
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
    if (const char* root = NonEmptyEnv("BRISQUEL_ROOT")) return std::filesystem::path(root) / absolute.relative_path();
    return absolute;
}

}  // namespace

std::filesystem::path MachineHiveFolder() { return BelowRoot("/var/lib/brisquel/registry"); }

std::filesystem::path UserHiveFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config") / "brisquel" / "registry"; }

std::filesystem::path RuntimeFolder() { return BelowRoot("/run/brisquel"); }

std::filesystem::path AppDataFolder(std::string_view program) {
    return XdgFolder("XDG_DATA_HOME", ".local/share") / "Brisquel" / std::string(program);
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
