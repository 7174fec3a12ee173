#pragma once

#include <sndfile.h>

#include <cstddef>

namespace brisquel::audio {

// Memory for the scratch of a conversion (stereo float frames, frame n at sample 2n): with it
// the frames stay in memory instead of going out to the scratch file and being read back. Its
// pages are made as they are first written (large pages where the system gives them).
// Move-free; unmapped on destruction.
class AudioScratchMemory {
public:
    // Room for `frames` frames; data() is null when the memory cannot be had.
    explicit AudioScratchMemory(sf_count_t frames);
    ~AudioScratchMemory();
    AudioScratchMemory(const AudioScratchMemory&) = delete;
    AudioScratchMemory& operator=(const AudioScratchMemory&) = delete;

    float* data() const { return data_; }

private:
    float* data_ = nullptr;
    std::size_t bytes_ = 0;
};

}  // namespace brisquel::audio
