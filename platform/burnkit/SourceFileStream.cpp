#include "platform/burnkit/SourceFileStream.h"

#include <fcntl.h>
#include <libisofs/libisofs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/burnkit/FirstRead.h"
#include "platform/burnkit/JobSources.h"
#include "platform/burnkit/SourceDigest.h"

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
    SourceStamp stamp;  // as the file was when it was added
    bool open = false;
    int fd = -1;  // a large file's while it is open; a small one is read whole and closed at once
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    std::size_t filled = 0;
    std::size_t at = 0;
    off_t handed = 0;  // bytes handed to the library since the open
    // A large file's: of the bytes read since the open, up to the size (a small one is digested
    // at once as it is read whole).
    std::unique_ptr<SourceDigest> digest;
    off_t digested = 0;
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
// at the end of the file; false on an error. With `end` below `bytes`, a read that stops there,
// short of what it asked for, met the end of the file: no further read looks for it.
bool Fill(SourceFile& file, std::size_t bytes, std::size_t end = SIZE_MAX) {
    file.filled = file.at = 0;
    while (file.filled < bytes) {
        const ssize_t got = file.files->Read(file.fd, file.buffer.get() + file.filled, bytes - file.filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        file.filled += static_cast<std::size_t>(got);
        if (file.filled == end) break;
    }
    // Digested as read: the bytes the library is handed, none past the size.
    if (file.digest) {
        const auto take =
            std::min<std::size_t>(file.filled, static_cast<std::size_t>(file.size - file.digested));
        file.digest->Add(file.buffer.get(), take);
        file.digested += static_cast<off_t>(take);
    }
    return true;
}

void Release(SourceFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    file.files->GiveBuffer(std::move(file.buffer), file.capacity);
    file.open = false;
}

// Notes that the file changed (or could not be read) while the image was read, and fails the
// library's call: the image is not written with anything in place of the file's bytes.
int Changed(SourceFile& file, std::string_view what, int code = ISO_FILE_READ_ERROR) {
    file.files->Fault()->Note(ChangedWhileBurned(what, file.files->PathOf(file.place)));
    if (file.open) Release(file);
    return code;
}

std::string ReadError(int error) {
    return std::string("read error: ") + std::strerror(error);
}

// The file as it is now against the look taken when it was added; 0 when nothing changed.
int CheckNow(SourceFile& file, int fd) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return Changed(file, ReadError(errno));
    if (const std::string change = SourceChange(file.stamp, now); !change.empty())
        return Changed(file, change);
    return 0;
}

// Every byte read, before the last goes out (the file still open): held to the run's first
// disc's read of the file, or, being that read, to the file as it is now (FirstRead.h); none
// without a record of the run. 0 when the read is held.
int HoldBytes(SourceFile& file, std::uint64_t digest) {
    JobSources* record = file.files->Record();
    if (!record) return 0;
    const std::uint64_t size = static_cast<std::uint64_t>(file.size);
    if (const std::string_view change =
            HoldRead(*record, file.fd, file.files->PathOf(file.place), 0, size, digest);
        !change.empty())
        return Changed(file, change);
    return 0;
}

std::string Ended(const SourceFile& file, std::size_t at) {
    return "it ended after " + std::to_string(at) + " of " + std::to_string(file.size) + " bytes";
}

int Open(IsoStream* stream) {
    SourceFile& file = Of(stream);
    if (file.open) return ISO_FILE_ALREADY_OPENED;
    const int fd = file.files->Open(file.place);
    if (fd < 0) {
        const int error = errno;
        // Gone since it was added: it changed. There but not to be opened: it cannot be read,
        // which is no change of the file.
        if (error == ENOENT) {
            Changed(file, std::string("it cannot be opened: ") + std::strerror(error));
        } else {
            file.files->Fault()->Note(CannotBeRead(file.files->PathOf(file.place), error));
        }
        return ErrorOfOpen(error);
    }
    // A small file is read whole now, one byte more than its size to see whether it grew. A read
    // that ends at the size met the end then, and the look at the file after the read sees any
    // growth since, so no further read (a call for every small file) looks for the end.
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
    file.handed = 0;
    file.digested = 0;
    if (small) {
        if (!Fill(file, static_cast<std::size_t>(file.size) + 1, static_cast<std::size_t>(file.size)))
            return Changed(file, ReadError(errno));
        if (file.filled != static_cast<std::size_t>(file.size)) {
            struct stat now {};
            if (file.filled < static_cast<std::size_t>(file.size) || ::fstat(fd, &now) != 0)
                return Changed(file, Ended(file, file.filled));
            return Changed(
                file, "size " + std::to_string(file.size) + " bytes, now " + std::to_string(now.st_size));
        }
        // Read whole at its open: one look covers its identity and whether it changed meanwhile.
        if (const int changed = CheckNow(file, fd)) return changed;
        if (file.files->Record()) {
            if (const int changed = HoldBytes(file, SourceDigest::Of(file.buffer.get(), file.filled)))
                return changed;
        }
        ::close(file.fd);
        file.fd = -1;
    } else {
        if (const int changed = CheckNow(file, fd)) return changed;
        if (file.files->Record()) {
            if (!file.digest) file.digest = std::make_unique<SourceDigest>();
            file.digest->Restart();
        }
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return 1;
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

// Delivers count bytes, or fewer only at the end of the file (the size it had when it was added).
int Read(IsoStream* stream, void* out, size_t count) {
    SourceFile& file = Of(stream);
    if (!file.open) return ISO_FILE_NOT_OPENED;
    if (!out) return ISO_NULL_POINTER;
    auto* to = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < count && file.handed < file.size) {
        if (file.at == file.filled) {
            if (file.fd < 0) return Changed(file, Ended(file, static_cast<std::size_t>(file.handed)));
            if (!Fill(file, file.capacity)) return Changed(file, ReadError(errno));
            if (file.filled == 0) return Changed(file, Ended(file, static_cast<std::size_t>(file.handed)));
        }
        const std::size_t take = std::min(
            {count - done, file.filled - file.at, static_cast<std::size_t>(file.size - file.handed)});
        // A large file is looked at again when its last byte is about to go out.
        if (file.fd >= 0 && file.handed + static_cast<off_t>(take) == file.size) {
            if (const int changed = CheckNow(file, file.fd)) return changed;
            if (file.digest) {
                if (const int changed = HoldBytes(file, file.digest->Value())) return changed;
            }
        }
        std::memcpy(to + done, file.buffer.get() + file.at, take);
        file.at += take;
        file.handed += static_cast<off_t>(take);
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

// The size is the one the file had when it was added, and stays so: every disc of a job holds
// the bytes its sources held then, and a file whose size moved since is a change that its open
// or its last byte reports. Taking a new look from the path here would put a rewritten file's
// stamp in place of the record's.
int UpdateSize(IsoStream*) {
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
    file->stamp = SourceStamp::Of(info);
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
