#include "platform/burnkit/WritebackSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/burnkit/Libburn.h"
#include "platform/burnkit/WrappedSource.h"

namespace brisquel::burnkit {

namespace {

// How often writing is started, and how far behind the bytes handed on it stays: libburn
// writes what it was handed in 32 KiB steps, so everything a megabyte back is in the file.
constexpr std::uint64_t kStepBytes = 1 << 20;
constexpr std::uint64_t kBehindBytes = 1 << 20;

struct Writeback : WrappedSourceData {
    Writeback(burn_source* source, std::string path, std::uint64_t startByte)
        : file(std::move(path)), start(startByte) {
        inner = source;
    }
    ~Writeback() override {
        if (fd >= 0) ::close(fd);
    }

    std::string file;
    std::uint64_t start;
    int fd = -1;  // opened at the first step: libburn makes the file when it starts writing
    bool opened = false;
    std::uint64_t handed = 0;
    std::uint64_t started = 0;  // bytes whose writing was started
};

Writeback& Of(burn_source* source) {
    return static_cast<Writeback&>(WrappedData(source));
}

int Read(burn_source* source, unsigned char* buffer, int size) {
    Writeback& w = Of(source);
    const int got = ReadInner(w.inner, buffer, size);
    if (got <= 0) return got;
    w.handed += static_cast<std::uint64_t>(got);
    if (w.handed >= w.started + kStepBytes + kBehindBytes) {
        const std::uint64_t upTo = w.handed - kBehindBytes;
        if (!w.opened) {
            w.opened = true;
            // Only a file or a disk is pushed on; a pipe or a terminal is left alone (and not
            // waited for: the open does not block).
            w.fd = ::open(w.file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            struct stat info {};
            if (w.fd >= 0 &&
                (::fstat(w.fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)))) {
                ::close(w.fd);
                w.fd = -1;
            }
        }
        if (w.fd >= 0)
            ::sync_file_range(w.fd, static_cast<off_t>(w.start + w.started),
                              static_cast<off_t>(upTo - w.started), SYNC_FILE_RANGE_WRITE);
        w.started = upTo;
    }
    return got;
}

}  // namespace

burn_source* WritebackSource(burn_source* inner, const std::string& file, std::uint64_t startByte) {
    burn_source* source = WrapSource(std::make_unique<Writeback>(inner, file, startByte), Read);
    return source ? source : inner;
}

}  // namespace brisquel::burnkit
