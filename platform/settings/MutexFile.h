#pragma once

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings/UniqueFd.h"

namespace brisquel::settings {

// The temporary names of lock and mutex files being made. They hold a backslash, as the lock
// file's own name does, so they are never taken for a key; one found by a holder of the lock
// was left by a writer that died making it (a live one that lost it makes another).
inline constexpr std::string_view kLockFilePrefix = "\\lock.new-";

// A new file of mode 0600 in `folderFd` under a temporary name (kLockFilePrefix, the process
// and a random number), opened with `access` (O_RDONLY or O_RDWR); its name in `name`. Fails
// (errno set) on any error but a name already taken, which is tried again with another.
UniqueFd MakeTemporaryLockFile(int folderFd, int access, std::string& name);

// What a key's mutex file holds: a robust, process-shared mutex with priority inheritance,
// and who took it last. Priority inheritance makes the kernel queue the waiters and hand the
// mutex to the longest waiter when it is let go, so a writer that locks again at once does
// not pass the others. Robust: a holder that dies leaves the mutex to the next taker.
struct MutexFileState {
    char magic[8];
    std::uint32_t mutexBytes;  // sizeof(pthread_mutex_t) of the maker: every user must agree
    std::uint32_t reserved;
    // The boot the mutex belongs to: the owner a mutex names is a thread of that boot, and a
    // mutex left locked by a machine that stopped must not be taken for a live one.
    char bootId[40];
    pthread_mutex_t mutex;
    // How many times the mutex was taken, and when last (steady clock, in nanoseconds): a
    // waiter sees from them whether the holder changed while it waited.
    std::atomic<std::uint64_t> takes;
    std::atomic<std::int64_t> takenAt;
};

// A key's mutex file, open and mapped; the mutex is let go (when held) and the file unmapped
// on destruction. The file lies beside the key's lock file, with its owner and mode: the
// key's writers alone can open it, as they alone can open the lock file. They are trusted
// with its contents as with holding the lock.
class MutexFile {
public:
    // It holds a backslash, as the lock file's name does, so it never collides with a key.
    static constexpr const char* kFileName = "\\lock.mutex";

    enum class Check {
        Usable,
        Refused,  // not a regular file, or a file with another name too: `why` says so
        Stale,    // not a mutex of this boot (damaged, of another size, left by a restart)
        Failed,   // cannot be examined or mapped: errno says why
    };

    MutexFile() = default;
    ~MutexFile();
    MutexFile(MutexFile&& other) noexcept;
    MutexFile& operator=(MutexFile&& other) noexcept;
    MutexFile(const MutexFile&) = delete;
    MutexFile& operator=(const MutexFile&) = delete;

    // Examines the open file `fd` and maps it when it is Usable.
    static MutexFile Map(UniqueFd fd, Check* check, std::string* why);

    bool valid() const { return state_ != nullptr; }
    int fd() const { return fd_.get(); }
    const MutexFileState& state() const { return *state_; }

    // Takes the mutex, waiting until `deadline` at most: 0, ETIMEDOUT or the error. A mutex
    // whose holder died is made consistent and taken. Records the take.
    int Lock(std::chrono::steady_clock::time_point deadline);
    void Unlock();
    bool held() const { return held_; }

private:
    void Release();

    UniqueFd fd_;
    MutexFileState* state_ = nullptr;
    bool held_ = false;
};

// Makes a mutex file in the open folder `folderFd` with the owner and mode of the lock file
// described by `lock`: a new file under a temporary name is given them and its mutex, then
// renamed into place (over a stale one when `replace`, else only where none is). Nobody sees
// a file that is not ready. Returns it open, or sets errno (EEXIST: another writer made one).
UniqueFd MakeMutexFile(int folderFd, const struct stat& lock, bool replace);

}  // namespace brisquel::settings
