#include "platform/burnkit/SourceCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "platform/burnkit/FirstRead.h"
#include "platform/burnkit/JobSources.h"
#include "platform/burnkit/Libburn.h"
#include "platform/burnkit/SourceDigest.h"
#include "platform/burnkit/WrappedSource.h"

namespace brisquel::burnkit {

std::string ChangedWhileBurned(std::string_view what, std::string_view path) {
    return "The source (" + std::string(what) + ") changed while it was burned: " + std::string(path);
}

void SourceFault::Note(std::string message) {
    std::lock_guard lock(mutex_);
    if (found_.load(std::memory_order_relaxed)) return;
    message_ = std::move(message);
    found_.store(true, std::memory_order_release);
}

std::string SourceFault::Message() const {
    std::lock_guard lock(mutex_);
    return message_;
}

std::int32_t SourceFault::Outcome(std::int32_t result, KitError& error) const {
    if (!Found()) return result;
    return error.Set(kExceptionSourceChanged, Message());
}

namespace {

struct FaultStop : WrappedSourceData {
    std::shared_ptr<SourceFault> fault;
};

int ReadUnlessFault(burn_source* source, unsigned char* buffer, int size) {
    auto& stop = static_cast<FaultStop&>(WrappedData(source));
    if (stop.fault->Found()) return -1;
    const int got = ReadInner(stop.inner, buffer, size);
    // The fault is noted before the bytes that follow it are made: bytes read with the fault
    // seen now may be those.
    return stop.fault->Found() ? -1 : got;
}

struct CheckedFile {
    std::string path;
    int fd = -1;
    SourceStamp stamp;
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
    std::uint64_t done = 0;
    bool failed = false;
    std::shared_ptr<SourceFault> fault;
    // The run's record, which the bytes read are held to (none: a file the kit made itself).
    JobSources* jobSources = nullptr;
    SourceDigest digest;
    // The pieces whose bytes are held (HeldPieces), the one being read and its digest so far.
    HeldPieces held;
    std::size_t piece = 0;
    SourceDigest pieceDigest;

    ~CheckedFile() {
        if (fd >= 0) ::close(fd);
    }
    int Fail(std::string_view what) {
        failed = true;
        fault->Note(ChangedWhileBurned(what, path));
        return -1;
    }
};

// The held pieces that the bytes just read (`got` of them, from `start` in the file) reach
// into: digested, and each whose last bytes are among them held to the first disc's read.
int HoldPieces(CheckedFile& file, const unsigned char* buffer, std::uint64_t start, std::uint64_t got) {
    const std::uint64_t end = start + got;
    while (file.piece < file.held.pieces.size()) {
        const ImagePiece& piece = file.held.pieces[file.piece];
        const std::uint64_t pieceEnd = piece.offset + piece.bytes;
        if (piece.offset >= end) break;
        const std::uint64_t from = std::max(start, piece.offset), to = std::min(end, pieceEnd);
        if (from < to) file.pieceDigest.Add(buffer + (from - start), to - from);
        if (pieceEnd > end) break;
        // The image maker read the file: the first disc's piece is held to the file as it is now.
        const std::string_view change =
            HoldRead(*file.held.record, piece.path, 0, piece.bytes, file.pieceDigest.Value());
        file.pieceDigest.Restart();
        ++file.piece;
        if (!change.empty()) {
            file.failed = true;
            file.fault->Note(ChangedWhileBurned(change, piece.path));
            return -1;
        }
    }
    return 0;
}

CheckedFile& Of(burn_source* source) {
    return *static_cast<CheckedFile*>(source->data);
}

int ReadChecked(burn_source* source, unsigned char* buffer, int size) {
    CheckedFile& file = Of(source);
    if (file.failed) return -1;
    const std::uint64_t want = std::min<std::uint64_t>(size > 0 ? size : 0, file.bytes - file.done);
    std::uint64_t got = 0;
    while (got < want) {
        const ssize_t n =
            ::pread(file.fd, buffer + got, want - got, static_cast<off_t>(file.offset + file.done + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return file.Fail(std::string("read error: ") + std::strerror(errno));
        if (n == 0) {
            struct stat now {};
            if (::fstat(file.fd, &now) == 0 && now.st_size != file.stamp.size)
                return file.Fail("size " + std::to_string(file.stamp.size) + " bytes, now " +
                                 std::to_string(now.st_size));
            return file.Fail("it ended after " + std::to_string(file.offset + file.done + got) + " of " +
                             std::to_string(file.stamp.size) + " bytes");
        }
        got += static_cast<std::uint64_t>(n);
    }
    file.digest.Add(buffer, got);
    if (file.held.record) {
        if (const int failed = HoldPieces(file, buffer, file.offset + file.done, got)) return failed;
    }
    file.done += got;
    if (want > 0 && file.done == file.bytes) {
        struct stat now {};
        if (::fstat(file.fd, &now) != 0) return file.Fail(std::string("read error: ") + std::strerror(errno));
        if (const std::string change = SourceChange(file.stamp, now); !change.empty())
            return file.Fail(change);
        // The last bytes go out only when all of them are those the run's first disc read, and
        // that read was of one version of the file.
        if (file.jobSources) {
            if (const std::string_view change = HoldRead(*file.jobSources, file.fd, file.path, file.offset,
                                                         file.bytes, file.digest.Value());
                !change.empty())
                return file.Fail(change);
        }
    }
    return static_cast<int>(got);
}

off_t CheckedSize(burn_source* source) {
    return static_cast<off_t>(Of(source).bytes);
}

int KeepSize(burn_source*, off_t) {
    return 0;
}

void FreeChecked(burn_source* source) {
    delete &Of(source);
}

}  // namespace

burn_source* StopsOnSourceFault(burn_source* inner, std::shared_ptr<SourceFault> fault) {
    auto data = std::make_unique<FaultStop>();
    data->inner = inner;
    data->fault = std::move(fault);
    return WrapSource(std::move(data), ReadUnlessFault);
}

burn_source* CheckedFileSource(const std::string& path, std::uint64_t offset, std::int64_t bytes,
                               std::shared_ptr<SourceFault> fault, KitError& error, JobSources* jobSources,
                               const HeldPieces* pieces) {
    auto file = std::unique_ptr<CheckedFile>(new (std::nothrow) CheckedFile);
    if (!file) {
        error.Set(kExceptionSystem, "Cannot open " + path + ": out of memory", ENOMEM);
        return nullptr;
    }
    file->path = path;
    file->fault = std::move(fault);
    file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat info {};
    if (file->fd < 0 || ::fstat(file->fd, &info) != 0) {
        const int number = errno ? errno : ENOENT;
        // A file that is there but cannot be opened (its permissions, a share that went) fails
        // every disc of the run alike: it is a source that cannot be read, not the disc's fault.
        if (number != ENOENT && number != ENOMEM) {
            error.Set(kExceptionSourceChanged, CannotBeRead(path, number),
                      static_cast<std::uint32_t>(number));
            return nullptr;
        }
        error.Set(kExceptionSystem, "Cannot open " + path + ": " + std::strerror(number),
                  static_cast<std::uint32_t>(number));
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        error.Set(kExceptionSourceChanged, NotARegularFile(path));
        return nullptr;
    }
    file->stamp = SourceStamp::Of(info);
    file->offset = offset;
    file->bytes = bytes < 0 ? static_cast<std::uint64_t>(info.st_size) : static_cast<std::uint64_t>(bytes);
    file->jobSources = jobSources;
    if (pieces && pieces->record) file->held = *pieces;
    if (jobSources) {
        const auto audio = bytes < 0 ? std::nullopt : std::optional<std::uint64_t>(file->bytes);
        if (std::string change = jobSources->Take(path, file->stamp, audio); !change.empty()) {
            error.Set(kExceptionSourceChanged, std::move(change));
            return nullptr;
        }
    }
    if (offset + file->bytes > static_cast<std::uint64_t>(info.st_size)) {
        error.Set(kExceptionSourceChanged,
                  ChangedWhileBurned("size " + std::to_string(info.st_size) + " bytes, less than the " +
                                         std::to_string(offset + file->bytes) + " taken",
                                     path));
        return nullptr;
    }
    ::posix_fadvise(file->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // libburn frees a source with free(), so it is made with calloc().
    auto* source = static_cast<burn_source*>(std::calloc(1, sizeof(burn_source)));
    if (!source) {
        error.Set(kExceptionSystem, "Cannot open " + path + ": out of memory", ENOMEM);
        return nullptr;
    }
    source->refcount = 1;
    source->version = 1;
    source->read = ReadChecked;
    source->read_xt = ReadChecked;
    source->get_size = CheckedSize;
    source->set_size = KeepSize;
    source->free_data = FreeChecked;
    source->data = file.release();
    return source;
}

}  // namespace brisquel::burnkit
