#include "platform/burnkit/WritebackSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/burnkit/Libburn.h"

namespace brisquel::burnkit {

namespace {

// How often writing is started, and how far behind the bytes handed on it stays: libburn
// writes what it was handed in 32 KiB steps, so everything a megabyte back is in the file.
constexpr std::uint64_t kStepBytes = 1 << 20;
constexpr std::uint64_t kBehindBytes = 1 << 20;

struct Writeback {
    burn_source* inner;
    std::string file;
    std::uint64_t start;
    int fd = -1;  // opened at the first step: libburn makes the file when it starts writing
    bool opened = false;
    std::uint64_t handed = 0;
    std::uint64_t started = 0;  // bytes whose writing was started
};

Writeback& Of(burn_source* source) {
    return *static_cast<Writeback*>(source->data);
}

int Read(burn_source* source, unsigned char* buffer, int size) {
    Writeback& w = Of(source);
    burn_source* inner = w.inner;
    const int got = inner->version > 0 && inner->read_xt ? inner->read_xt(inner, buffer, size)
                                                         : inner->read(inner, buffer, size);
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

off_t GetSize(burn_source* source) {
    return Of(source).inner->get_size(Of(source).inner);
}

int SetSize(burn_source* source, off_t size) {
    burn_source* inner = Of(source).inner;
    return inner->set_size ? inner->set_size(inner, size) : 0;
}

void FreeData(burn_source* source) {
    Writeback* w = &Of(source);
    burn_source_free(w->inner);
    if (w->fd >= 0) ::close(w->fd);
    delete w;
}

int Cancel(burn_source* source) {
    burn_source* inner = Of(source).inner;
    return inner->version > 0 && inner->cancel ? inner->cancel(inner) : 0;
}

}  // namespace

burn_source* WritebackSource(burn_source* inner, const std::string& file, std::uint64_t startByte) {
    // libburn frees a source with free(), so it is made with calloc().
    auto* source = static_cast<burn_source*>(std::calloc(1, sizeof(burn_source)));
    if (!source) return inner;
    source->refcount = 1;
    source->version = 1;
    source->read = Read;
    source->read_xt = Read;
    source->get_size = GetSize;
    source->set_size = SetSize;
    source->free_data = FreeData;
    source->cancel = Cancel;
    source->data = new Writeback{inner, file, startByte};
    return source;
}

}  // namespace brisquel::burnkit
