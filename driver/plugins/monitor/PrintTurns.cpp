/*
 * Makes a user whose file print kept others from the port wait before his next one. Started opens
 * a record, KeptAway marks it, and Ended copies it to the record that WaitOf reads, all under one
 * mutex.
 */
#include "driver/plugins/monitor/PrintTurns.h"

#include <algorithm>

namespace brisquel::monitor {

void PrintTurns::Started(uid_t uid, std::uint64_t nowMs) {
    std::lock_guard lock(mutex_);
    running_ = true;
    current_ = Print{uid, nowMs, 0, false};
}

void PrintTurns::KeptAway(uid_t uid) {
    std::lock_guard lock(mutex_);
    if (running_ && uid != current_.uid) current_.keptOthers = true;
}

void PrintTurns::Ended(std::uint64_t nowMs) {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
    // An end before the start would make the unsigned difference in WaitOf wrap to a huge wait.
    current_.endMs = std::max(nowMs, current_.startMs);
    last_ = current_;
    ended_ = true;
}

std::uint64_t PrintTurns::WaitOf(uid_t uid, std::uint64_t nowMs) const {
    std::lock_guard lock(mutex_);
    if (!ended_ || last_.uid != uid || !last_.keptOthers) return 0;
    // After a print of 4000 ms that ended 1000 ms ago, 3000 ms are left; a print of 200 ms counts
    // as 1500.
    const std::uint64_t spacing = std::max<std::uint64_t>(last_.endMs - last_.startMs,
                                                          static_cast<std::uint64_t>(kLeastSpacing.count()));
    const std::uint64_t since = nowMs > last_.endMs ? nowMs - last_.endMs : 0;
    return since < spacing ? spacing - since : 0;
}

}  // namespace brisquel::monitor
