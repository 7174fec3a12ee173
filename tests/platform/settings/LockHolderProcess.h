#pragma once

// A process that takes a key's lock and keeps it until it is killed, as a stopped or stuck
// writer would.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/settings/Key.h"
#include "platform/settings/LockedFolder.h"
#include "platform/settings/UniqueFd.h"

namespace brisquel::test {

class LockHolderProcess {
    using Hive = settings::Hive;
    using Key = settings::Key;
    using LockedFolder = settings::LockedFolder;
    using UniqueFd = settings::UniqueFd;

public:
    enum class As {
        ThisVersion,     // a writer of this version: the mutex, then the flock
        EarlierVersion,  // a writer of an earlier version: the flock of the lock file alone
    };

    // Returns once the child holds the lock; held() is false when it could not take it.
    LockHolderProcess(Hive hive, const std::string& keyPath, As as) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            Key key(hive, keyPath);
            if (!key.SetDword("held", 1)) ::_exit(1);  // the key's folder and its lock files
            LockedFolder folder;
            UniqueFd lockFile;
            bool locked = false;
            if (as == As::ThisVersion) {
                std::vector<std::string> steps;
                for (auto part = key.folder().lexically_relative(Root(hive)); const auto& step : part)
                    steps.push_back(step.string());
                locked = folder.Open(Root(hive), steps, false, nullptr) == LockedFolder::OpenResult::Locked;
            } else {
                lockFile = UniqueFd(
                    ::open((key.folder() / LockedFolder::kLockFileName).c_str(), O_RDONLY | O_CLOEXEC));
                locked = lockFile.valid() && ::flock(lockFile.get(), LOCK_EX) == 0;
            }
            if (::write(ready[1], locked ? "y" : "n", 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char answer = 'n';
        held_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~LockHolderProcess() { Kill(); }
    LockHolderProcess(const LockHolderProcess&) = delete;
    LockHolderProcess& operator=(const LockHolderProcess&) = delete;

    bool held() const { return held_; }

    // Ends the holder at once, in the middle of its hold.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    // The hive folder of a key is its folder less its path's steps.
    static std::filesystem::path Root(Hive hive) { return Key(hive, "").folder(); }

    pid_t pid_ = -1;
    bool held_ = false;
};

}  // namespace brisquel::test
