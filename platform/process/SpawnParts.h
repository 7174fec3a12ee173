#pragma once

#include <spawn.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"

// What every way of starting a program here shares: the checks of the start information, the
// spawn set-up as one owner, the child's signal state, and the argument vector.
namespace brisquel::process::detail {

// Empty when the program can be started as given; else why not (the error number is EINVAL):
// the path must be absolute, and no text may hold a NUL byte.
std::optional<std::string> CheckStartInfo(const StartInfo& info);

// The file actions and attributes of one posix_spawn call.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The child starts with no signal blocked and the usual signals at their defaults (the
// caller's blocked or ignored signals are not passed on), plus `flags`.
void ResetChildSignals(posix_spawnattr_t& attributes, short flags);

// argv for posix_spawn: the program, then the arguments, each as it stands.
class SpawnArgv {
public:
    explicit SpawnArgv(const StartInfo& info);
    const char* Program() const { return strings_.front().c_str(); }
    char* const* Data() { return argv_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> argv_;
};

}  // namespace brisquel::process::detail
