#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brisquel::monitor::testing {

// A program of the build run as the scheduler or an init system would run it: its own
// arguments, this process's environment plus `extraEnv` ("NAME=value"), standard input from
// `inputFd` (-1: /dev/null), standard error into `errorFile`.
class ChildRun {
public:
    ChildRun(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::vector<std::string>& extraEnv, int inputFd, const std::filesystem::path& errorFile);
    ~ChildRun();
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The exit status, or -1 when it was killed by a signal or did not end within `seconds`
    // (then it is killed).
    int Wait(int seconds = 120);
    void Signal(int number);

private:
    pid_t pid_ = -1;
};

// The lines of a file.
std::vector<std::string> Lines(const std::filesystem::path& file);

}  // namespace brisquel::monitor::testing
