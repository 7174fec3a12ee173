#pragma once

#include <linux/magic.h>
#include <sys/vfs.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace brisquel::test {

// A fresh folder on tmpfs (below /dev/shm), where no write-back ever moves a file's times: a
// write through a shared mapping there moves no stat field at all. Where /dev/shm is no tmpfs
// the folder is made below `otherwise`. Removed with everything in it on destruction.
class TmpfsFolder {
public:
    explicit TmpfsFolder(const std::filesystem::path& otherwise) {
        struct statfs shm {};
        const bool tmpfs = ::statfs("/dev/shm", &shm) == 0 && shm.f_type == TMPFS_MAGIC;
        std::string pattern =
            ((tmpfs ? std::filesystem::path("/dev/shm") : otherwise) / "sources-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TmpfsFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TmpfsFolder(const TmpfsFolder&) = delete;
    TmpfsFolder& operator=(const TmpfsFolder&) = delete;

    // Empty when it could not be made.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace brisquel::test
