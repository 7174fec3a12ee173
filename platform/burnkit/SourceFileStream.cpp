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
    std::shared_ptr<SourceFiles> files;
    SourceFiles::Place place;
    off_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    bool open = false;
    int fd = -1;  // a large file's while it is open; a small one is read whole and closed at once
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

// Reads up to `bytes` (at most the buffer's capacity) into the buffer from its start, fewer only
// at the end of the file; false on an error.
bool Fill(SourceFile& file, std::size_t bytes) {
    file.filled = file.at = 0;
    while (file.filled < bytes) {
        const ssize_t got = ::read(file.fd, file.buffer.get() + file.filled, bytes - file.filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        file.filled += static_cast<std::size_t>(got);
    }
    return true;
}

void Release(SourceFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    file.files->GiveBuffer(std::move(file.buffer), file.capacity);
    file.open = false;
}

int Open(IsoStream* stream) {
    SourceFile& file = Of(stream);
    if (file.open) return ISO_FILE_ALREADY_OPENED;
    const int fd = file.files->Open(file.place);
    if (fd < 0) return ErrorOfOpen(errno);
    // A small file is read whole now, one byte more than its size to see whether it grew.
    const bool small = file.size < static_cast<off_t>(kReadBytes);
    file.buffer = file.files->TakeBuffer(
        small ? std::max<std::size_t>(static_cast<std::size_t>(file.size) + 1, 2048) : kReadBytes,
        file.capacity);
    if (!file.buffer) {
        ::close(fd);
        return ISO_OUT_OF_MEM;
    }
    file.fd = fd;
    file.open = true;
    file.filled = file.at = 0;
    off_t now = 0;
    if (small) {
        if (!Fill(file, static_cast<std::size_t>(file.size) + 1)) {
            const int error = errno;
            Release(file);
            return ErrorOfOpen(error);
        }
        ::close(file.fd);
        file.fd = -1;
        now = static_cast<off_t>(file.filled);
    } else {
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            const int error = errno;
            Release(file);
            return ErrorOfOpen(error);
        }
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        now = info.st_size;
    }
    return now > file.size ? 2 : now < file.size ? 3 : 1;
}

int Close(IsoStream* stream) {
    SourceFile& file = Of(stream);
    if (!file.open) return ISO_FILE_NOT_OPENED;
    Release(file);
    return 1;
}

off_t GetSize(IsoStream* stream) {
    return Of(stream).size;
}

// Delivers count bytes, or fewer only at the end of the file.
int Read(IsoStream* stream, void* out, size_t count) {
    SourceFile& file = Of(stream);
    if (!file.open) return ISO_FILE_NOT_OPENED;
    if (!out) return ISO_NULL_POINTER;
    auto* to = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < count) {
        if (file.at == file.filled) {
            if (file.fd < 0 || !Fill(file, file.capacity)) {
                if (file.fd >= 0) return ISO_FILE_READ_ERROR;
                break;  // a small file, all of it handed out
            }
            if (file.filled == 0) break;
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
    if (file->open) Release(*file);
    delete file;
}

int UpdateSize(IsoStream* stream) {
    SourceFile& file = Of(stream);
    struct stat now {};
    if (::stat(file.files->PathOf(file.place).c_str(), &now) != 0) return ErrorOfOpen(errno);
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

iso_stream* NewSourceFileStream(std::shared_ptr<SourceFiles> files, SourceFiles::Place place,
                                const struct stat& info) {
    auto file = std::unique_ptr<SourceFile>(new (std::nothrow) SourceFile);
    if (!file) return nullptr;
    file->files = std::move(files);
    file->place = std::move(place);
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
