#pragma once

// The robot controller program of the virtual unit on a pseudo-terminal of its own, for
// tests that run the loaded library's start-up.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/TempRoot.h"

extern char** environ;

namespace hardwaretest {

// sim-robot on its pseudo-terminal, stopped at the end.
class SimRobot {
public:
    explicit SimRobot(const char* version) {
        const std::string path = (brisquel::test::BuildDir() / "bin" / "sim-robot").string();
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("--version"),
                        const_cast<char*>(version), nullptr};
        if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (::poll(&p, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') pty_ += c;
        ::close(out[0]);
    }
    ~SimRobot() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    const std::string& Pty() const { return pty_; }

private:
    pid_t pid_ = -1;
    std::string pty_;
};

}  // namespace hardwaretest
