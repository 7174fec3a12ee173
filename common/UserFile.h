#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "common/ReadFileBytes.h"

namespace brisquel {

// An open descriptor, closed when the owner goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.Release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset();

private:
    int fd_ = -1;
};

// Opens for reading a file whose name came from a user or from a user's file (a label's data
// field, a picture, a job, project or template file). Only a regular file of at most maxBytes
// is accepted: the open never blocks (a FIFO without a writer, a terminal) and a device such
// as /dev/zero, a folder or a symbolic-link loop is refused at once. The descriptor is
// blocking again when returned. An empty descriptor with a reason in `error` (when given)
// otherwise.
UniqueFd OpenUserFile(const std::filesystem::path& path, std::string* error = nullptr,
                      std::size_t maxBytes = kMaxReadFileBytes);

// A relative name out of a user's file means a file beside that file: it is taken relative
// to `folder` (the folder of the file that names it), never to the process's working folder.
std::filesystem::path ResolveUserPath(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace brisquel
