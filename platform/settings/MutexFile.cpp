#include "platform/settings/MutexFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <utility>

namespace brisquel::settings {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kMagic[8] = {'b', 'r', 'q', 'm', 'u', 't', 'x', '1'};

// This boot's identity; empty where the system does not give one (then no mutex is taken for
// another boot's).
const std::string& BootId() {
    static const std::string id = [] {
        std::string text;
        std::ifstream("/proc/sys/kernel/random/boot_id") >> text;
        return text.substr(0, sizeof(MutexFileState::bootId) - 1);
    }();
    return id;
}

std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

timespec Timespec(Clock::time_point at) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    return {.tv_sec = static_cast<time_t>(ns / 1'000'000'000),
            .tv_nsec = static_cast<long>(ns % 1'000'000'000)};
}

MutexFileState* MapState(int fd) {
    void* memory = ::mmap(nullptr, sizeof(MutexFileState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<MutexFileState*>(memory);
}

void UnmapState(MutexFileState* state) {
    if (state != nullptr) ::munmap(state, sizeof(MutexFileState));
}

// Puts a fresh, unlocked mutex of this boot into the open new file `fd`.
bool Initialise(int fd) {
    if (::ftruncate(fd, sizeof(MutexFileState)) != 0) return false;
    MutexFileState* state = MapState(fd);
    if (state == nullptr) return false;
    std::memcpy(state->magic, kMagic, sizeof kMagic);
    state->mutexBytes = sizeof(pthread_mutex_t);
    std::strncpy(state->bootId, BootId().c_str(), sizeof state->bootId - 1);
    pthread_mutexattr_t attributes;
    int err = ::pthread_mutexattr_init(&attributes);
    if (err == 0) {
        ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        ::pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
        err = ::pthread_mutex_init(&state->mutex, &attributes);
        if (err == ENOTSUP) {
            // No priority-inheriting mutexes here: a robust one still orders the writers,
            // though a waiter may be passed by one that locks again at once.
            ::pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
            err = ::pthread_mutex_init(&state->mutex, &attributes);
        }
        ::pthread_mutexattr_destroy(&attributes);
    }
    UnmapState(state);
    if (err != 0) {
        errno = err;
        return false;
    }
    // On the disk before it is in place: a file cut short by a crash would only be stale.
    return ::fsync(fd) == 0;
}

}  // namespace

MutexFile::~MutexFile() {
    Release();
}

MutexFile::MutexFile(MutexFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      state_(std::exchange(other.state_, nullptr)),
      held_(std::exchange(other.held_, false)) {}

MutexFile& MutexFile::operator=(MutexFile&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::move(other.fd_);
        state_ = std::exchange(other.state_, nullptr);
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

void MutexFile::Release() {
    Unlock();
    UnmapState(std::exchange(state_, nullptr));
    fd_ = UniqueFd();
}

MutexFile MutexFile::Map(UniqueFd fd, Check* check, std::string* why) {
    MutexFile file;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        *check = Check::Failed;
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        *check = Check::Refused;
        *why = "is not a regular file";
        return file;
    }
    if (info.st_nlink != 1) {
        *check = Check::Refused;
        *why = "has another name too";
        return file;
    }
    *check = Check::Stale;
    if (info.st_size != static_cast<off_t>(sizeof(MutexFileState))) return file;
    // Looked at before it is mapped, so that no other file's bytes are ever written.
    MutexFileState header{};
    if (::pread(fd.get(), &header, offsetof(MutexFileState, mutex), 0) !=
            static_cast<ssize_t>(offsetof(MutexFileState, mutex)) ||
        std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 ||
        header.mutexBytes != sizeof(pthread_mutex_t) ||
        std::strncmp(header.bootId, BootId().c_str(), sizeof header.bootId) != 0)
        return file;
    file.state_ = MapState(fd.get());
    if (file.state_ == nullptr) {
        *check = Check::Failed;
        return file;
    }
    file.fd_ = std::move(fd);
    *check = Check::Usable;
    return file;
}

int MutexFile::Lock(Clock::time_point deadline) {
    const timespec until = Timespec(deadline);
    int err = ::pthread_mutex_clocklock(&state_->mutex, CLOCK_MONOTONIC, &until);
    if (err == EINVAL) {
        // A kernel without steady-clock waits on such mutexes: the wall clock's deadline, as
        // near as it can be said.
        timespec wall{};
        ::clock_gettime(CLOCK_REALTIME, &wall);
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        const std::int64_t at =
            wall.tv_sec * 1'000'000'000LL + wall.tv_nsec + std::max<std::int64_t>(left, 0);
        wall = {.tv_sec = static_cast<time_t>(at / 1'000'000'000),
                .tv_nsec = static_cast<long>(at % 1'000'000'000)};
        err = ::pthread_mutex_timedlock(&state_->mutex, &wall);
    }
    if (err == EOWNERDEAD) err = ::pthread_mutex_consistent(&state_->mutex);
    if (err != 0) return err;
    held_ = true;
    state_->takenAt.store(Now(), std::memory_order_relaxed);
    state_->takes.fetch_add(1, std::memory_order_release);
    return 0;
}

void MutexFile::Unlock() {
    if (held_) ::pthread_mutex_unlock(&state_->mutex);
    held_ = false;
}

UniqueFd MakeTemporaryLockFile(int folderFd, int access, std::string& name) {
    std::random_device random;
    UniqueFd file;
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        name = std::string(kLockFilePrefix) + std::to_string(::getpid()) + "-" + std::to_string(random());
        file = UniqueFd(::openat(folderFd, name.c_str(),
                                 access | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (!file.valid() && errno != EEXIST) return {};
    }
    return file;
}

UniqueFd MakeMutexFile(int folderFd, const struct stat& lock, bool replace) {
    std::string name;
    UniqueFd file = MakeTemporaryLockFile(folderFd, O_RDWR, name);
    if (!file.valid()) return {};
    // The lock file's owner and mode. Only root can give away a file; another writer keeps
    // it its own, with the folder's group when the folder is shared, as the lock file's is.
    struct stat made {};
    if (::fstat(file.get(), &made) == 0 && (made.st_uid != lock.st_uid || made.st_gid != lock.st_gid) &&
        ::fchown(file.get(), ::geteuid() == 0 ? lock.st_uid : static_cast<uid_t>(-1), lock.st_gid) != 0) {
        // Kept as made: the folder's writers can open it as they can open the lock file.
    }
    int err = 0;
    bool twoNames = false;
    if (::fchmod(file.get(), lock.st_mode & 0666) != 0 || !Initialise(file.get())) {
        err = errno;
    } else if (replace) {
        if (::renameat(folderFd, name.c_str(), folderFd, MutexFile::kFileName) != 0) err = errno;
    } else if (::renameat2(folderFd, name.c_str(), folderFd, MutexFile::kFileName, RENAME_NOREPLACE) != 0) {
        err = errno;
        if (err == EINVAL) {
            // A file system that cannot refuse to replace: a second name, then the first
            // one goes (an opener that meets both names tries again).
            err = ::linkat(folderFd, name.c_str(), folderFd, MutexFile::kFileName, 0) == 0 ? 0 : errno;
            twoNames = err == 0;
        }
    }
    if (err != 0 || twoNames) ::unlinkat(folderFd, name.c_str(), 0);
    if (err != 0) {
        errno = err;
        return {};
    }
    return file;
}

}  // namespace brisquel::settings
