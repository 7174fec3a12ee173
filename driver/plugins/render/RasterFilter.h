#pragma once

#include <cups/raster.h>

#include <atomic>
#include <cstdio>
#include <functional>

#include "driver/plugins/render/RenderJob.h"

// A whole raster job through the job path: every page header checked, every row fed, the
// job ended; the scheduler hears of it through `messages` (one prefixed line per message).
namespace brisquel::driver {

struct RasterJobResult {
    int exitCode = 0;  // 0 printed (or dropped on purpose), 1 failed
    unsigned pages = 0;
    unsigned failedRows = 0;
    bool aborted = false;
};

// `cancel` is polled between rows: once set, the job is ended as aborted.
RasterJobResult RunRasterJob(cups_raster_t* raster, RenderJob& job, const std::atomic<bool>& cancel,
                             std::FILE* messages);

// The same for `copies` copies of the raster's pages, one copy after the other in one job.
// `open` gives the raster from its start once per copy (null when it cannot be read again);
// each is closed after its pages. Fewer than one copy is one.
RasterJobResult RunRasterJob(const std::function<cups_raster_t*()>& open, unsigned copies, RenderJob& job,
                             const std::atomic<bool>& cancel, std::FILE* messages);

}  // namespace brisquel::driver
