/*
 * Keeps count of waiting time in one atomic, charged by Spend and read by Left.
 */
#include "platform/settings/LockBudget.h"

#include <algorithm>

namespace brisquel::settings {

std::chrono::milliseconds LockBudget::Left() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::microseconds(std::max<std::int64_t>(left_.load(), 0)));
}

void LockBudget::Spend(std::chrono::steady_clock::duration waited) {
    const auto cost = std::chrono::duration_cast<std::chrono::microseconds>(waited).count();
    // Waits may push the count below zero; Left then reports zero.
    left_.fetch_sub(std::max<std::int64_t>(cost, 0));
}

}  // namespace brisquel::settings
