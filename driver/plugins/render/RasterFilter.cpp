#include "driver/plugins/render/RasterFilter.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/plugins/render/PageHeaderCheck.h"

namespace brisquel::driver {

namespace {

void Say(std::FILE* messages, const char* prefix, const std::string& text) {
    if (messages) std::fprintf(messages, "%s: %s\n", prefix, text.c_str());
}

RasterJobResult Failed(RenderJob& job, bool started, std::FILE* messages, const std::string& reason,
                       RasterJobResult result) {
    if (started) {
        std::string ignored;
        job.EndJob(false, &ignored);
    }
    Say(messages, "ERROR", reason);
    result.exitCode = 1;
    return result;
}

}  // namespace

namespace {

// One raster of the job; closed when it is ours.
class RasterInput {
public:
    RasterInput(cups_raster_t* raster, bool ours) : raster_(raster), ours_(ours) {}
    ~RasterInput() {
        if (ours_ && raster_) cupsRasterClose(raster_);
    }
    RasterInput(const RasterInput&) = delete;
    RasterInput& operator=(const RasterInput&) = delete;
    cups_raster_t* get() const { return raster_; }

private:
    cups_raster_t* raster_;
    bool ours_;
};

// The pages' messages to the scheduler; held back while the job renders ahead of its checks,
// so that a job its checks stop has reported no page. Held as counts, not as texts: a job
// renders ahead for any number of pages, and nothing it keeps per page may lie in the heap
// among the imaging core's page buffers (see ChunkedStore).
class PageMessages {
public:
    explicit PageMessages(std::FILE* messages) : messages_(messages) {}
    // Page `page` (from 1) starts.
    void Printing(const RenderJob& job, unsigned page) {
        if (job.RendersAhead()) {
            heldPrinting_ = page;
            return;
        }
        SayPrinting(page);
    }
    // Page `page` is done.
    void Printed(const RenderJob& job, unsigned page) {
        if (job.RendersAhead()) {
            heldPrinted_ = page;
            return;
        }
        SayPrinted(page);
    }
    void SendHeld() {
        // The messages came as page starts each followed by its end, the last start maybe
        // without one.
        for (unsigned page = sent_ + 1; page <= heldPrinting_; ++page) {
            SayPrinting(page);
            if (page <= heldPrinted_) SayPrinted(page);
        }
        sent_ = heldPrinting_;
    }

private:
    void SayPrinting(unsigned page) {
        driver::Say(messages_, "INFO", "Printing page " + std::to_string(page) + ".");
    }
    void SayPrinted(unsigned page) { driver::Say(messages_, "PAGE", std::to_string(page) + " 1"); }

    std::FILE* messages_;
    unsigned sent_ = 0;  // pages whose start went out from what was held
    unsigned heldPrinting_ = 0, heldPrinted_ = 0;
};

RasterJobResult RunCopies(const std::function<cups_raster_t*()>& open, unsigned copies, bool closeRasters,
                          RenderJob& job, const std::atomic<bool>& cancel, std::FILE* messages) {
    RasterJobResult result;
    PageMessages pageMessages(messages);
    // Settles a job that renders ahead; nullopt to go on, else the job's result.
    const auto settle = [&]() -> std::optional<RasterJobResult> {
        std::string reason;
        if (job.Settle(&reason)) {
            pageMessages.SendHeld();
            return std::nullopt;
        }
        if (!reason.empty()) return Failed(job, true, messages, reason, result);
        Say(messages, "INFO", "The job was not printed.");
        RasterJobResult dropped;
        return dropped;
    };
    cups_page_header2_t header{};
    auto raster = std::make_unique<RasterInput>(open(), closeRasters);
    if (!raster->get() || !cupsRasterReadHeader2(raster->get(), &header)) {
        Say(messages, "ERROR", "The job has no pages.");
        result.exitCode = 1;
        return result;
    }
    std::string error;
    if (!CheckPageHeader(header, &error)) return Failed(job, false, messages, error, result);
    if (!job.StartJob(header, &error)) {
        if (error.empty()) {
            Say(messages, "INFO", "The job was not printed.");
            return result;
        }
        return Failed(job, true, messages, error, result);
    }
    std::vector<std::uint8_t> row;
    bool checked = true;  // the first page's header was checked before the job start
    for (unsigned copy = 0; copy < copies && !cancel; ++copy) {
        if (copy > 0) {
            raster = std::make_unique<RasterInput>(open(), closeRasters);
            if (!raster->get() || !cupsRasterReadHeader2(raster->get(), &header))
                return Failed(job, true, messages, "The job's pages cannot be read again for the next copy.",
                              result);
        }
        for (bool more = true; more && !cancel; checked = false) {
            if (!checked && !CheckPageHeader(header, &error))
                return Failed(job, true, messages, error, result);
            if (!job.StartPage(header, &error)) return Failed(job, true, messages, error, result);
            pageMessages.Printing(job, result.pages + 1);
            // A page start adds the page's header and what the imaging core ends the last page with.
            if (job.ShouldSettle()) {
                if (auto stopped = settle()) return *stopped;
            }
            row.resize(header.cupsBytesPerLine);
            for (unsigned y = 0; y < header.cupsHeight; ++y) {
                if (cancel) break;
                if (cupsRasterReadPixels(raster->get(), row.data(), header.cupsBytesPerLine) !=
                    header.cupsBytesPerLine) {
                    // The scheduler closes our input when it cancels the job.
                    if (cancel) break;
                    return Failed(job, true, messages, "The page's rows end early.", result);
                }
                if (job.FilterGraphics(row) == RowResult::Failed) ++result.failedRows;
                // A job being stopped (the scheduler holds or cancels it) loses its output with
                // its backend: that is no failure of its own to report as its status.
                if (job.WriteFailed() && cancel) break;
                if (job.WriteFailed())
                    return Failed(job, true, messages, "The printer stream could not be written.", result);
                if (job.ShouldSettle()) {
                    if (auto stopped = settle()) return *stopped;
                }
            }
            if (cancel) break;
            ++result.pages;
            pageMessages.Printed(job, result.pages);
            more = cupsRasterReadHeader2(raster->get(), &header) != 0;
        }
    }
    if (auto stopped = settle()) return *stopped;
    result.aborted = cancel;
    if (result.failedRows > 0)
        Say(messages, "INFO", std::to_string(result.failedRows) + " rows could not be printed.");
    if (!job.EndJob(result.aborted, &error) && !(result.aborted && job.WriteFailed()))
        return Failed(job, false, messages, error, result);
    if (result.aborted) Say(messages, "INFO", "The job was cancelled.");
    return result;
}

}  // namespace

RasterJobResult RunRasterJob(cups_raster_t* raster, RenderJob& job, const std::atomic<bool>& cancel,
                             std::FILE* messages) {
    return RunCopies([raster] { return raster; }, 1, false, job, cancel, messages);
}

RasterJobResult RunRasterJob(const std::function<cups_raster_t*()>& open, unsigned copies, RenderJob& job,
                             const std::atomic<bool>& cancel, std::FILE* messages) {
    return RunCopies(open, copies == 0 ? 1 : copies, true, job, cancel, messages);
}

}  // namespace brisquel::driver
