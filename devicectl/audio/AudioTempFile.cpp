/*
 * Owns a temporary file through its descriptor and its name, which can be given up separately:
 * Unlink removes the name while the descriptor stays open, and Reset, also run by the destructor,
 * closes and removes whatever is left.
 */
#include "devicectl/audio/AudioTempFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace brisquel::audio {

AudioTempFile::~AudioTempFile() {
    Reset();
}

AudioTempFile::AudioTempFile(AudioTempFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::exchange(other.path_, {})) {}

AudioTempFile& AudioTempFile::operator=(AudioTempFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is closed and deleted before the other one is taken over.
        Reset();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void AudioTempFile::Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    Unlink();
}

AudioTempFile AudioTempFile::Create(const std::filesystem::path& folder, const std::string& prefix,
                                    std::string* error) {
    AudioTempFile file;
    std::error_code ec;
    // The error code is not looked at, since a missing folder makes mkostemp fail and that error
    // is reported.
    std::filesystem::create_directories(folder, ec);
    const std::string pattern = (folder / (prefix + "XXXXXX")).string();
    // mkostemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr)
            *error = "cannot create a temporary file in " + folder.string() + ": " + std::strerror(errno);
        return file;
    }
    file.fd_ = fd;
    file.path_ = name.data();
    return file;
}

void AudioTempFile::Unlink() {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

bool AudioTempFile::Sync() const {
    return fd_ >= 0 && ::fsync(fd_) == 0;
}

}  // namespace brisquel::audio
