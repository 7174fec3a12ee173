/*
 * Tests paths by trying them on the file system: files are opened and closed again, and a folder
 * meant for writing gets a short-lived probe file. Extension tests compare text first, so a path
 * with the wrong ending is never opened. Both folder checks edit the caller's string, and the
 * added separator stays even when the check then fails.
 */
#include "jobmanager/run/FileChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <vector>

namespace brisquel::jobmanager {
namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for negative char values, which bytes above 127
        // can be.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool OpensForReading(const std::string& path) {
    // Non-blocking, so that a fifo named like a job file cannot hang the GUI thread.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    // A directory also opens read-only, so the type is checked too, on the open descriptor rather
    // than the path.
    bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

void AppendSeparator(std::string& folder) {
    // An empty folder stays empty; a separator here would turn it into "/", the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
}

}  // namespace

bool EndsWithNoCase(std::string_view path, std::string_view extension) {
    // The size test comes first because the unsigned subtraction would wrap for a shorter path.
    return path.size() >= extension.size() &&
           EqualNoCase(path.substr(path.size() - extension.size()), extension);
}

bool IsReadableFile(std::string_view path) {
    return OpensForReading(std::string(path));
}

bool IsValidFile(std::string_view path, std::string_view extension) {
    std::size_t dot = path.rfind('.');
    // "disc.v2.PRN" yields ".PRN", which matches ".prn".
    if (dot == std::string_view::npos || !EqualNoCase(path.substr(dot), extension)) return false;
    return OpensForReading(std::string(path));
}

bool IsValidLabelFile(std::string_view path) {
    for (std::string_view extension : kLabelExtensions) {
        if (IsValidFile(path, extension)) return true;
    }
    return false;
}

bool IsValidFolder(std::string& folder) {
    AppendSeparator(folder);
    if (folder.empty()) return false;
    // A unique name, so that probing never overwrites or removes a file of the user's.
    std::string probe = folder + "probe-XXXXXX";
    // mkstemp replaces the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(probe.begin(), probe.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(name.data());
    return true;
}

bool IsReadableFolder(std::string& folder) {
    AppendSeparator(folder);
    if (folder.empty()) return false;
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(folder.c_str(), R_OK | X_OK) == 0;
}

std::string GetFileName(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace brisquel::jobmanager
