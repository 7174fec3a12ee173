#pragma once

#include <cstdint>

#include "devicectl/audio/AudioTypes.h"

namespace brisquel::audio {

// Sends a conversion's percentages, each only when it is above the last one sent, and
// remembers whether the listener asked to stop.
class ProgressReporter {
public:
    explicit ProgressReporter(const ProgressSink& sink) : sink_(sink) {}

    // False when the listener answered 0 (stop).
    bool Report(std::uint32_t percent);
    // The closing report: code 100 with the status as its value; the answer is not heeded.
    void Finish(ConversionStatus status);

private:
    const ProgressSink& sink_;
    std::int64_t last_ = -1;
};

}  // namespace brisquel::audio
