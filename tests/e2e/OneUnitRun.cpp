/*
 * Sets up a fresh virtual unit for a test and drives a queue through the job manager while the
 * test's own thread changes something at a chosen moment of the run. StartUnit must come first,
 * since the other methods use the rig, work folder and machine folder it sets. Both drive methods
 * run the job manager on a second thread and share one atomic flag with it, which ends the wait if
 * the run finishes early. One picks its moment by stalling the burner, the other by following a
 * file's read position.
 */
#include "tests/e2e/OneUnitRun.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/burnkit/StdioStall.h"
#include "tests/support/ReadPosition.h"

namespace brisquel::test {
namespace {

// Stalls `burner`; once its drive waits on the stall (it reads the stall file each time it
// looks whether it may go on), makes `change`. Whether it was made; not when the run ended
// first.
bool ChangeOnceTheBurnWaits(const std::filesystem::path& burner, const std::atomic<bool>& ended,
                            const std::function<void()>& change) {
    std::string error;
    const auto until = burnkit::StallClock::now() + std::chrono::hours(1);
    EXPECT_TRUE(burnkit::WriteStdioStall(burner, until, &error)) << error;
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    EXPECT_GE(watch, 0);
    if (watch < 0) return false;
    // The stall file must exist before it can be watched, so it is written first; that write's own
    // open then raises no event, and the first event comes from a later open.
    const bool watched =
        ::inotify_add_watch(watch, (burner / burnkit::kStdioStallFile).c_str(), IN_OPEN) >= 0;
    EXPECT_TRUE(watched);
    const auto deadline = std::chrono::steady_clock::now() + kStateWait;
    bool waits = false;
    // Each poll lasts at most 200 ms, so a run that ends or a passed deadline is noticed soon even
    // if the file is never opened.
    while (watched && !waits && !ended && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{watch, POLLIN, 0};
        waits = ::poll(&ready, 1, 200) > 0;
    }
    ::close(watch);
    if (!waits) return false;
    change();
    return true;
}

}  // namespace

void OneUnitRun::StartUnit(const std::string& media, int blanks) {
    // The previous unit is destroyed before the next one is built; the counter gives each its own
    // folders, such as work-2 and machine-2.
    rig_.reset();
    work_ = root_ / ("work-" + std::to_string(++units_));
    std::filesystem::create_directories(work_);
    int status = -1;
    label_ = work_ / "demo.qlb";
    RunProgram(Bin() / "mkdemolabel", {label_.string()}, &status);
    ASSERT_EQ(status, 0);
    VirtualUnitRig::Options options;
    options.folder = root_ / ("machine-" + std::to_string(units_));
    options.buildBin = Bin();
    options.blanks = blanks;
    options.actionMs = kActionMs;
    options.media = media;
    machine_ = options.folder;
    rig_ = std::make_unique<VirtualUnitRig>(options);
    ASSERT_TRUE(rig_->Start()) << rig_->Error();
}

OneUnitRun::OutputAndLeft OneUnitRun::Baskets() const {
    OutputAndLeft baskets;
    for (const UnitDisc& disc : Discs()) {
        if (disc.place == "output") baskets.output.push_back(disc);
        baskets.left += disc.place == "left" ? 1 : 0;
    }
    return baskets;
}

bool OneUnitRun::Logged(const std::string& text) const {
    const auto log = EventLogLines(machine_);
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

bool OneUnitRun::DriveChangingDuringTheFirstBurn(const std::filesystem::path& queue,
                                                 const std::function<void()>& change, DriveRun& run) {
    std::atomic<bool> ended{false};
    std::thread driver([&] {
        run = DriveJobManager(Bin(), work_, {"--queue", "1", queue.string()});
        ended = true;
    });
    const std::filesystem::path burner = rig_->BurnerFolders().at(0);
    bool changed = false;
    while (!ended) {
        const auto discs = Discs();
        const bool burning = std::any_of(discs.begin(), discs.end(), [](const UnitDisc& d) {
            return d.place == "burner" && d.mediumBytes > 0;
        });
        if (!burning) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        changed = ChangeOnceTheBurnWaits(burner, ended, change);
        // Lifted even when the change was not made: the stall is written to last an hour, and the
        // join below would wait on it.
        burnkit::ClearStdioStall(burner);
        break;
    }
    // `run` is filled by the driver thread, so it may be read only after this join.
    driver.join();
    return changed;
}

bool OneUnitRun::DriveChangingAsAReadPasses(const std::filesystem::path& queue,
                                            const std::filesystem::path& file, std::uint64_t at,
                                            const std::function<void()>& change, DriveRun& run) {
    std::atomic<bool> ended{false};
    std::thread driver([&] {
        run = DriveJobManager(Bin(), work_, {"--queue", "1", queue.string()});
        ended = true;
    });
    const ReadPosition read(file);
    bool changed = false;
    while (!ended && !changed) {
        // There is no sleep between looks, so that a quick read is less likely to pass `at` and
        // finish unseen.
        if (const auto position = read.Now(); position && *position >= at) {
            change();
            changed = true;
        }
    }
    driver.join();
    return changed;
}

}  // namespace brisquel::test
