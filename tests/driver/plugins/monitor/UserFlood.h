#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace brisquel::monitor::testing {

// What one flooding user heard.
struct FloodCounts {
    int sent = 0;
    int failed = 0;      // answered with the failure reply
    int busy = 0;        // answered with the busy reply
    int served = 0;      // answered with anything else
    int closed = 0;      // closed by the server without an answer
    int unanswered = 0;  // still without an answer when the user left
};

// A local user who floods a pipe socket: a child process running as `uid` keeps `parallel`
// connections with `request` sent open for `duration`, opening the next one as each is
// answered, then waits up to `drain` for the answers still due and leaves. Given several
// requests, each connection sends the next of them in turn. Only root can start one; the
// socket's folders must let the user through.
class UserFlood {
public:
    UserFlood(uid_t uid, const std::filesystem::path& socket, std::vector<std::uint8_t> request, int parallel,
              std::chrono::milliseconds duration, std::chrono::milliseconds drain)
        : UserFlood(uid, socket, std::vector<std::vector<std::uint8_t>>{std::move(request)}, parallel,
                    duration, drain) {}
    UserFlood(uid_t uid, const std::filesystem::path& socket, std::vector<std::vector<std::uint8_t>> requests,
              int parallel, std::chrono::milliseconds duration, std::chrono::milliseconds drain);
    ~UserFlood();
    UserFlood(const UserFlood&) = delete;
    UserFlood& operator=(const UserFlood&) = delete;

    bool Started() const { return pid_ > 0; }
    // Waits for the child's end: what it heard, or nothing when it failed.
    std::optional<FloodCounts> Wait();

private:
    pid_t pid_ = -1;
    int result_ = -1;  // the read end of the child's report
};

}  // namespace brisquel::monitor::testing
