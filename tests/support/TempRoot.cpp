#include "tests/support/TempRoot.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace brisquel::test {

TempRoot::TempRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brisquel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Like the folders it stands for (/var/lib, a home): others may pass it, though not list
    // it, so that a scheduler's filter user reaches a machine made below it.
    std::filesystem::permissions(path_, std::filesystem::perms(0711));
    for (const char* sub : {"home", "config", "data", "cache", "runtime"})
        std::filesystem::create_directories(path_ / sub);
    // A runtime folder is private to its user, as programs expect.
    std::filesystem::permissions(path_ / "runtime", std::filesystem::perms::owner_all);
    setenv("BRISQUEL_ROOT", path_.c_str(), 1);
    setenv("HOME", (path_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (path_ / "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (path_ / "runtime").c_str(), 1);
}

TempRoot::~TempRoot() {
    // BRISQUEL_TEST_KEEP=1 leaves the folder for a look after a failed run.
    if (const char* keep = std::getenv("BRISQUEL_TEST_KEEP"); keep != nullptr && *keep == '1') return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace brisquel::test
