#include "platform/burnkit/SourceFileStream.h"

#include <fcntl.h>
#include <libisofs/libisofs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// The stream object's layout; libisofs hides it from C++ because its C name for the first
// member is a C++ keyword.
struct iso_stream {
    IsoStreamIface* interface;
    int refcount;
    void* data;
};

namespace brisquel::burnkit {

namespace {

// Large enough that a typical file takes one read, small enough to stay in the core's cache
// while its blocks are copied out.
constexpr std::size_t kReadBytes = 256 * 1024;

struct SourceFile {
    std::string path;
    off_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    std::size_t filled = 0;
    std::size_t at = 0;
};

SourceFile& Of(IsoStream* stream) {
    return *static_cast<SourceFile*>(stream->data);
}

// One id for every stream of this kind, taken from the library's counter as its interface asks.
unsigned int FilesystemId() {
    static const unsigned int id = ++iso_fs_global_id;
    return id;
}

int ErrorOfOpen(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return ISO_FILE_ACCESS_DENIED;
        case ENOENT:
        case ENOTDIR:
            return ISO_FILE_DOESNT_EXIST;
        case ENOMEM:
            return ISO_OUT_OF_MEM;
        default:
            return ISO_FILE_ERROR;
    }
}

int Open(IsoStream* stream) {
    SourceFile& file = Of(stream);
    if (file.fd >= 0) return ISO_FILE_ALREADY_OPENED;
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ErrorOfOpen(errno);
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        const int error = errno;
        ::close(fd);
        return ErrorOfOpen(error);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    file.capacity = static_cast<std::size_t>(std::clamp<off_t>(file.size, 2048, kReadBytes));
    file.buffer.reset(new (std::nothrow) char[file.capacity]);
    if (!file.buffer) {
        ::close(fd);
        return ISO_OUT_OF_MEM;
    }
    file.fd = fd;
    file.filled = file.at = 0;
    return now.st_size > file.size ? 2 : now.st_size < file.size ? 3 : 1;
}

int Close(IsoStream* stream) {
    SourceFile& file = Of(stream);
    if (file.fd < 0) return ISO_FILE_NOT_OPENED;
    ::close(file.fd);
    file.fd = -1;
    file.buffer.reset();
    return 1;
}

off_t GetSize(IsoStream* stream) {
    return Of(stream).size;
}

// Delivers count bytes, or fewer only at the end of the file.
int Read(IsoStream* stream, void* out, size_t count) {
    SourceFile& file = Of(stream);
    if (file.fd < 0) return ISO_FILE_NOT_OPENED;
    if (!out) return ISO_NULL_POINTER;
    auto* to = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < count) {
        if (file.at == file.filled) {
            ssize_t got;
            do {
                got = ::read(file.fd, file.buffer.get(), file.capacity);
            } while (got < 0 && errno == EINTR);
            if (got < 0) return ISO_FILE_READ_ERROR;
            if (got == 0) break;
            file.filled = static_cast<std::size_t>(got);
            file.at = 0;
        }
        const std::size_t take = std::min(count - done, file.filled - file.at);
        std::memcpy(to + done, file.buffer.get() + file.at, take);
        file.at += take;
        done += take;
    }
    return static_cast<int>(done);
}

int IsRepeatable(IsoStream*) {
    return 1;
}

void GetId(IsoStream* stream, unsigned int* fsId, dev_t* device, ino_t* inode) {
    const SourceFile& file = Of(stream);
    *fsId = FilesystemId();
    *device = file.device;
    *inode = file.inode;
}

void Free(IsoStream* stream) {
    SourceFile* file = &Of(stream);
    if (file->fd >= 0) ::close(file->fd);
    delete file;
}

int UpdateSize(IsoStream* stream) {
    SourceFile& file = Of(stream);
    struct stat now {};
    if (::stat(file.path.c_str(), &now) != 0) return ErrorOfOpen(errno);
    file.size = now.st_size;
    return 1;
}

IsoStream* GetInputStream(IsoStream*, int) {
    return nullptr;
}

IsoStreamIface kInterface = {
    3,  // up to cmp_ino; no clone_stream: the tree is never cloned
    {'u', 's', 'e', 'r'},
    Open,
    Close,
    GetSize,
    Read,
    IsRepeatable,
    GetId,
    Free,
    UpdateSize,
    GetInputStream,
    nullptr,  // cmp_ino: the library compares device and inode
    nullptr,
};

}  // namespace

iso_stream* NewSourceFileStream(std::string path, const struct stat& info) {
    auto file = std::unique_ptr<SourceFile>(new (std::nothrow) SourceFile);
    if (!file) return nullptr;
    file->path = std::move(path);
    file->size = info.st_size;
    file->device = info.st_dev;
    file->inode = info.st_ino;
    // The library frees a stream's object with free().
    auto* stream = static_cast<iso_stream*>(std::calloc(1, sizeof(iso_stream)));
    if (!stream) return nullptr;
    *stream = {&kInterface, 1, file.get()};
    file.release();
    return stream;
}

}  // namespace brisquel::burnkit
