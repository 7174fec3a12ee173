#pragma once

#include <sndfile.h>

#include <vector>

namespace brisquel::audio {

// One piece of a conversion that can run on its own thread. Output frames are numbered over
// the whole track; input frames are source frames.
//
// The chunk keeps output frames [outBegin, outEnd). Its converter starts fresh at input frame
// inBegin, which lies far enough before the input that outBegin needs (the converter's filter
// reach) and on a frame where input and output positions meet exactly, so that the
// converter's first output is output frame firstOut of the whole track and the frames it
// keeps are those the one-thread conversion gives (to the rounding of the converter's
// position). Frames before outBegin are run through and dropped. The chunk reads input up
// to inEnd, long enough after outEnd for the filter, and then marks the end of its input;
// the last chunk reads to the end of the source as the one-thread conversion does.
struct AudioChunk {
    sf_count_t outBegin = 0;
    sf_count_t outEnd = 0;
    sf_count_t inBegin = 0;
    sf_count_t inEnd = 0;  // unused when last
    sf_count_t firstOut = 0;
    bool last = false;
};

// Input frames of overlap, before and after a chunk, per unit of the converter's filter
// reach: enough for libsamplerate's widest filter (about 143 zero crossings each side).
inline constexpr sf_count_t kChunkOverlapFrames = 256;

// Cuts a conversion of `sourceFrames` frames at `sourceRate` into `targetFrames` frames at
// `targetRate` into chunks of `chunkFrames` output frames (the last one takes the rest). 0
// chooses a size from the length alone, so that the plan and thus the result never depend on
// the number of cores. A single chunk is the one-thread conversion. Rates must be positive.
std::vector<AudioChunk> PlanAudioChunks(sf_count_t sourceFrames, int sourceRate, sf_count_t targetFrames,
                                        int targetRate, sf_count_t chunkFrames = 0);

// The automatic chunk size for a track of `targetFrames` frames.
sf_count_t AutomaticChunkFrames(sf_count_t targetFrames, int sourceRate, int targetRate);

}  // namespace brisquel::audio
