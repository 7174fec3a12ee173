#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace brisquel::monitor {

// The printer's last answer to each question about its items (an item get, of one item or all)
// and when it was read. While a file print holds the port a trusted user's question is
// answered from here, with the answer's age in the daemon's log. Safe to use from several
// threads.
class PrinterAnswers {
public:
    // Beyond this many questions the one answered longest ago is forgotten.
    static constexpr std::size_t kMaxKept = 64;

    struct Kept {
        std::vector<std::uint8_t> packet;
        std::uint64_t readMs = 0;  // on the session's clock
    };

    // Keeps `reply` as the answer to `request` when that is an item get and `reply` answers it.
    void Keep(std::span<const std::uint8_t> request, std::span<const std::uint8_t> reply,
              std::uint64_t nowMs);
    std::optional<Kept> Find(std::span<const std::uint8_t> request) const;

    // How many kept answers were given, and the oldest of them, until taken.
    class Given {
    public:
        void Note(std::uint64_t ageMs);
        // {answers, oldest age in ms}; counting starts again.
        std::pair<std::size_t, std::uint64_t> Take();

    private:
        std::mutex mutex_;
        std::size_t count_ = 0;
        std::uint64_t oldestMs_ = 0;
    };

private:
    struct Entry {
        std::vector<std::uint8_t> question;
        Kept answer;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> kept_;  // a few: looked through in turn
};

}  // namespace brisquel::monitor
