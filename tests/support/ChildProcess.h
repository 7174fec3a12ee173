#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <sys/types.h>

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

// A process of `user` (its user, its own group alone) that runs `act` and reports what it
// returned ("not USER" when it could not become that user); when `stays`, it then keeps what
// it holds, running `meanwhile` again and again, until it is destroyed (killed, as any process
// of the user's can be). The constructor returns once `act` is done.
class UserChild {
public:
    UserChild(const char* user, const std::function<std::string()>& act, bool stays,
              const std::function<void()>& meanwhile);
    ~UserChild() { Stop(); }
    UserChild(const UserChild&) = delete;
    UserChild& operator=(const UserChild&) = delete;

    const std::string& report() const { return report_; }

    // Kills the process and waits for it.
    void Stop();

private:
    pid_t pid_ = -1;
    std::string report_;
};

}  // namespace brisquel::test
