#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace brisquel::settings {

// The time all the writes of one caller may spend waiting for keys' locks, together. The
// spooler's filter writes a printer's key a dozen times in one job, and the key's lock file is
// open to the filter's own account, which any filter it runs (reading untrusted documents) can
// hold or churn: with a budget the job's writes cost it at most that much, and once it is
// spent each write tries the lock once and fails at once if it is held. Shared by the copies
// of the keys that use it, from any thread.
class LockBudget {
public:
    explicit LockBudget(std::chrono::milliseconds total)
        : left_(std::chrono::duration_cast<std::chrono::microseconds>(total).count()) {}

    // What is left of the budget (never below zero).
    std::chrono::milliseconds Left() const;
    // Takes `waited` off what is left.
    void Spend(std::chrono::steady_clock::duration waited);

private:
    std::atomic<std::int64_t> left_;  // microseconds
};

}  // namespace brisquel::settings
