#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace brisquel::monitor {

// The log lines of refused requests, at a bounded rate: one line per user and reason in each
// interval, the next one telling how many like it were not written meanwhile. A user who sends
// refused requests as fast as he can costs the log a line every interval, not one per request.
// (A socket whose every line a user can bring about, refusal or not, logs them all through
// one, each kind of line a "reason" of its own.) Safe to use from several threads.
class RefusalLog {
public:
    using Clock = std::chrono::steady_clock;
    using Writer = std::function<void(const std::string& line)>;
    static constexpr std::chrono::milliseconds kInterval{10000};
    // Beyond this many users and reasons, those with nothing left to write are forgotten.
    static constexpr std::size_t kMaxKept = 256;

    // `what` names the log's owner in the lines that only give counts ("qovaslm: PORT").
    // Lines go to standard error unless `write` is given. `counted` names what the counts
    // count ("refusals").
    explicit RefusalLog(std::string what, Writer write = {}, std::chrono::milliseconds interval = kInterval,
                        std::string counted = "refusals");

    // One refusal of `uid` for `reason` (a short fixed text); `line` is what the log says of
    // it when it is written. Written when no line of that user for that reason was written in
    // the last interval; otherwise only counted.
    void Note(uid_t uid, std::string_view reason, const std::string& line,
              Clock::time_point now = Clock::now());
    // Writes the counts of the refusals not written yet (when the owner stops).
    void Flush();

private:
    struct Kept {
        Clock::time_point written;
        std::size_t unwritten = 0;
    };
    void Write(const std::string& line) const;
    void Forget();

    const std::string what_;
    const std::string counted_;
    const Writer write_;
    const std::chrono::milliseconds interval_;
    std::mutex mutex_;
    std::map<std::pair<uid_t, std::string>, Kept> kept_;
};

}  // namespace brisquel::monitor
