#pragma once

#include "common/Clock.h"
#include "platform/process/LineSplitter.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace brisquel::process {

struct StartInfo {
    std::filesystem::path program;        // absolute path; no search, never a shell
    std::vector<std::string> arguments;   // argv[1..], each passed as it stands
    std::filesystem::path workingFolder;  // empty: the caller's
};

enum class Outcome {
    Exited,       // ended by itself; exitCode holds its status
    Signalled,    // killed by a signal it did not get from us; signal holds it
    TimedOut,     // still running at the time limit, killed
    Cancelled,    // Cancel() was called, killed
    StartFailed,  // never ran; error (and errorNumber) say why
};

struct Result {
    Outcome outcome = Outcome::StartFailed;
    int exitCode = -1;    // Exited: the child's exit status; else -1
    int signal = 0;       // the signal that ended the child, if one did
    int errorNumber = 0;  // StartFailed: the errno of the failure
    std::string error;    // StartFailed: a message for the user

    bool Succeeded() const { return outcome == Outcome::Exited && exitCode == 0; }
};

const char* ToString(Outcome outcome);

// One child program with its standard output and standard error on one pipe (or on two, see
// StartInfo::onErrorLine), followed line by line. The child runs in a process group of its own, so a kill
// reaches what it started.
//
// One object runs one child: a second Start fails. Start and Wait belong to one thread;
// Cancel may be called from any thread at any time. Destroying a ChildProcess whose child
// still runs kills it (SIGKILL) and reaps it.
class ChildProcess {
public:
    struct Limits {
        std::chrono::milliseconds timeLimit{0};     // 0: none
        std::chrono::milliseconds killGrace{2000};  // SIGTERM first, SIGKILL after this
        std::size_t maxLineBytes = LineSplitter::kDefaultMaxLineBytes;
    };

    explicit ChildProcess(Clock& clock = SystemClock());
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (posix_spawn, no shell; standard input is /dev/null). False, with
    // the reason in *failure (outcome StartFailed), when it cannot run: a relative or missing
    // program, a NUL byte in the program or an argument, a working folder that cannot be
    // entered, no pipe.
    bool Start(const StartInfo& info, Result* failure = nullptr);

    // Called before Start: standard error goes to a pipe of its own and its lines come to
    // `onErrorLine` (to be logged), so Wait's lines hold only what the child wrote to standard
    // output. Without it both share one pipe. The handler runs on the thread that runs Wait.
    void SeparateErrors(LineSplitter::LineHandler onErrorLine) { onErrorLine_ = std::move(onErrorLine); }

    // The child's process id while it runs (0 before Start and after Wait).
    pid_t Pid() const { return pid_; }

    // Delivers every output line (a partial last line at the end) until the child has ended,
    // the time limit (counted from this call) passes or Cancel is called; everything the
    // child wrote is read, also after a kill. Output of programs that the child left running
    // is not waited for. Returns how the child ended.
    Result Wait(const LineSplitter::LineHandler& onLine, const Limits& limits);
    Result Wait(const LineSplitter::LineHandler& onLine) { return Wait(onLine, Limits{}); }

    // Asks a running Wait to kill the child (SIGTERM, then SIGKILL after the grace) and
    // return Cancelled; before Wait, Wait returns Cancelled at once after the kill.
    void Cancel();

private:
    void CloseAll();

    Clock& clock_;
    pid_t pid_ = 0;
    int pidFd_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    LineSplitter::LineHandler onErrorLine_;
    int wakeFd_ = -1;
    bool started_ = false;
    std::atomic<bool> cancelled_{false};
};

// Start and Wait in one call.
Result Run(const StartInfo& info, const LineSplitter::LineHandler& onLine,
           const ChildProcess::Limits& limits = {}, Clock& clock = SystemClock());

// Start and Wait in one call, standard output to `onLine`, standard error to `onErrorLine`.
Result RunSeparatingErrors(const StartInfo& info, const LineSplitter::LineHandler& onLine,
                           LineSplitter::LineHandler onErrorLine, const ChildProcess::Limits& limits = {},
                           Clock& clock = SystemClock());

}  // namespace brisquel::process
