#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>

#include "tests/e2e/E2eSupport.h"

namespace brisquel::test {

// A run of the job manager, timed: its start, its GO (the go= line read) and its end.
struct TimedRun {
    using Clock = std::chrono::steady_clock;
    DriveRun drive;
    Clock::time_point launched, go, ended;
    std::chrono::duration<double> FromGo() const { return ended - go; }
};

// What a test sees of a run under way.
struct DriveWatch {
    TimedRun::Clock::time_point launched;
    std::atomic<bool> loaded{false}, went{false}, ended{false};
};

// Drives `queue` through the job manager (`bin`'s trundlebay-drive, outside prints refused, as
// the site's setting) while `beside` runs on the calling thread; the drive's lines go to
// `work`/drive.txt.
TimedRun DriveTimed(const std::filesystem::path& bin, const std::filesystem::path& work,
                    const std::filesystem::path& queue, const std::function<void(const DriveWatch&)>& beside);

}  // namespace brisquel::test
