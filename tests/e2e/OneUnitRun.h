#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/VirtualUnitRig.h"
#include "tests/support/TempRoot.h"

namespace brisquel::test {

// Runs through the job manager on one virtual unit, made afresh by each StartUnit (so that the
// cases of a table each have their own): a work folder with the demo label, the unit's
// machine, its discs and the device library's event log.
class OneUnitRun : public ::testing::Test {
protected:
    static constexpr unsigned kActionMs = 100;  // each robot move

    static std::filesystem::path Bin() { return BuildDir() / "bin"; }

    // A unit with `blanks` blanks of `media` ("cd-r", or empty for the drives' own rewritable
    // DVDs) in its left basket, and a new work folder (work_) holding the demo label (label_).
    void StartUnit(const std::string& media, int blanks);

    std::vector<UnitDisc> Discs() const { return DiscsOfState(rig_->UnitRequest(0, "state")); }
    // The discs in the output basket, and how many are still in the left one.
    struct OutputAndLeft {
        std::vector<UnitDisc> output;
        int left = 0;
    };
    OutputAndLeft Baskets() const;
    // Whether a line of the event log holds `text`.
    bool Logged(const std::string& text) const;

    // Drives the queue file `queue` through the job manager on its own thread, what it printed
    // in `run`. Once the first disc's burn has begun (its medium holds bytes, so its image was
    // made) burner 0 is stalled, so that nothing after the write can go on; once the burn waits
    // on the stall, all its source was read and checked: `change` is made and the stall lifted.
    // False when the run ended before that.
    bool DriveChangingDuringTheFirstBurn(const std::filesystem::path& queue,
                                         const std::function<void()>& change, DriveRun& run);
    // The same, `change` made as soon as a read of `file` (its descriptor's position, looked
    // at over and over) has come to `at` bytes. False when the run ended before that.
    bool DriveChangingAsAReadPasses(const std::filesystem::path& queue, const std::filesystem::path& file,
                                    std::uint64_t at, const std::function<void()>& change, DriveRun& run);

    TempRoot root_;
    int units_ = 0;
    std::filesystem::path work_, label_, machine_;
    std::unique_ptr<VirtualUnitRig> rig_;
};

}  // namespace brisquel::test
