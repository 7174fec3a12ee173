/*
 * Builds the job-type radios in one pass over a caption table, with a position table that matches
 * the captions of the chosen mode.
 */
#include "jobmanager/run/JobTypeLayout.h"

namespace brisquel::jobmanager {

std::optional<JobTypeLayout> UpdateJobType(bool hasQueue, bool advanced, std::uint32_t driveType) {
    if (!hasQueue) return std::nullopt;
    static constexpr std::array<const char*, kJobTypePositions> kAdvancedCaptions = {
        "Print Only",    "Data Burn",    "Audio Burn", "Mixed Burn", "DVDVideo Burn",
        "Disc to Image", "Disc to Disc", "Streaming",  "Auto Insert"};
    static constexpr std::array<const char*, kJobTypePositions> kSimpleCaptions = {
        "Print Only", "Data Burn", "Audio Burn", "Mixed Burn", "DVDVideo Burn", "Disc to Disc", "", "", ""};
    constexpr int kSimpleShown = 6;

    JobTypeLayout layout;
    // Kinds 5 and 6 trade places in simple mode: Disc to Disc takes position 5, the last one
    // shown, and Disc to Image gets position 6, whose radio is hidden.
    layout.positions = {0, 1, 2, 3, 4, advanced ? 5 : 6, advanced ? 6 : 5, 7, 8};
    const auto& captions = advanced ? kAdvancedCaptions : kSimpleCaptions;
    const bool drives = driveType != 0;
    for (int i = 0; i < kJobTypePositions; ++i) {
        const bool shown = advanced || i < kSimpleShown;
        // Position 0 needs no drive; the shown test keeps hidden radios disabled when there are
        // drives.
        const bool enabled = i == 0 || (shown && drives);
        layout.radios[i] = ControlState{shown, enabled, std::string(captions[i])};
    }
    return layout;
}

}  // namespace brisquel::jobmanager
