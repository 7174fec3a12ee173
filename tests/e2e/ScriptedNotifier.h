#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace brisquel::test {

// The user's notifier without a desktop: it registers with the monitor daemon as the notifier
// of this process's user and ends every status dialog the daemon shows with the result the
// test scripted for its dialog id (as the user would press a button), keeping the ids it was
// shown. Dialogs without a rule stay open, as they would on a desktop nobody watches.
class ScriptedNotifier {
public:
    explicit ScriptedNotifier(std::map<std::uint32_t, std::int32_t> results);
    ~ScriptedNotifier();
    ScriptedNotifier(const ScriptedNotifier&) = delete;
    ScriptedNotifier& operator=(const ScriptedNotifier&) = delete;

    // True once it has registered with the daemon (waits up to `seconds`).
    bool WaitRegistered(int seconds) const;
    std::vector<std::uint32_t> Shown() const;

private:
    void Serve();

    std::map<std::uint32_t, std::int32_t> results_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> registered_{false};
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> shown_;
    std::thread thread_;
};

}  // namespace brisquel::test
