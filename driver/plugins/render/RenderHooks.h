#pragma once

#include <array>
#include <cstdint>
#include <span>

// The calls that the job path makes into the rest of the driver at fixed points of a job:
// the printer checks before printing, the ink counters, the alignment record, the prompts.
// The defaults let the job go on and change nothing; the filter overrides what it has.
namespace brisquel::driver {

class RenderHooks {
public:
    virtual ~RenderHooks() = default;

    // Job start on a local bidi queue: true when the user cancelled the last job while the
    // printer could not be reached (the flag is cleared), and the job is dropped.
    virtual bool TakeCommNotAvailCanceled() { return false; }
    // The pre-print checks; false stops the job (they delete it themselves where the user
    // cancelled).
    virtual bool RunPrePrintChecks() { return true; }
    // Job start on a local bidi queue: true when the printer's state says it cannot print now
    // (the flag is cleared), and the job is dropped.
    virtual bool TakePrinterStateBlocked() { return false; }
    // The manual-feed prompt (request 1005); 2 cancels the job.
    virtual int ManualFeedPrompt() { return 1; }
    // The 7-byte alignment record for the imaging core (read after the cartridges are known
    // to the settings); false stops the job.
    virtual bool LoadAlignmentBytes(std::array<std::uint8_t, 7>& record) {
        record = {7, 7, 7, 7, 7, 7, 0};
        return true;
    }
    // The cartridge types of the left and right slot.
    virtual void ReadCartridges(std::uint32_t* left, std::uint32_t* right) {
        *left = 7;
        *right = 6;
    }
    // A local bidi queue sends the job-start packet through the monitor; false stops the job.
    virtual bool SendJobStartTransaction() { return true; }
    // Whether the job was cancelled (by the scheduler) while it waited.
    virtual bool Cancelled() const { return false; }
    // The ink used by a page just ended (C, M, Y, K, light m, light c dots), printed with the
    // job's ink set on the cartridges `left` and `right`.
    virtual void UpdateInkLevels(std::span<const std::uint32_t, 6> usage, std::uint32_t inkSet,
                                 std::uint32_t left, std::uint32_t right) {
        (void)usage;
        (void)inkSet;
        (void)left;
        (void)right;
    }
    // The ink-low check before a page.
    virtual void InkLowCheck() {}
};

}  // namespace brisquel::driver
