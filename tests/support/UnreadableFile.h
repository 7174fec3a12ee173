#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace brisquel::test {

// Makes the regular file at `path` one this process can no longer open for reading, without
// touching its content: its permissions taken away, or, for root (whom permissions do not
// stop), its name pointed at a regular file that even root may only write (a kernel setting).
// False when neither can be done.
inline bool MakeUnreadable(const std::filesystem::path& path) {
    if (::geteuid() != 0) return ::chmod(path.c_str(), 0) == 0;
    static const std::filesystem::path kWriteOnly = "/proc/sys/vm/drop_caches";
    struct stat info {};
    if (::stat(kWriteOnly.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::error_code error;
    std::filesystem::remove(path, error);
    std::filesystem::create_symlink(kWriteOnly, path, error);
    return !error;
}

}  // namespace brisquel::test
