#pragma once
// One raster job through the filter's job path and the real imaging core, on a bidi queue whose
// checks last until the job has started its last page, so that the whole job renders ahead of
// them; watched at every page start for the most the allocator held from the system (every
// arena and its own mappings) and the most the job counted as held back. The render-ahead
// memory probe and the filter benchmark both measure with it.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "driver/plugins/render/RasterFilter.h"
#include "driver/plugins/render/RenderJob.h"

namespace brisquel::test {

struct RenderAheadPeaks {
    std::size_t heap = 0;
    std::size_t kept = 0;
    driver::RasterJobResult result;
};

namespace render_ahead_watch {

// The core's page start is a plain function: what it watches lives here, for one job at a time.
inline std::atomic<unsigned> pagesStarted{0};
inline const driver::RenderJob* job = nullptr;
inline RenderAheadPeaks peaks;

inline bool StartPage(IPC_Block* block) {
    const struct mallinfo2 heap = mallinfo2();
    peaks.heap = std::max(peaks.heap, heap.arena + heap.hblkhd);
    if (job != nullptr) peaks.kept = std::max(peaks.kept, job->AheadBytes());
    ++pagesStarted;
    return IPCstart_page(block);
}

// Checks that end once the job has started its page `pages`.
class LateChecks : public driver::RenderHooks {
public:
    explicit LateChecks(unsigned pages) : pages_(pages) {}
    bool RunPrePrintChecks() override {
        while (pagesStarted < pages_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }

private:
    unsigned pages_;
};

}  // namespace render_ahead_watch

// Runs the job of `raster` (`pages` pages) with `setup`, its queue made bidi.
inline RenderAheadPeaks RunWatchedAhead(cups_raster_t* raster, unsigned pages, driver::RenderJobSetup setup) {
    namespace watch = render_ahead_watch;
    watch::pagesStarted = 0;
    watch::peaks = {};
    setup.queue.bidi = true;
    driver::CoreCalls core;
    core.startPage = &watch::StartPage;
    watch::LateChecks checks(pages);
    std::atomic<bool> cancel{false};
    driver::RasterJobResult result;
    {
        driver::RenderJob job(setup, checks, core);
        watch::job = &job;
        result = driver::RunRasterJob(raster, job, cancel, nullptr);
        watch::job = nullptr;
    }
    RenderAheadPeaks peaks = watch::peaks;
    peaks.result = result;
    return peaks;
}

}  // namespace brisquel::test
