#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace brisquel::test {

// Another program holding a file mapped shared, as an editor or a database may, in a helper
// process of its own: Start maps pages of the file and writes each with the byte it holds (the
// file's bytes stay; its pages are dirty now, and its modification and change times move as
// the kernel marks them so). A later Write into those pages moves no stat field (size, times,
// device, inode) until the kernel writes them back (after vm.dirty_expire_centisecs), and no
// msync or reader's stat needs to happen; a reader of the file sees the new bytes at once.
class SharedMappingWriter {
public:
    SharedMappingWriter() = default;
    SharedMappingWriter(const SharedMappingWriter&) = delete;
    SharedMappingWriter& operator=(const SharedMappingWriter&) = delete;
    ~SharedMappingWriter() { Stop(); }

    // Maps `length` bytes of `path` from `offset` on (the pages that hold them) and writes them
    // as they are. False when the helper could not start, open, map or write.
    bool Start(const std::filesystem::path& path, std::uint64_t offset, std::size_t length) {
        Stop();
        const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        base_ = offset - offset % page;
        length_ = static_cast<std::size_t>(offset + length - base_);
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
        const std::string file = path.string();  // made before the fork: the helper allocates nothing
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            Helper(file.c_str(), ends[1]);
        }
        ::close(ends[1]);
        socket_ = ends[0];
        if (pid_ < 0) {
            Stop();
            return false;
        }
        return Replied();
    }

    // Writes `bytes` at `offset` of the file through the helper's mapping (within the pages
    // Start mapped); true once it is done.
    bool Write(std::uint64_t offset, std::string_view bytes) {
        if (pid_ <= 0 || offset < base_ || offset + bytes.size() > base_ + length_) return false;
        const std::uint64_t header[2] = {offset - base_, bytes.size()};
        return Send(header, sizeof header) && Send(bytes.data(), bytes.size()) && Replied();
    }

    // Ends the helper (its mapping goes with it).
    void Stop() {
        if (socket_ >= 0) ::shutdown(socket_, SHUT_WR);
        if (pid_ > 0) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
    }

private:
    // The helper: system calls only (it is forked from a process with threads).
    [[noreturn]] void Helper(const char* file, int parent) {
        // Nothing of the test's but its own end: a pipe the test waits to close stays its own.
        if (parent != 3 && ::dup2(parent, 3) != 3) ::_exit(1);
        ::close_range(4, ~0U, 0);
        const int commands = 3, replies = 3;
        const auto fail = [&] {
            const char no = '0';
            (void)!::write(replies, &no, 1);
            ::_exit(1);
        };
        const int fd = ::open(file, O_RDWR | O_CLOEXEC);
        if (fd < 0) fail();
        void* mapped =
            ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(base_));
        if (mapped == MAP_FAILED) fail();
        auto* bytes = static_cast<volatile char*>(mapped);
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        for (std::size_t at = 0; at < length_; at += page) bytes[at] = bytes[at];
        const char yes = '1';
        if (::write(replies, &yes, 1) != 1) ::_exit(1);
        for (;;) {
            std::uint64_t header[2];
            if (!ReadAll(commands, header, sizeof header)) ::_exit(0);
            if (header[0] + header[1] > length_) fail();
            // Straight from the pipe into the mapped pages.
            if (!ReadAll(commands, static_cast<char*>(mapped) + header[0], header[1])) fail();
            if (::write(replies, &yes, 1) != 1) ::_exit(1);
        }
    }

    static bool ReadAll(int fd, void* to, std::size_t bytes) {
        std::size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::read(fd, static_cast<char*>(to) + done, bytes - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool Send(const void* data, std::size_t bytes) {
        std::size_t done = 0;
        while (done < bytes) {
            // Not a signal when the helper is gone: a failure.
            const ssize_t n =
                ::send(socket_, static_cast<const char*>(data) + done, bytes - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool Replied() {
        char reply = 0;
        return ReadAll(socket_, &reply, 1) && reply == '1';
    }

    pid_t pid_ = -1;
    int socket_ = -1;  // the helper's commands go out and its replies come in on it
    std::uint64_t base_ = 0;
    std::size_t length_ = 0;
};

// Whether nothing a look at a file sees (size, modification and change times, device, inode)
// differs between `before` and `after`.
inline bool SameStatFields(const struct stat& before, const struct stat& after) {
    return before.st_size == after.st_size && before.st_dev == after.st_dev &&
           before.st_ino == after.st_ino && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == after.st_mtim.tv_nsec && before.st_ctim.tv_sec == after.st_ctim.tv_sec &&
           before.st_ctim.tv_nsec == after.st_ctim.tv_nsec;
}

}  // namespace brisquel::test
