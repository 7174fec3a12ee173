/*
 * Passes rising percentages to the sink and drops the rest: after 40, another 40 returns true
 * without a call.
 */
#include "devicectl/audio/ProgressReporter.h"

namespace brisquel::audio {

bool ProgressReporter::Report(std::uint32_t percent) {
    if (static_cast<std::int64_t>(percent) <= last_) return true;
    last_ = percent;
    return !sink_ || sink_(percent, 0) != 0;
}

void ProgressReporter::Finish(ConversionStatus status) {
    if (sink_) sink_(100, static_cast<std::uint32_t>(status));
}

}  // namespace brisquel::audio
