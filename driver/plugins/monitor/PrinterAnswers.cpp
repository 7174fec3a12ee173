/*
 * Remembers the printer's last reply to each question and when it was read. Keep takes in only a
 * reply that answers an item get, and replaces the older reply to the same question. Find returns
 * a copy with its time and leaves it to the caller to judge the age. Given is a separate tally
 * with a mutex of its own.
 */
#include "driver/plugins/monitor/PrinterAnswers.h"

#include <algorithm>
#include <utility>

#include "driver/plugins/common/BidiPacket.h"
#include "driver/plugins/common/StatusPackets.h"

namespace brisquel::monitor {
namespace {

// Questions match only when their bytes are all equal. The predicate views `request` without
// copying it, so it must not outlive those bytes.
auto Asking(std::span<const std::uint8_t> request) {
    return [request](const auto& entry) { return std::ranges::equal(entry.question, request); };
}

}  // namespace

void PrinterAnswers::Keep(std::span<const std::uint8_t> request, std::span<const std::uint8_t> reply,
                          std::uint64_t nowMs) {
    if (!driver::IsItemGet(request)) return;
    const driver::BidiPacket asked = driver::BidiPacket::Parse(request);
    if (!driver::BidiPacket::Parse(reply).Answers(asked)) return;
    std::lock_guard lock(mutex_);
    if (const auto it = std::find_if(kept_.begin(), kept_.end(), Asking(request)); it != kept_.end()) {
        it->answer = Kept{{reply.begin(), reply.end()}, nowMs};
        return;
    }
    // Reached only for a new question, so a newer reply to a known one pushes nothing out.
    if (kept_.size() >= kMaxKept) {
        kept_.erase(std::min_element(kept_.begin(), kept_.end(), [](const Entry& a, const Entry& b) {
            return a.answer.readMs < b.answer.readMs;
        }));
    }
    kept_.push_back(Entry{{request.begin(), request.end()}, Kept{{reply.begin(), reply.end()}, nowMs}});
}

std::optional<PrinterAnswers::Kept> PrinterAnswers::Find(std::span<const std::uint8_t> request) const {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(kept_.begin(), kept_.end(), Asking(request));
    if (it == kept_.end()) return std::nullopt;
    return it->answer;
}

void PrinterAnswers::Given::Note(std::uint64_t ageMs) {
    std::lock_guard lock(mutex_);
    ++count_;
    oldestMs_ = std::max(oldestMs_, ageMs);
}

std::pair<std::size_t, std::uint64_t> PrinterAnswers::Given::Take() {
    std::lock_guard lock(mutex_);
    // Both values are read and reset under one lock, so a Note made meanwhile counts in this take
    // or in the next, not in both.
    return {std::exchange(count_, 0), std::exchange(oldestMs_, 0)};
}

}  // namespace brisquel::monitor
