#pragma once

#include <sndfile.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "devicectl/audio/AudioChunkPlan.h"
#include "devicectl/audio/AudioTypes.h"
#include "devicectl/audio/SndFile.h"

namespace brisquel::audio {

// What every chunk of one conversion shares.
struct ResampleSettings {
    int converterType = 0;  // libsamplerate's converter (0 best ... 4 linear)
    double ratio = 1.0;     // target rate / source rate; 1 copies
    int sourceChannels = 1;
    float gain = 1.0f;
    // Stereo float frames of the CPU's byte order, frame n at byte 8n; below 0 the frames are
    // only measured (their peak), not written.
    int scratchFd = -1;
    // When set, the scratch is this memory instead (frame n at sample 2n, room for every output
    // frame), and scratchFd is not used.
    float* scratchMemory = nullptr;
};

// The buffers a chunk works in, made once for a thread that runs chunk after chunk. They are
// never cleared: every sample is written before it is read.
struct ChunkBuffers {
    ChunkBuffers();
    std::unique_ptr<float[]> input;
    std::unique_ptr<float[]> converted;
    std::unique_ptr<float[]> stereo;
};

// Interleaved frames of `channels` channels to stereo (mono to both channels; of more
// channels the first two are left and right and every further one goes to both at half
// weight), times `gain`, into `out`; samples that are not finite read as silence. Gives the
// largest magnitude written.
float MixToStereo(const float* in, std::size_t frames, int channels, float gain, float* out);

struct ChunkResult {
    ConversionStatus status = ConversionStatus::Done;
    // Past the last output frame written: outEnd, or less when the source ended early (the
    // last chunk is then padded with silence when only the converter's few frames are
    // missing, and left short otherwise).
    sf_count_t end = 0;
    float peak = 0.0f;  // largest magnitude written
    // A chunk other than the first or the last found less input than the source's header
    // promised, or could not seek to its start.
    bool shortInput = false;
};

// Reads the chunk's input from `source` (its own handle), resamples it with a fresh
// libsamplerate converter, mixes it to stereo with the gain (MixToStereo) and writes the
// frames the chunk keeps to the scratch at their place, in `buffers`. `kept` hears of the frames written
// after every block and answers false to stop (Cancelled). A libsamplerate, libsndfile or write failure gives
// Failed with the reason in `error`. Safe to run for different chunks on different threads.
ChunkResult ResampleChunk(SndFile& source, const AudioChunk& chunk, const ResampleSettings& settings,
                          ChunkBuffers& buffers, const std::function<bool(sf_count_t newFrames)>& kept,
                          std::string* error);

}  // namespace brisquel::audio
