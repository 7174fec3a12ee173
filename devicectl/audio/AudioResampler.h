#pragma once

#include <sndfile.h>

#include <filesystem>
#include <string>

#include "devicectl/audio/AudioFirstPass.h"
#include "devicectl/audio/AudioTypes.h"
#include "devicectl/audio/ProgressReporter.h"
#include "devicectl/audio/SndFile.h"

namespace brisquel::audio {

// Both passes. After the first, reads the scratch back, scales every sample so that the
// largest magnitude is full scale (a silent source is copied as it is), clamps and writes it
// to `output`. Progress 50 to 100. A ratio of 1 leaves the scratch file alone: the first pass
// only measures the source, and the second reads it again and writes the output straight
// from it, with the same result. Answering 0 to a progress report ends with Cancelled; a
// libsamplerate or libsndfile failure with Failed and the reason in `error`.
ConversionStatus ResampleAudio(const std::filesystem::path& sourcePath, SndFile& source, int scratchFd,
                               SndFile& output, sf_count_t expectedFrames, int converterType, double ratio,
                               int sourceChannels, float gain, const ConversionOptions& options,
                               ProgressReporter& progress, std::string* error);

}  // namespace brisquel::audio
