/*
 * Reads the tmpfiles.d entry from the source tree line by line and recreates the folders it lists
 * below a test root, each with its owner first and its mode last. A failure to set either ends the
 * work at once and leaves the folders made so far in place.
 */
#include "tests/support/InstalledLayout.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace brisquel::test {

bool LayOutInstalledFolders(const std::filesystem::path& root, std::string* error) {
    const std::filesystem::path entry =
        std::filesystem::path(BRISQUEL_SOURCE_ROOT) / "data/systemd/brisquel-tmpfiles.conf";
    std::ifstream in(entry);
    if (!in) {
        if (error != nullptr) *error = "cannot read " + entry.string();
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string type, path, mode, user, groupName;
        // Blank lines, lines of fewer than five words and types other than d are passed over.
        if (!(words >> type >> path >> mode >> user >> groupName) || type != "d") continue;
        // Joining an absolute path would replace the root, so the leading slash goes first:
        // /var/lib/x below /tmp/t becomes /tmp/t/var/lib/x.
        const std::filesystem::path folder = root / std::filesystem::path(path).relative_path();
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (::geteuid() == 0) {
            const passwd* owner = ::getpwnam(user.c_str());
            const group* team = ::getgrnam(groupName.c_str());
            if (owner == nullptr || team == nullptr ||
                ::chown(folder.c_str(), owner->pw_uid, team->gr_gid) != 0) {
                if (error != nullptr)
                    *error = "cannot give " + folder.string() + " to " + user + ":" + groupName;
                return false;
            }
        }
        // Another user may not set the group id of a group he is not in; the rest stands.
        if (::chmod(folder.c_str(), static_cast<mode_t>(std::stoul(mode, nullptr, 8))) != 0) {
            if (error != nullptr) *error = "cannot set the mode of " + folder.string();
            return false;
        }
    }
    return true;
}

}  // namespace brisquel::test
