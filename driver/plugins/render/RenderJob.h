#pragma once

#include <cups/raster.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driver/core/IPC_Block.h"
#include "driver/plugins/common/RasterSettings.h"
#include "driver/plugins/render/CoreCalls.h"
#include "driver/plugins/render/RenderHooks.h"

// The job path of the rendering filter: the pages of one job, row by row, through the
// imaging core into the printer command stream. Used by rastertoqovas and by the designer's
// print to file. One object per job, driven from one thread.
namespace brisquel::driver {

// What kind of queue the job prints on; decides where the job's status packets go.
struct QueueKind {
    bool bidi = false;         // the queue sends through the language monitor
    bool remote = false;       // the queue lives on another host
    bool networkPort = false;  // the queue's port is a network port
};

struct RenderJobSetup {
    QueueKind queue;
    std::string colorDataPath;  // the colour-data file (clrN.ctb)
    std::uint32_t jobId = 0;
    int outputFd = 1;  // where the command stream goes; every byte is written or the job fails
};

// Page geometry in device pixels, taken from a page header.
struct PageGeometry {
    std::uint32_t offsetX = 0, offsetY = 0;
    std::uint32_t physicalWidth = 0, physicalHeight = 0;
    std::uint32_t printableWidth = 0, printableHeight = 0;
};
PageGeometry GeometryOfHeader(const cups_page_header2_t& header);

// The per-job state.
struct RenderPdev {
    IPC_Block block{};
    Output_Writer writer{};
    std::vector<std::uint8_t> mirror;  // reversed row for media type 258; only grows
    std::uint32_t leftCartridge = 0, rightCartridge = 0;
    std::uint8_t colourFormat = 0;
    std::uint32_t paperMode = 0;
    std::uint32_t jobId = 0;
    PageGeometry geometry;
    std::uint32_t rowLimit = 0;
    std::uint32_t pageHeight = 0;
    // Settings of the job (from its first page header).
    RasterSettings settings;
    int printQuality = 0;  // dpi
    std::uint32_t mediaType = 0;
    std::uint32_t mediaSource = 0;
    std::array<std::uint8_t, 7> alignment{};
    std::string colorDataPath;
    bool printerCreated = false;
    bool jobCreated = false;
    bool pageOpen = false;
};

enum class RowResult {
    Sent,     // fed to the imaging core
    Blank,    // all white: counted, not sent
    Ignored,  // past the row limit
    Failed,   // the imaging core refused it; the job goes on
};

class RenderJob {
public:
    RenderJob(RenderJobSetup setup, RenderHooks& hooks, CoreCalls core = {});
    // A job that did not reach its end is ended in the imaging core.
    ~RenderJob();
    RenderJob(const RenderJob&) = delete;
    RenderJob& operator=(const RenderJob&) = delete;

    // Job start with the settings of the first page header; false with the reason in `error`
    // (an empty reason: the job was dropped on purpose, for example cancelled by the user).
    bool StartJob(const cups_page_header2_t& firstPage, std::string* error);
    // Page start for a page header that passed CheckPageHeader.
    bool StartPage(const cups_page_header2_t& page, std::string* error);
    // One row of 3-byte RGB pixels.
    RowResult FilterGraphics(std::span<const std::uint8_t> row);
    // Job end; `aborted` when the job was cancelled midway. False when writing the stream
    // failed at any point of the job.
    bool EndJob(bool aborted, std::string* error);

    // A write of the stream failed; the job cannot print correctly any more.
    bool WriteFailed() const { return writeFailed_; }
    const RenderPdev& pdev() const { return pdev_; }

    // Writes bytes straight into the stream (packets, the abort block).
    bool WriteStream(std::span<const std::uint8_t> bytes);

private:
    static std::uint32_t WriteSpool(void* context, const std::uint8_t* bytes, std::uint32_t length);
    void CommandCallbacks(const RasterSettings& settings);
    void EndCore();

    RenderJobSetup setup_;
    RenderHooks& hooks_;
    CoreCalls core_;
    RenderPdev pdev_;
    bool writeFailed_ = false;
    bool ended_ = false;
};

// The block that ends an aborted job on a queue without bidi: 65,536 bytes of zeros whose
// last 8 are the eject command.
std::vector<std::uint8_t> AbortBlock();

}  // namespace brisquel::driver
