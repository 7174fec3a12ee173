/*
 * Maps private anonymous pages for stereo float frames at 8 bytes a frame, so 441000 frames take
 * 3528000 bytes.
 */
#include "devicectl/audio/AudioScratchMemory.h"

#include <sys/mman.h>

namespace brisquel::audio {

AudioScratchMemory::AudioScratchMemory(sf_count_t frames) {
    if (frames <= 0) return;
    const std::size_t bytes = static_cast<std::size_t>(frames) * 2 * sizeof(float);
    void* memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // data_ stays null, which tells the caller there is no memory and the destructor to unmap
    // nothing.
    if (memory == MAP_FAILED) return;
    ::madvise(memory, bytes, MADV_HUGEPAGE);
    data_ = static_cast<float*>(memory);
    bytes_ = bytes;
}

AudioScratchMemory::~AudioScratchMemory() {
    if (data_ != nullptr) ::munmap(data_, bytes_);
}

}  // namespace brisquel::audio
