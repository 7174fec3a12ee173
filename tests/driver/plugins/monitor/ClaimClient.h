#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace brisquel::monitor::testing {

// What a user does on a port's claim socket.
struct ClaimScript {
    int connections = 1;  // opened at once and kept open
    bool claims = true;   // the first connection sends the claim and reads its reply
    int unread = 0;       // then sends this many "fed" questions and reads none of the replies
};

// What the user heard.
struct ClaimHeard {
    bool replied = false;  // the claim had a reply within 10 s
    std::uint32_t code = 0, value = 0, id = 0;
    std::int64_t replyMicros = -1;  // from the connect to the reply
    bool dropped = false;           // the daemon closed the first connection (within 30 s)
};

// A local user on a claim socket: a child process running as `uid` (with only the group `gid`)
// plays `script`, tells what it heard, and keeps its connections open until Leave. Only root
// can start one; the socket's folders must let the user through.
class ClaimClient {
public:
    ClaimClient(uid_t uid, gid_t gid, const std::filesystem::path& socket, ClaimScript script);
    ~ClaimClient();
    ClaimClient(const ClaimClient&) = delete;
    ClaimClient& operator=(const ClaimClient&) = delete;

    bool Started() const { return pid_ > 0; }
    // Waits until the script has been played: what it heard, or nothing when it failed.
    std::optional<ClaimHeard> Heard();
    // Closes the user's connections and waits for the child's end.
    void Leave();

private:
    pid_t pid_ = -1;
    int report_ = -1;  // the read end of the child's report
    int stay_ = -1;    // the write end the child waits on
};

}  // namespace brisquel::monitor::testing
