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
// so that a job its checks stop has reported no page.
class PageMessages {
public:
    explicit PageMessages(std::FILE* messages) : messages_(messages) {}
    void Say(const RenderJob& job, const char* prefix, std::string text) {
        if (job.RendersAhead()) {
            held_.emplace_back(prefix, std::move(text));
            return;
        }
        driver::Say(messages_, prefix, text);
    }
    void SendHeld() {
        for (const auto& [prefix, text] : held_) driver::Say(messages_, prefix, text);
        held_.clear();
    }

private:
    std::FILE* messages_;
    std::vector<std::pair<const char*, std::string>> held_;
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
            pageMessages.Say(job, "INFO", "Printing page " + std::to_string(result.pages + 1) + ".");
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
                if (job.WriteFailed())
                    return Failed(job, true, messages, "The printer stream could not be written.", result);
                if (job.ShouldSettle()) {
                    if (auto stopped = settle()) return *stopped;
                }
            }
            if (cancel) break;
            ++result.pages;
            pageMessages.Say(job, "PAGE", std::to_string(result.pages) + " 1");
            more = cupsRasterReadHeader2(raster->get(), &header) != 0;
        }
    }
    if (auto stopped = settle()) return *stopped;
    result.aborted = cancel;
    if (result.failedRows > 0)
        Say(messages, "INFO", std::to_string(result.failedRows) + " rows could not be printed.");
    if (!job.EndJob(result.aborted, &error)) return Failed(job, false, messages, error, result);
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
