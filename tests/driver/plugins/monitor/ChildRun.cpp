/*
 * Spawns a program with its own arguments, environment and redirected input and error output, then
 * polls for its end. The methods share pid_, which is positive only while there is a child not yet
 * reaped; Wait clears it on reaping, so neither Signal nor the destructor can hit a process that
 * has since been given the same number. The constructor reports no error: a failed spawn shows in
 * Started().
 */
#include "ChildRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace brisquel::monitor::testing {

ChildRun::ChildRun(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv, int inputFd,
                   const std::filesystem::path& errorFile) {
    std::vector<std::string> argStrings = {program.string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once argStrings is complete, since a growing vector would move
    // its strings.
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    const std::string error = errorFile.string();
    posix_spawn_file_actions_addopen(&actions, 2, error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn returns an error number, not -1, and does not search PATH, so the program must
    // be given as a path.
    if (::posix_spawn(&pid, argStrings[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
        pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ChildRun::~ChildRun() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

// Looks at the child before the clock, so even Wait(0) collects one that has already ended.
int ChildRun::Wait(int seconds) {
    if (pid_ <= 0) return -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // Death by a signal gives -1 like a timeout, but afterwards Started() is false here
            // and still true after a timeout.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= until) return -1;  // killed by the destructor
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ChildRun::Signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
}

std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    // A file that can't be opened gives no lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace brisquel::monitor::testing
