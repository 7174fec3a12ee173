#include "common/ReadFileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisquel {
namespace {

bool Fail(std::string* error, const std::string& what, int code) {
    if (error) *error = what + ": " + std::strerror(code);
    return false;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

bool ReadFileBytes(const std::filesystem::path& path, std::string* bytes, std::string* error,
                   std::size_t maxBytes) {
    bytes->clear();
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return Fail(error, "Cannot open " + path.string(), errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return Fail(error, "Cannot read " + path.string(), errno);
    if (!S_ISREG(info.st_mode)) return Fail(error, "Cannot read " + path.string(), EISDIR);
    if (static_cast<std::size_t>(info.st_size) > maxBytes)
        return Fail(error, "Cannot read " + path.string(), EFBIG);

    // Read to the end rather than trusting the size: the file may grow or shrink meanwhile.
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(error, "Cannot read " + path.string(), errno);
        if (n == 0) return true;
        if (bytes->size() + static_cast<std::size_t>(n) > maxBytes) {
            bytes->clear();
            return Fail(error, "Cannot read " + path.string(), EFBIG);
        }
        bytes->append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace brisquel
