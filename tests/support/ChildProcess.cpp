/*
 * Forks the test process to run a function apart from it and carries the text it returns back over
 * a pipe. RunInChild reads until end of file or the deadline and then reaps the child, while
 * UserChild reads a single line, after which the child may linger until Stop kills it. In both,
 * the parent closes its own write end before reading, because end of file comes only once no
 * process holds that end open.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace brisquel::test {

ChildRun RunInChild(const std::function<std::string()>& body, const char* user,
                    std::chrono::milliseconds deadline) {
    using namespace std::chrono_literals;
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
        if (user != nullptr && ::geteuid() == 0) {
            const passwd* who = ::getpwnam(user);
            // The groups change first, because after setuid the process no longer has the
            // privilege to change them.
            if (who == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(who->pw_gid) != 0 ||
                ::setuid(who->pw_uid) != 0)
                ::_exit(99);
        }
        const std::string text = body();
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildRun run;
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // The time left is worked out anew on each pass, so neither a signal nor a trickle of
        // output extends the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left <= 0ms) break;
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            run.ended = true;
            break;
        }
        run.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (!run.ended) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that died by a signal leaves exitCode at -1 although ended is true.
    if (run.ended && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

UserChild::UserChild(const char* user, const std::function<std::string()>& act, bool stays,
                     const std::function<void()>& meanwhile) {
    // Looked up before the fork: the child of a process with threads must not take locks.
    const passwd* who = ::getpwnam(user);
    if (who == nullptr) {
        report_ = std::string("not ") + user;
        return;
    }
    const uid_t uid = who->pw_uid;
    const gid_t gid = who->pw_gid;
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        const bool became =
            ::setgroups(1, &gid) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0;
        // The newline tells the parent that the report is complete, since a child that stays keeps
        // the pipe open and gives no end of file. A text with a newline of its own is therefore
        // cut there.
        const std::string text = (became ? act() : std::string("not ") + user) + "\n";
        if (::write(ready[1], text.data(), text.size()) < 0) ::_exit(1);
        if (!stays) ::_exit(0);
        for (;;) meanwhile();
    }
    ::close(ready[1]);
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') report_ += c;
    ::close(ready[0]);
    if (!stays) Stop();
}

void UserChild::Stop() {
    // The pid is -1 after a failed fork or an earlier Stop, and kill with -1 would signal every
    // process the caller may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace brisquel::test
