#pragma once

#include <filesystem>
#include <string>

namespace brisquel::audio {

// A new file with a unique name ("<prefix>XXXXXX") in a folder, opened for reading and
// writing. Removed with its descriptor on destruction unless Keep() was called. Move-only.
class AudioTempFile {
public:
    AudioTempFile() = default;
    ~AudioTempFile();
    AudioTempFile(AudioTempFile&& other) noexcept;
    AudioTempFile& operator=(AudioTempFile&& other) noexcept;
    AudioTempFile(const AudioTempFile&) = delete;
    AudioTempFile& operator=(const AudioTempFile&) = delete;

    // Creates the file (and the folder when missing); on failure the result is not open and
    // `error` says why.
    static AudioTempFile Create(const std::filesystem::path& folder, const std::string& prefix,
                                std::string* error);

    bool IsOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    // Removes the name now; the open descriptor stays usable (a scratch file that nobody
    // else needs to see, and that vanishes even if the process dies).
    void Unlink();
    // Forgets the name so that it is not removed (the file was renamed into place).
    void Keep() { path_.clear(); }
    // Flushes the data to the disk; false on an error.
    bool Sync() const;

private:
    void Reset();

    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace brisquel::audio
