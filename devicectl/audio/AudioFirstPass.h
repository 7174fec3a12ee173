#pragma once

#include <sndfile.h>

#include <filesystem>
#include <string>

#include "devicectl/audio/AudioChunkResampler.h"
#include "devicectl/audio/AudioTypes.h"
#include "devicectl/audio/ProgressReporter.h"
#include "devicectl/audio/SndFile.h"

namespace brisquel::audio {

// True when the source can be cut into chunks: every frame can be sought to exactly
// (uncompressed samples or lossless blocks). Others are converted on one thread.
bool SourceSeeksExactly(const SF_INFO& info);

struct FirstPassResult {
    ConversionStatus status = ConversionStatus::Done;
    sf_count_t frames = 0;  // frames in the scratch file
    float peak = 0.0f;      // largest magnitude among them
};

// First pass: converts `source` (opened from `sourcePath`, which each further thread opens
// again) into stereo floats in the scratch file (ResampleChunk), exactly `expectedFrames`
// frames: the converter's surplus is dropped and its shortfall of a few frames padded with
// silence (a source far shorter than its header said stays short, and is then converted on
// one thread). With a scratch descriptor below 0 the frames are only measured. The chunks run
// on up to `options.threads` threads; progress 0 to 50 is sent on the caller's thread, and an
// answer of 0 stops every chunk (Cancelled).
FirstPassResult ResampleToScratch(const std::filesystem::path& sourcePath, SndFile& source,
                                  sf_count_t expectedFrames, const ResampleSettings& settings,
                                  const ConversionOptions& options, ProgressReporter& progress,
                                  std::string* error);

}  // namespace brisquel::audio
