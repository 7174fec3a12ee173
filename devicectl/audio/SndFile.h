#pragma once

#include <sndfile.h>

#include <filesystem>
#include <string>

namespace brisquel::audio {

// Owns one open libsndfile handle (closed on destruction) and the description it was opened
// with or found. Move-only; one thread at a time.
class SndFile {
public:
    SndFile() = default;
    ~SndFile();
    SndFile(SndFile&& other) noexcept;
    SndFile& operator=(SndFile&& other) noexcept;
    SndFile(const SndFile&) = delete;
    SndFile& operator=(const SndFile&) = delete;

    // Opens a file by path; for SFM_READ `info` may be left empty and is filled.
    static SndFile Open(const std::filesystem::path& path, int mode, SF_INFO info = {});
    // Opens on a descriptor that stays the caller's (not closed by Close()).
    static SndFile OpenFd(int fd, int mode, SF_INFO info);

    bool IsOpen() const { return handle_ != nullptr; }
    SNDFILE* get() const { return handle_; }
    const SF_INFO& info() const { return info_; }
    // libsndfile's reason for the last failure of this handle (or of the failed open).
    const std::string& openError() const { return openError_; }

    // Closes the handle; false when libsndfile reports an error on closing (a header that
    // could not be written).
    bool Close();

private:
    SNDFILE* handle_ = nullptr;
    SF_INFO info_{};
    std::string openError_;
};

}  // namespace brisquel::audio
