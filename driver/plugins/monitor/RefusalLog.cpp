/*
 * Thins out repeated log lines by remembering, per uid and reason, when a line was last written
 * and how many were held back since. Note decides under the mutex but writes after releasing it,
 * so a slow writer does not hold up other threads' bookkeeping. Flush reports the leftover counts
 * in the same way.
 */
#include "driver/plugins/monitor/RefusalLog.h"

#include <cstdio>

namespace brisquel::monitor {

RefusalLog::RefusalLog(std::string what, Writer write, std::chrono::milliseconds interval,
                       std::string counted)
    : what_(std::move(what)), counted_(std::move(counted)), write_(std::move(write)), interval_(interval) {}

void RefusalLog::Write(const std::string& line) const {
    if (write_) {
        write_(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void RefusalLog::Note(uid_t uid, std::string_view reason, const std::string& line, Clock::time_point now) {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        std::pair<uid_t, std::string> key(uid, reason);
        auto it = kept_.find(key);
        if (it == kept_.end()) {
            if (kept_.size() >= kMaxKept) Forget();
            kept_.emplace(std::move(key), Kept{now, 0});
            text = line;
        } else if (now - it->second.written < interval_) {
            // The time stays that of the last written line, so a steady stream still gets through:
            // with a 10 s interval, notes at 0, 4, 9 and 12 s write the first, count two, and
            // write the last with "(2 more".
            ++it->second.unwritten;
            return;
        } else {
            text = line;
            if (it->second.unwritten > 0)
                text += " (" + std::to_string(it->second.unwritten) + " more like it not written)";
            it->second = Kept{now, 0};
        }
    }
    Write(text);
}

void RefusalLog::Flush() {
    std::map<std::pair<uid_t, std::string>, Kept> kept;
    {
        std::lock_guard lock(mutex_);
        // Emptying the map here keeps a second Flush from reporting the same counts again.
        kept.swap(kept_);
    }
    for (const auto& [key, entry] : kept) {
        if (entry.unwritten == 0) continue;
        Write(what_ + ": " + std::to_string(entry.unwritten) + " more " + counted_ + " of uid " +
              std::to_string(static_cast<long long>(key.first)) + " not written: " + key.second);
    }
}

// The caller holds the mutex.
void RefusalLog::Forget() {
    for (auto it = kept_.begin(); it != kept_.end();) {
        it = it->second.unwritten == 0 ? kept_.erase(it) : std::next(it);
    }
    // All still have counts to write: some of the counts go rather than the memory growing
    // with every new user.
    while (kept_.size() >= kMaxKept) kept_.erase(kept_.begin());
}

}  // namespace brisquel::monitor
