#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace brisquel::test {

// What a child process returned, and whether it ended by itself before its deadline.
struct ChildRun {
    bool ended = false;
    int exitCode = -1;  // 99: could not become the user asked for
    std::string text;   // what `body` returned
};

// Runs `body` in a forked child process and collects the text it returns. With `user` (a
// name such as "lp") and when we are root, the child first becomes that user (its group
// only); otherwise it stays ours. A child still running after `deadline` is killed, so an
// operation that blocks shows as ended == false instead of hanging the test.
ChildRun RunInChild(const std::function<std::string()>& body, const char* user = nullptr,
                    std::chrono::milliseconds deadline = std::chrono::seconds(30));

}  // namespace brisquel::test
