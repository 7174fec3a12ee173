/*
 * Turns a StartInfo into what posix_spawn takes: checked texts, signal attributes, and an argv
 * that points into strings its SpawnArgv owns.
 */
#include "platform/process/SpawnParts.h"

#include <signal.h>

#include <algorithm>

namespace brisquel::process::detail {

std::optional<std::string> CheckStartInfo(const StartInfo& info) {
    if (!info.program.is_absolute()) return "Program path is not absolute: " + info.program.string();
    // An argv entry ends at its first NUL, so "a\0b" would reach the child as "a".
    auto holdsNul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
    if (holdsNul(info.program.string()) || holdsNul(info.workingFolder.string()) ||
        std::any_of(info.arguments.begin(), info.arguments.end(), holdsNul))
        return "A NUL byte cannot be passed to " + info.program.string();
    return std::nullopt;
}

void ResetChildSignals(posix_spawnattr_t& attributes, short flags) {
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, sig);
    // The mask and default set given below count only with these two flags; setflags replaces the
    // whole set, so the caller's flags go into the same call.
    posix_spawnattr_setflags(&attributes,
                             static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
}

SpawnArgv::SpawnArgv(const StartInfo& info) {
    strings_.reserve(info.arguments.size() + 1);
    strings_.push_back(info.program.string());
    strings_.insert(strings_.end(), info.arguments.begin(), info.arguments.end());
    // Pointers are taken only after the last insertion, since a reallocation would move the
    // strings and leave them dangling.
    for (auto& s : strings_) argv_.push_back(s.data());
    argv_.push_back(nullptr);
}

}  // namespace brisquel::process::detail
