#pragma once

#include <cups/raster.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "driver/core/IPC_Block.h"
#include "driver/plugins/common/RasterSettings.h"
#include "driver/plugins/render/ChunkedStore.h"
#include "driver/plugins/render/CoreCalls.h"
#include "driver/plugins/render/RenderHooks.h"

// The job path of the rendering filter: the pages of one job, row by row, through the
// imaging core into the printer command stream. Used by rastertoqovas and by the designer's
// print to file. One object per job, driven from one thread.
//
// On a local bidi queue the pre-print checks wait for the printer (they queue behind the job
// start on the port, seconds long), and the job renders ahead meanwhile: the checks run on a
// thread of their own while the rows go through the imaging core with the alignment and the
// cartridges the settings held before them. What the job writes and its calls that change the
// settings are held back and the rows fed are kept. Settle waits for the checks and then sends
// what was held, which is the stream the job would have made after its checks, or, when the
// checks changed the alignment or the cartridges, renders the kept rows again with the new
// values. Either way the printer gets the bytes of a job rendered after its checks.
namespace brisquel::driver {

// What kind of queue the job prints on; decides where the job's status packets go.
struct QueueKind {
    bool bidi = false;         // the queue sends through the language monitor
    bool remote = false;       // the queue lives on another host
    bool networkPort = false;  // the queue's port is a network port
};

// Bytes a job holds back at most while rendering ahead of its checks (the rows kept and the
// stream held), plus what one row or page start adds.
inline constexpr std::size_t kRenderAheadBytes = std::size_t{96} << 20;

struct RenderJobSetup {
    QueueKind queue;
    std::string colorDataPath;  // the colour-data file (clrN.ctb)
    std::uint32_t jobId = 0;
    int outputFd = 1;  // where the command stream goes; every byte is written or the job fails
    std::size_t aheadBytes = kRenderAheadBytes;  // the bound of rendering ahead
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

    // The job renders ahead of its checks (see above).
    bool RendersAhead() const { return ahead_; }
    // Rendering further ahead is of no use: the checks are over, or what is held back has
    // reached its bound. Asked after every row and page start, so that what is held never
    // passes the bound by more than one of them adds.
    bool ShouldSettle() const;
    // Waits for the checks and finishes the job start (see above); from then on the job writes
    // straight to its stream. False with the reason in `error` when the job stops there (an
    // empty reason: dropped on purpose); nothing of it was written then. True at once when
    // the job does not render ahead.
    bool Settle(std::string* error);
    // Bytes held back at most while rendering ahead (the rows kept and the stream held).
    static constexpr std::size_t kAheadBytes = kRenderAheadBytes;
    // Bytes held back now: the rows and page headers kept with their bookkeeping, the stream
    // and the calls held, with the spare room of what holds them. Every kept thing counts, a
    // white row too.
    std::size_t AheadBytes() const;
    const RenderPdev& pdev() const { return pdev_; }

    // Writes bytes straight into the stream (packets, the abort block).
    bool WriteStream(std::span<const std::uint8_t> bytes);

private:
    static std::uint32_t WriteSpool(void* context, const std::uint8_t* bytes, std::uint32_t length);
    void CommandCallbacks(const RasterSettings& settings);
    void EndCore();
    // The job's values from its first page header.
    void TakeHeader(const cups_page_header2_t& first);
    // The colour data, the alignment record and the cartridges, from the settings.
    bool LoadPrinterValues(std::string* error);
    // The rest of the job start after the checks, in order.
    bool StartAfterChecks(bool localBidi, std::string* error);
    // The job-start packets: through the monitor on a local bidi queue, else into the stream.
    bool SendStartPackets(bool localBidi, std::string* error);
    bool CreatePrinter(std::string* error);
    // Starts the checks on their thread; false when the job cannot render ahead.
    bool StartChecksAhead();
    // A call that changes the settings: made now, or held back at the present end of the held
    // stream while rendering ahead.
    struct SettingsCall {
        enum class Kind : std::uint8_t { InkUsed, InkLowCheck };
        Kind kind = Kind::InkLowCheck;
        std::array<std::uint32_t, 6> usage{};  // InkUsed: the page's dots, the ink set, the cartridges
        std::uint32_t inkSet = 0, left = 0, right = 0;
    };
    void Call(const SettingsCall& call);
    void Make(const SettingsCall& call);
    // Writes what was held back, with the calls held at their places.
    void SendHeld();
    // Renders the rows kept again from the job start, now straight into the stream.
    bool RenderAgain(std::string* error);
    // The job stops at its settle: nothing it made goes out.
    bool Drop(std::string* error, std::string reason);

    RenderJobSetup setup_;
    RenderHooks& hooks_;
    CoreCalls core_;
    RenderPdev pdev_;
    bool writeFailed_ = false;
    bool ended_ = false;

    // Rendering ahead of the checks. Everything kept is plain data in ChunkedStores, so that
    // nothing kept lies in the heap among the imaging core's page buffers.
    struct HeldCall {
        std::size_t at;  // bytes of the held stream before it
        SettingsCall call;
    };
    // What the job was fed while rendering ahead, in order: a page start, an inked row (its
    // bytes next in keptRows_), or a run of white rows (kept as a count, so that a white page
    // costs next to nothing).
    struct FedInput {
        static constexpr std::uint32_t kNoPage = UINT32_MAX;
        std::uint32_t page = kNoPage;  // index into fedPages_ for a page start
        std::uint32_t whiteRows = 0;   // a run of white rows of `rowBytes` each
        std::size_t rowBytes = 0;      // an inked row's bytes, or each white row's
    };
    void KeepPage(const cups_page_header2_t& page);
    void KeepRow(std::span<const std::uint8_t> row, bool white);
    void ForgetKept();
    cups_page_header2_t first_{};
    bool ahead_ = false;
    bool discarding_ = false;  // a stopped job: its writes go nowhere
    std::thread checks_;
    std::atomic<bool> checksDone_{false};
    bool checksPassed_ = false;
    std::array<std::uint8_t, 7> aheadAlignment_{};
    std::uint32_t aheadLeft_ = 0, aheadRight_ = 0;
    // Kept in chunks: what is held grows a chunk at a time, never by a copy of itself.
    ChunkedStore<std::uint8_t> held_{std::size_t{4} << 10, std::size_t{1} << 20};
    ChunkedStore<HeldCall> heldCalls_{16, 4096};
    ChunkedStore<FedInput> fed_{16, 4096};
    ChunkedStore<std::uint8_t> keptRows_{std::size_t{4} << 10, std::size_t{1} << 20};  // inked rows' bytes
    ChunkedStore<cups_page_header2_t> fedPages_{1, 64};  // the distinct page headers fed, in order
};

// The block that ends an aborted job on a queue without bidi: 65,536 bytes of zeros whose
// last 8 are the eject command.
std::vector<std::uint8_t> AbortBlock();

}  // namespace brisquel::driver
