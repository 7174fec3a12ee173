#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace brisquel::test {

// Waits, up to a generous bound, until the clock that stamps the change times of the files in
// `file`'s folder has moved past `file`'s change time: the kernel takes that clock at a coarse
// step, so a change made within the same step as the last one would carry the same time. A
// scratch file beside `file` is changed until its change time is later. False when the bound
// passed or the scratch file could not be made.
inline bool WaitPastChangeTime(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return false;
    const std::filesystem::path scratch = file.string() + ".clock";
    const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const auto later = [&](const struct stat& now) {
        return now.st_ctim.tv_sec > info.st_ctim.tv_sec ||
               (now.st_ctim.tv_sec == info.st_ctim.tv_sec && now.st_ctim.tv_nsec > info.st_ctim.tv_nsec);
    };
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool passed = false;
    for (int mode = 0600; !passed && std::chrono::steady_clock::now() < bound; mode ^= 0200) {
        struct stat now {};
        if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || ::fstat(fd, &now) != 0) break;
        passed = later(now);
        if (!passed) ::sched_yield();
    }
    ::close(fd);
    ::unlink(scratch.c_str());
    return passed;
}

// Writes `bytes` over the file at `path` from `offset` into its own inode (pwrite: its size is
// kept when they end inside it), then puts its access and modification times back as they
// were: what a copy that keeps times leaves (cp -p onto the file, rsync --inplace -t, touch -r).
// Only the change time tells. Waits first until a write gets a change time of its own
// (WaitPastChangeTime). False when any step fails.
inline bool RewriteInPlace(const std::filesystem::path& path, std::uint64_t offset, std::string_view bytes) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !WaitPastChangeTime(path)) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool written = done == bytes.size() && ::fsync(fd) == 0;
    const timespec times[2] = {before.st_atim, before.st_mtim};
    const bool putBack = ::futimens(fd, times) == 0;
    ::close(fd);
    return written && putBack;
}

}  // namespace brisquel::test
