// A child program for the process tests: each mode writes a known output or behaves in a
// known way, so the tests need no shell and no timing luck.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) std::exit(3);
        done += static_cast<std::size_t>(n);
    }
}

void WaitForFile(const char* path) {
    struct stat st {};
    while (::stat(path, &st) != 0) ::usleep(1000);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    if (mode == "args") {  // each argument on a line of its own
        for (int i = 2; i < argc; ++i) WriteAll(1, std::string(argv[i]) + "\n");
        return 0;
    }
    if (mode == "cwd") {
        char buffer[4096];
        if (::getcwd(buffer, sizeof buffer) == nullptr) return 3;
        WriteAll(1, std::string(buffer) + "\n");
        return 0;
    }
    if (mode == "flood") {  // <lines>: numbered 100-byte lines, alternately on stdout and stderr
        const long lines = std::strtol(argv[2], nullptr, 10);
        for (long i = 0; i < lines; ++i) {
            char line[128];
            std::snprintf(line, sizeof line, "%08ld%091d\n", i, 0);
            WriteAll(i % 2 == 0 ? 1 : 2, line);
        }
        return 0;
    }
    if (mode == "split") {  // "one\r", then the "\n" only once <file> exists
        WriteAll(1, "one\r");
        WaitForFile(argv[2]);
        WriteAll(1, "\ntwo\r\n");
        return 0;
    }
    if (mode == "exit") {  // <code>: a last line without its end, then that exit status
        WriteAll(1, "partial");
        return std::atoi(argv[2]);
    }
    if (mode == "hang") {  // "ready", then waits until killed
        WriteAll(1, "ready\n");
        for (;;) ::pause();
    }
    if (mode == "stubborn") {  // like hang, but ignores SIGTERM
        ::signal(SIGTERM, SIG_IGN);
        WriteAll(1, "ready\n");
        for (;;) ::pause();
    }
    if (mode == "orphan") {  // leaves a process behind that keeps the output open
        if (::fork() == 0) {
            ::alarm(30);  // never outlives a test that failed to kill it
            for (;;) ::pause();
        }
        WriteAll(1, "parent done\n");
        return 0;
    }
    if (mode == "abort") {
        ::signal(SIGABRT, SIG_DFL);
        ::abort();
    }
    return 2;
}
