/*
 * Translates between radio positions and job modes through two tables, one for each Advanced
 * setting. One direction indexes the table and the other searches it, so both follow from the same
 * order.
 */
#include "jobmanager/jobs/JobTypes.h"

#include "jobmanager/jobs/JobRecord.h"

#include <array>

namespace brisquel::jobmanager {
namespace {

constexpr std::array<std::int32_t, kJobTypePositions> kAdvancedModes = {
    kJobPrintOnly,   kJobDataBurn,   kJobAudioBurn, kJobMixedBurn, kJobDvdVideoBurn,
    kJobDiscToImage, kJobDiscToDisc, kJobStreaming, kJobAutoInsert};
constexpr std::array<std::int32_t, kJobTypePositions> kSimpleModes = {
    kJobPrintOnly,  kJobDataBurn,    kJobAudioBurn, kJobMixedBurn, kJobDvdVideoBurn,
    kJobDiscToDisc, kJobDiscToImage, kJobStreaming, kJobAutoInsert};

const std::array<std::int32_t, kJobTypePositions>& ModesByPosition(bool advanced) {
    return advanced ? kAdvancedModes : kSimpleModes;
}

}  // namespace

std::int32_t ConvertToMode(int position, bool advanced) {
    if (position < 0 || position >= kJobTypePositions) return -1;
    return ModesByPosition(advanced)[static_cast<std::size_t>(position)];
}

int ConvertToJobType(std::int32_t mode, bool advanced) {
    // Neither table holds kJobDataProjectBurn, so without this it would give -1. The way back
    // loses the difference: mode 2 gives position 1, and position 1 gives mode 1.
    if (mode == kJobDataProjectBurn) mode = kJobDataBurn;
    const auto& modes = ModesByPosition(advanced);
    for (int position = 0; position < kJobTypePositions; ++position) {
        if (modes[static_cast<std::size_t>(position)] == mode) return position;
    }
    return -1;
}

}  // namespace brisquel::jobmanager
