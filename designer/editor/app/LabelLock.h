#pragma once

#include <filesystem>
#include <string>

namespace brisquel::designer {

// An exclusive flock on the file a path names, held until destroyed. A save replaces the
// label by renaming a new file into place, so after the lock is granted the path is checked
// to still name the locked file; when it does not, the new file is locked instead.
class LabelLock {
public:
    LabelLock() = default;
    ~LabelLock();
    LabelLock(const LabelLock&) = delete;
    LabelLock& operator=(const LabelLock&) = delete;

    bool Lock(const std::filesystem::path& path, std::string* error = nullptr);
    void Unlock();
    bool Locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace brisquel::designer
