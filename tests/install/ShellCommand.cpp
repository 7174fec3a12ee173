/*
 * Runs command lines through sh for the install tests, giving back the exit status and the merged
 * output.
 */
#include "tests/install/ShellCommand.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace brisquel::installtest {

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    // No escape works inside single quotes, so each one closes the quoting, adds \' and reopens
    // it: a'b becomes 'a'\''b'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

Outcome Shell(const std::string& command) {
    Outcome run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> chunk{};
    while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe))
        run.output.append(chunk.data(), n);
    const int status = ::pclose(pipe);
    // A command ended by a signal has no exit code and counts as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace brisquel::installtest
