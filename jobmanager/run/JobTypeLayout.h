#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "jobmanager/jobs/JobTypes.h"
#include "jobmanager/run/PanelControl.h"

namespace brisquel::jobmanager {

// Kinds of job in the order of the position table.
enum JobKind : int {
    kKindPrintOnly,
    kKindDataBurn,
    kKindAudioBurn,
    kKindMixedBurn,
    kKindDvdVideoBurn,
    kKindDiscToImage,
    kKindDiscToDisc,
    kKindStreaming,
    kKindAutoInsert,
};

// The nine job-type radios (1127 to 1135) and which radio position stands for each kind.
struct JobTypeLayout {
    std::array<int, kJobTypePositions> positions{};        // by JobKind
    std::array<ControlState, kJobTypePositions> radios{};  // radio 1127 + index
};

// The job-type radios for the "Advanced" setting and the active unit's drive type: nine in
// advanced mode, six in simple mode (the sixth "Disc to Disc", 1133 to 1135 hidden, disabled
// and without caption); only "Print Only" is enabled for a unit whose drive type is 0.
// Nothing when the active unit has no queue list. The positions agree with ConvertToMode.
std::optional<JobTypeLayout> UpdateJobType(bool hasQueue, bool advanced, std::uint32_t driveType);

}  // namespace brisquel::jobmanager
