/*
 * Builds the texts and percentages that show the progress of a job and its discs. The functions
 * keep no state: each turns the numbers of one event into a string, or reports that it has no text
 * for that kind or reason. Queue progress also yields a bar position, and the no-progress question
 * is passed on to the device library's own text function.
 */
#include "jobmanager/callbacks/ProgressTexts.h"

#include <algorithm>

#include "devicectl/exports/CallbackProtocol.h"
#include "devicectl/exports/NoProgressTexts.h"

namespace brisquel::jobmanager {

namespace Robot = rondelinectrl::RobotEventKind;
namespace Disc = rondelinectrl::DiscEventKind;

namespace {

std::string Decimal(std::uint64_t n) {
    return std::to_string(n);
}

}  // namespace

QueueStatus QueueProgressStatus(std::uint32_t kind, std::uint32_t code, std::uint32_t value) {
    const bool twoSteps = kind == Robot::NewDiscPrinted;
    // With two steps per disc, codes 2 and 3 both belong to disc 2.
    const std::uint32_t disc = twoSteps ? code / 2 + 1 : code;
    // Must come before the arithmetic, because this value marks a run without an end and is not a
    // real quantity. The missing percentage tells the caller there is no bar.
    if (value == Robot::ContinuousQuantity) return {"Processing Disc " + Decimal(disc), std::nullopt};
    // A quantity of 0 would divide by zero; the bar then stays empty.
    const double steps = (twoSteps ? 2.0 : 1.0) * value;
    // Example for two steps per disc: code 3 with quantity 4 gives 8 steps and 37.5, which the
    // cast cuts to 37. The clamp below holds a code beyond the last step at 100.
    const double percent = steps > 0 ? 100.0 / steps * code : 0.0;
    return {"Disc " + Decimal(disc) + " of " + Decimal(value),
            static_cast<int>(std::clamp(percent, 0.0, 100.0))};
}

std::string DiscProgressText(std::uint32_t kind, std::uint32_t percent, std::uint32_t kilobytesPerSecond,
                             std::uint32_t trackCount, std::uint32_t currentTrack, std::uint32_t sectionCount,
                             std::uint32_t currentSection) {
    std::string text;
    switch (kind) {
        case Disc::ReadProgress:
            text = "Reading: ";
            break;
        case Disc::WriteProgress:
            text = "Writing: ";
            break;
        case Disc::VerifyProgress:
            text = "Verifying: ";
            break;
        // Any kind but the three above is worded as padding, so the caller must pass progress
        // kinds only.
        default:
            text = "Padding: ";
            break;
    }
    // The track counter wins when both counts are set; with both at 0 the percentage follows the
    // prefix directly.
    if (trackCount != 0) {
        text += Decimal(currentTrack) + " of " + Decimal(trackCount) + " tracks  ";
    } else if (sectionCount != 0) {
        text += Decimal(currentSection) + " of " + Decimal(sectionCount) + " sections  ";
    }
    text += Decimal(percent) + "%";
    if (kilobytesPerSecond != 0) text += " (" + Decimal(kilobytesPerSecond) + " KB/s)";
    return text;
}

std::optional<std::string> DiscPhaseText(std::uint32_t kind, std::uint32_t code, std::uint32_t value) {
    // value counts from 0 and is shown from 1: value 2 with code 500 gives "Bad Block: Count:3,
    // LBA:500". The sum is done in 64 bits so that the largest value does not wrap to 0.
    auto counted = [&](const char* what) {
        return std::string(what) + " Count:" + Decimal(std::uint64_t{value} + 1) + ", LBA:" + Decimal(code);
    };
    switch (kind) {
        case Disc::FillingCache:
            return "Filling Cache...";
        case Disc::CacheFilled:
            return "Finished Filling Cache";
        case Disc::ClearingCache:
            return "Clearing Cache...";
        case Disc::CacheCleared:
            return "Finished Clearing Cache";
        case Disc::Formatting:
            return "Formatting...";
        case Disc::FormattingFinished:
            return "Finsihed Formatting";
        case Disc::Padding:
            return "Padding...";
        case Disc::PaddingFinished:
            return "Finished Padding";
        case Disc::BadBlock:
            return counted("Bad Block:");
        case Disc::EccBadBlock:
            return counted("ECC Bad Block:");
        case Disc::ReadRetry:
            return counted("Read Retry:");
        case Disc::LoadingTray:
            return "Loading...";
        case Disc::MountingDisc:
            return "Testing Unit Ready...";
        case Disc::EjectingTray:
            return "Ejecting...";
        case Disc::ClosingSession:
            return "Closing Session...";
        case Disc::FinalizingDisc:
            return "Finalizing Disc...";
        case Disc::DiscFinished:
            return "Disc Finished";
        default:
            return std::nullopt;
    }
}

bool WaitReasonTexts(std::uint32_t reason, std::string* action, std::string* text) {
    static constexpr const char* kActions[] = {"Ejecting Drive Tray...", "Loading Drive Tray...",
                                               "Mounting Disc...", "Getting Unit Status...",
                                               "Drive Tray Appears Empty..."};
    static constexpr const char* kTexts[] = {"No response from drive for", "No response from drive for",
                                             "No response from drive for", "No response from unit for",
                                             "Trying to mount disc for"};
    // Guards the array indexes, which are the reason less 1. On false neither output is touched;
    // on true both are written, so both pointers must be valid.
    if (reason < 1 || reason > 5) return false;
    *action = kActions[reason - 1];
    *text = kTexts[reason - 1];
    return true;
}

std::string NoProgressText(std::uint32_t seconds, std::uint32_t what) {
    return rondelinectrl::NoProgressTexts::Question(seconds, what);
}

}  // namespace brisquel::jobmanager
