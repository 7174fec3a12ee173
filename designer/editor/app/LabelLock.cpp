/*
 * Holds an flock through an open descriptor; closing that descriptor releases the lock.
 */
#include "designer/editor/app/LabelLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisquel::designer {

LabelLock::~LabelLock() {
    Unlock();
}

void LabelLock::Unlock() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool LabelLock::Lock(const std::filesystem::path& path, std::string* error) {
    Unlock();
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
            if (error != nullptr) *error = std::strerror(errno);
            if (fd >= 0) ::close(fd);
            return false;
        }
        struct stat locked {
        }, named{};
        // If the path named inode 10 at open and a save renamed inode 11 into place during the
        // wait, the numbers differ and the loop starts again. A path that has vanished also loops,
        // and the next open then fails.
        if (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino) {
            fd_ = fd;
            return true;
        }
        ::close(fd);
    }
}

}  // namespace brisquel::designer
