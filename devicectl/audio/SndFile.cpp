/*
 * Ties each libsndfile handle to one owning object that closes it. Both ways of opening return an
 * object even on failure; it then has a null handle and the reason as text. A move leaves null
 * behind, so the source closes nothing.
 */
#include "devicectl/audio/SndFile.h"

#include <limits>
#include <string>
#include <utility>

#include "common/UserFile.h"

namespace brisquel::audio {

SndFile::~SndFile() {
    Close();
}

SndFile::SndFile(SndFile&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      info_(other.info_),
      openError_(std::move(other.openError_)) {}

SndFile& SndFile::operator=(SndFile&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        info_ = other.info_;
        openError_ = std::move(other.openError_);
    }
    return *this;
}

SndFile SndFile::Open(const std::filesystem::path& path, int mode, SF_INFO info) {
    SndFile file;
    file.info_ = info;
    if (mode == SFM_READ) {
        // A file named in a user's project: a FIFO or a device must not hang the reader.
        std::string error;
        UniqueFd fd = OpenUserFile(path, &error, std::numeric_limits<std::size_t>::max());
        if (!fd) {
            file.openError_ = error;
            return file;
        }
        file.handle_ = sf_open_fd(fd.Get(), mode, &file.info_, SF_TRUE);
        // After a successful open libsndfile closes the descriptor together with the handle
        // (SF_TRUE), so the guard must give it up or it would be closed twice.
        if (file.handle_ != nullptr) fd.Release();
    } else {
        file.handle_ = sf_open(path.c_str(), mode, &file.info_);
    }
    if (file.handle_ == nullptr) file.openError_ = sf_strerror(nullptr);
    return file;
}

SndFile SndFile::OpenFd(int fd, int mode, SF_INFO info) {
    SndFile file;
    file.info_ = info;
    file.handle_ = sf_open_fd(fd, mode, &file.info_, SF_FALSE);
    if (file.handle_ == nullptr) file.openError_ = sf_strerror(nullptr);
    return file;
}

bool SndFile::Close() {
    if (handle_ == nullptr) return true;
    // The member becomes null before the close, so a later Close() returns true and does nothing.
    const int result = sf_close(std::exchange(handle_, nullptr));
    return result == 0;
}

}  // namespace brisquel::audio
