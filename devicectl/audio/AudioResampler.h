#pragma once

#include <sndfile.h>

#include <string>

#include "devicectl/audio/AudioTypes.h"
#include "devicectl/audio/ProgressReporter.h"
#include "devicectl/audio/SndFile.h"

namespace brisquel::audio {

// The two passes of a conversion.
//
// First pass: reads the source as float frames, resamples them by `ratio` with a libsamplerate
// converter of `converterType` (0 best ... 4 linear; a ratio of 1 copies), makes them stereo
// (mono to both channels; of more channels the first two are left and right and every
// further one goes to both at half weight), multiplies them by `gain` and writes them to
// `scratch` (float, two channels), tracking the largest magnitude. The scratch gets exactly
// `expectedFrames` frames: the converter's surplus is dropped and its shortfall of a few
// frames padded with silence (a source far shorter than its header said stays short).
// Progress 0 to 50.
//
// Second pass: reads the scratch back, scales every sample so that the largest magnitude is
// full scale (a silent source is copied as it is) and writes it to `output`. Progress 50 to
// 100.
//
// Samples that are not finite read as silence. Answering 0 to a progress report ends with
// Cancelled; a libsamplerate or libsndfile failure with Failed and the reason in `error`.
ConversionStatus ResampleAudio(SndFile& source, SndFile& scratch, SndFile& output, sf_count_t expectedFrames,
                               int converterType, double ratio, int sourceChannels, float gain,
                               ProgressReporter& progress, std::string* error);

}  // namespace brisquel::audio
