/*
 * Translates two shell folder names into user folders ending in '/'; other names give an empty
 * string.
 */
#include "common/ShellFolder.h"

#include "common/Paths.h"

namespace brisquel {

std::string GetShellFolder(std::string_view valueName, bool doubleBackslash) {
    std::string folder;
    if (valueName == "AppData") {
        folder = paths::DataHomeFolder().string();
    } else if (valueName == "Personal") {
        folder = paths::DocumentsFolder().string();
    } else {
        return {};
    }
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    if (!doubleBackslash) return folder;
    std::string doubled;
    for (char c : folder) {
        doubled.push_back(c);
        // Only backslashes are doubled, slashes are not: /home/a\b/ becomes /home/a\\b/.
        if (c == '\\') doubled.push_back(c);
    }
    return doubled;
}

}  // namespace brisquel
