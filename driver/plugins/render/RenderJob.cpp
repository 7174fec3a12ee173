/*
 * Turns checked page headers and RGB rows into printer data through the imaging core, whose output
 * comes back through a write callback. On a local bidi queue the pre-print checks run in a thread
 * while the job already renders: output, hook calls and input are kept in memory. Settle then
 * waits for the checks and sends what was held, renders it again if the alignment or cartridges
 * changed, or drops it. Other queues finish their checks first and write straight to the output.
 * Calls must come as StartJob, then StartPage followed by its rows, then EndJob, with Settle
 * called whenever ShouldSettle says so.
 */
#include "driver/plugins/render/RenderJob.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "driver/plugins/common/Cartridges.h"
#include "driver/plugins/common/ModelProfile.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/render/CoreDataFiles.h"
#include "driver/plugins/render/RenderMappings.h"

namespace brisquel::driver {

namespace {

// Rounds to the nearest pixel: 340.16 points is 1417.33 pixels at 300 dpi and gives 1417.
std::uint32_t Pixels(double points, unsigned dpi) {
    return static_cast<std::uint32_t>(std::lround(points * dpi / 72.0));
}

bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

PageGeometry GeometryOfHeader(const cups_page_header2_t& h) {
    PageGeometry g;
    const unsigned xdpi = h.HWResolution[0], ydpi = h.HWResolution[1];
    g.offsetX = Pixels(h.Margins[0], xdpi);
    g.offsetY = Pixels(h.Margins[1], ydpi);
    // The exact page size when the header has it; the whole points otherwise.
    const double width = h.cupsPageSize[0] > 0 ? h.cupsPageSize[0] : h.PageSize[0];
    const double height = h.cupsPageSize[1] > 0 ? h.cupsPageSize[1] : h.PageSize[1];
    // The physical page is never smaller than the raster. At 300 dpi the header check lets 340.16
    // points come with 1419 pixels, while the size alone gives 1417; the larger counts.
    g.physicalWidth = std::max(Pixels(width, xdpi), h.cupsWidth);
    g.physicalHeight = std::max(Pixels(height, ydpi), h.cupsHeight);
    g.printableWidth = h.cupsWidth;
    g.printableHeight = h.cupsHeight;
    return g;
}

// 65536 bytes, all zero but for the eject command, which ends exactly at the block's last byte.
std::vector<std::uint8_t> AbortBlock() {
    std::vector<std::uint8_t> block(65536, 0);
    const CommandPacket eject = OEMEjectPageCmd();
    std::copy(eject.begin(), eject.end(), block.end() - static_cast<std::ptrdiff_t>(eject.size()));
    return block;
}

RenderJob::RenderJob(RenderJobSetup setup, RenderHooks& hooks, CoreCalls core)
    : setup_(std::move(setup)), hooks_(hooks), core_(core) {
    // The callback carries this object's address, so the object must stay in place while the core
    // can write.
    pdev_.writer = Output_Writer{&RenderJob::WriteSpool, this};
    pdev_.jobId = setup_.jobId;
}

RenderJob::~RenderJob() {
    // The thread uses this object, and destroying a thread that is still joinable would end the
    // program.
    if (checks_.joinable()) checks_.join();
    // A job left while rendering ahead never went out: nothing of it does now.
    if (ahead_) discarding_ = true;
    if (!ended_) EndCore();
}

// Reports all or nothing to the core: the full length, or 0 for a failed write and for null or
// empty input.
std::uint32_t RenderJob::WriteSpool(void* context, const std::uint8_t* bytes, std::uint32_t length) {
    auto* self = static_cast<RenderJob*>(context);
    if (!self || !bytes || length == 0) return 0;
    return self->WriteStream({bytes, length}) ? length : 0;
}

bool RenderJob::WriteStream(std::span<const std::uint8_t> bytes) {
    // Tested first, and reported as success, so that the core can be wound down normally while its
    // output goes nowhere.
    if (discarding_) return true;
    if (ahead_) {
        held_.Append(bytes);
        return true;
    }
    // After the first failure nothing more goes out: a stream with a hole would print wrong.
    if (writeFailed_) return false;
    // A write may take only part: if 4096 of 10000 bytes go out, the next round starts at byte
    // 4096. An interrupted call is repeated; any other error, or a write of nothing, marks the
    // stream as failed for good.
    while (!bytes.empty()) {
        const ssize_t n = ::write(setup_.outputFd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            writeFailed_ = true;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Runs for the first header and again for each page. The colour format is set every time, and any
// value but 1 becomes 0. The paper mode and the scaled-image flag change only when the header asks
// for it, so a page without them keeps what an earlier one set.
void RenderJob::CommandCallbacks(const RasterSettings& s) {
    // The printer description's commands for the chosen options, as the header carries them.
    pdev_.colourFormat = s.colourFormat == 1 ? 1 : 0;
    pdev_.block.Document_Type_Code = pdev_.colourFormat;
    if (s.paperMode == kPaperModeJoined || s.paperMode == kPaperModeColourOnly) pdev_.paperMode = s.paperMode;
    if (s.scaledImage) pdev_.block.Scaled_Image = 1;
    if (s.mediaSourceCommand >= 1 && s.mediaSourceCommand <= 4)
        pdev_.block.Media_Source_Code = s.mediaSourceCommand;
}

// These values hold for the whole job; later pages go only through CommandCallbacks and their
// geometry. The header is kept because RenderAgain starts over from it.
void RenderJob::TakeHeader(const cups_page_header2_t& first) {
    first_ = first;
    pdev_.settings = ReadRasterSettings(first.cupsInteger);
    pdev_.printQuality = static_cast<int>(first.HWResolution[0]);
    pdev_.mediaType = first.cupsMediaType;
    pdev_.mediaSource = first.MediaPosition;
    CommandCallbacks(pdev_.settings);
}

// Fills the block from the setup, the hooks and the settings taken from the header, so TakeHeader
// must come first. It runs again when the job settles, to pick up what the checks changed.
bool RenderJob::LoadPrinterValues(std::string* error) {
    IPC_Block& b = pdev_.block;
    pdev_.colorDataPath = setup_.colorDataPath;
    if (pdev_.colorDataPath.empty()) return Fail(error, "The colour-data file is not known.");
    if (!hooks_.LoadAlignmentBytes(pdev_.alignment))
        return Fail(error, "The alignment values could not be read.");
    // The block only points at these members of `pdev_`, so they must live as long as the core
    // uses the block.
    b.Color_Data_Path = pdev_.colorDataPath.c_str();
    b.Alignment_Values = pdev_.alignment.data();
    b.Writer = &pdev_.writer;

    b.Quality_Code = QualityCode(pdev_.printQuality, pdev_.settings.devmode);
    if (b.Quality_Code == 1) b.Algorithm_Code = 2;
    hooks_.ReadCartridges(&pdev_.leftCartridge, &pdev_.rightCartridge);
    b.Inkset_Code =
        InkSetCode(CartridgeClass(pdev_.leftCartridge, pdev_.rightCartridge), pdev_.settings.monochrome);
    return true;
}

bool RenderJob::SendStartPackets(bool localBidi, std::string* error) {
    if (localBidi) {
        // An empty reason means the job was stopped on purpose; the raster loop then reports it as
        // not printed instead of as an error.
        if (!hooks_.SendJobStartTransaction())
            return Fail(error, hooks_.Cancelled() ? "" : "The printer did not take the job start.");
        return true;
    }
    // Without the monitor the two packets open the stream itself, ahead of anything the core
    // writes.
    const BidiPacket wake = WakePacket(false);
    const BidiPacket start = JobStartPacket(false);
    if (!WriteStream(wake.bytes()) || !WriteStream(start.bytes()))
        return Fail(error, "The printer stream could not be written.");
    return true;
}

bool RenderJob::CreatePrinter(std::string* error) {
    pdev_.block.Core_Printer_Id = 1;  // PassCorePrinterID
    // The block must already hold the values from LoadPrinterValues. On failure the colour-data
    // file is examined, and a fault found there is added to the reason.
    if (!core_.createPrinter(&pdev_.block)) {
        std::string text = "The imaging core could not load the colour data.";
        if (auto fault = ColorTableFault(pdev_.colorDataPath)) text += " " + *fault;
        return Fail(error, std::move(text));
    }
    pdev_.printerCreated = true;
    return true;
}

// What has to wait for the checks to pass: the blocked flag, the manual-feed question, the printer
// values and the start packets, in this order. A job the user gives up at the question has thus
// sent no start packet.
bool RenderJob::StartAfterChecks(bool localBidi, std::string* error) {
    if (localBidi && hooks_.TakePrinterStateBlocked()) return Fail(error, "");
    if (pdev_.mediaSource == kSourceManual && hooks_.ManualFeedPrompt() == 2) return Fail(error, "");
    if (!LoadPrinterValues(error)) return false;
    return SendStartPackets(localBidi, error);
}

bool RenderJob::StartChecksAhead() {
    // The values the job renders with until the checks are over; a job that cannot read them
    // renders nothing ahead and waits for its checks before it starts.
    if (!LoadPrinterValues(nullptr)) return false;
    // Remembered so that Settle can tell whether the checks changed anything the pages were
    // rendered with.
    aheadAlignment_ = pdev_.alignment;
    aheadLeft_ = pdev_.leftCartridge;
    aheadRight_ = pdev_.rightCartridge;
    // Cleared before the thread starts; afterwards it could wipe out the thread's own mark.
    checksDone_ = false;
    try {
        checks_ = std::thread([this] {
            // The result is stored before the done flag. The flag only tells ShouldSettle that
            // waiting is over; Settle reads the result after joining the thread.
            checksPassed_ = hooks_.RunPrePrintChecks();
            checksDone_ = true;
        });
    } catch (const std::system_error&) {
        return false;  // out of threads: the checks run first, as they always did
    }
    ahead_ = true;
    return true;
}

bool RenderJob::StartJob(const cups_page_header2_t& first, std::string* error) {
    TakeHeader(first);
    const bool localBidi = setup_.queue.bidi && !setup_.queue.remote && !setup_.queue.networkPort;

    if (localBidi && hooks_.TakeCommNotAvailCanceled()) return Fail(error, "");
    // When nothing can be rendered ahead, control falls through and the checks run here to their
    // end before the start.
    if (localBidi && StartChecksAhead()) return CreatePrinter(error);
    if (!hooks_.RunPrePrintChecks()) return Fail(error, "");
    if (!StartAfterChecks(localBidi, error)) return false;
    return CreatePrinter(error);
}

// Due when the checks are over or the kept data reaches its budget; in the second case Settle
// waits for the checks, which bounds the memory. A budget of 0 settles at the first question.
bool RenderJob::ShouldSettle() const {
    return ahead_ && (checksDone_ || AheadBytes() >= setup_.aheadBytes);
}

std::size_t RenderJob::AheadBytes() const {
    return held_.HeldBytes() + heldCalls_.HeldBytes() + fed_.HeldBytes() + keptRows_.HeldBytes() +
           fedPages_.HeldBytes();
}

void RenderJob::KeepPage(const cups_page_header2_t& page) {
    // The pages of a job and its copies repeat the same few headers: one met lately is not
    // kept again.
    constexpr std::size_t kRecent = 8;
    // An index equal to the size means not found. Pages A, B, A store two headers and feed the
    // indices 0, 1, 0. The whole header is compared, so one differing byte keeps a new one.
    std::size_t index = fedPages_.size();
    for (std::size_t back = 1; back <= std::min(kRecent, fedPages_.size()); ++back) {
        if (std::memcmp(&fedPages_.At(fedPages_.size() - back), &page, sizeof page) == 0) {
            index = fedPages_.size() - back;
            break;
        }
    }
    if (index == fedPages_.size()) fedPages_.push_back(page);
    fed_.push_back({.page = static_cast<std::uint32_t>(index)});
}

void RenderJob::KeepRow(std::span<const std::uint8_t> row, bool white) {
    if (white) {
        // White rows are kept as a count: 100 in a row of 8505 bytes each make one entry and no
        // pixel data. A page start, a printed row or another row length begins a new entry, which
        // keeps the order of the input.
        FedInput* last = fed_.empty() ? nullptr : &fed_.back();
        if (last && last->whiteRows > 0 && last->rowBytes == row.size() && last->whiteRows < UINT32_MAX) {
            ++last->whiteRows;
        } else {
            fed_.push_back({.whiteRows = 1, .rowBytes = row.size()});
        }
        return;
    }
    // The entry holds only the length; the bytes join one long store in the same order, so
    // RenderAgain finds them with a running offset.
    fed_.push_back({.rowBytes = row.size()});
    keptRows_.Append(row);
}

void RenderJob::ForgetKept() {
    // Given back, not only emptied: what was kept for the checks is not kept after them.
    held_.Release();
    heldCalls_.Release();
    fed_.Release();
    keptRows_.Release();
    fedPages_.Release();
}

// Does nothing once the job has settled, so it may be called at any point. False means the job
// must stop, with an empty reason when it was dropped on purpose.
bool RenderJob::Settle(std::string* error) {
    if (!ahead_) return true;
    if (checks_.joinable()) checks_.join();
    // Must come before the held data is sent: while this is set, WriteStream and Call would only
    // put everything back into the stores.
    ahead_ = false;
    if (!checksPassed_) return Drop(error, "");
    std::string reason;
    // Only a local bidi queue renders ahead, hence the fixed true.
    if (!StartAfterChecks(true, &reason)) return Drop(error, reason);
    // StartAfterChecks has just read these anew. One difference is enough, such as a right
    // cartridge that went from 6 to 7, as the held output was made for the old one.
    const bool changed = pdev_.alignment != aheadAlignment_ || pdev_.leftCartridge != aheadLeft_ ||
                         pdev_.rightCartridge != aheadRight_;
    if (changed && pdev_.printerCreated) return RenderAgain(error);
    SendHeld();
    if (writeFailed_) return Fail(error, "The printer stream could not be written.");
    return true;
}

bool RenderJob::Drop(std::string* error, std::string reason) {
    // Stays set, so what the core still writes while the job is ended goes nowhere.
    discarding_ = true;
    ForgetKept();
    return Fail(error, std::move(reason));
}

void RenderJob::Call(const SettingsCall& call) {
    if (discarding_) return;
    if (ahead_) {
        // The size of the held output marks the place in the stream where the call belongs.
        // Holding it also means that a dropped job leaves no ink counted.
        heldCalls_.push_back(HeldCall{held_.size(), call});
        return;
    }
    Make(call);
}

void RenderJob::Make(const SettingsCall& call) {
    switch (call.kind) {
        case SettingsCall::Kind::InkUsed:
            hooks_.UpdateInkLevels(call.usage, call.inkSet, call.left, call.right);
            break;
        case SettingsCall::Kind::InkLowCheck:
            hooks_.InkLowCheck();
            break;
    }
}

void RenderJob::SendHeld() {
    // Moved into locals, so the members are empty at once and the memory goes when this returns.
    const ChunkedStore<std::uint8_t> held = std::move(held_);
    const ChunkedStore<HeldCall> calls = std::move(heldCalls_);
    ForgetKept();
    const auto write = [this](std::span<const std::uint8_t> bytes) { WriteStream(bytes); };
    std::size_t sent = 0;
    calls.ForEach([&](const HeldCall& c) {
        // Output and calls go out in their first order: with calls at 100 and 250 in 400 held
        // bytes, bytes 0 to 100 are written, then the first call is made, then 100 to 250, the
        // second call, and the rest.
        held.ForRange(sent, c.at, write);
        sent = c.at;
        Make(c.call);
        return true;
    });
    held.ForRange(sent, held.size(), write);
}

bool RenderJob::RenderAgain(std::string* error) {
    // What was made with the old values goes nowhere, the calls held with it neither.
    discarding_ = true;
    // The old core printer has to be ended before a new one is created; its last output is
    // swallowed.
    EndCore();
    discarding_ = false;
    // Taken out before ForgetKept empties the members. The replay does not fill them again, as the
    // job no longer renders ahead.
    const ChunkedStore<FedInput> fed = std::move(fed_);
    const ChunkedStore<std::uint8_t> rows = std::move(keptRows_);
    const ChunkedStore<cups_page_header2_t> pages = std::move(fedPages_);
    ForgetKept();

    // Saved because the next step replaces `pdev_` whole.
    const std::array<std::uint8_t, 7> alignment = pdev_.alignment;
    const std::uint32_t left = pdev_.leftCartridge, right = pdev_.rightCartridge;
    // A fresh state also resets the row position, the row limit and the created flags, so the
    // first page fed below creates the core's job again.
    pdev_ = RenderPdev{};
    pdev_.writer = Output_Writer{&RenderJob::WriteSpool, this};
    pdev_.jobId = setup_.jobId;
    TakeHeader(first_);
    if (!LoadPrinterValues(error)) return false;
    // The values the settle judged by, whatever the settings say by now.
    pdev_.alignment = alignment;
    pdev_.leftCartridge = left;
    pdev_.rightCartridge = right;
    // LoadPrinterValues worked this out from the cartridges it read itself, so it is set again
    // from the restored ones.
    pdev_.block.Inkset_Code = InkSetCode(CartridgeClass(left, right), pdev_.settings.monochrome);
    if (!CreatePrinter(error)) return false;

    std::vector<std::uint8_t> row;
    std::size_t rowAt = 0;
    bool pageFailed = false;
    const bool done = fed.ForEach([&](const FedInput& input) {
        if (input.page != FedInput::kNoPage) {
            // StartPage fills `error` itself; the flag keeps that reason from being replaced by
            // the stream message at the end.
            pageFailed = !StartPage(pages.At(input.page), error);
            return !pageFailed;
        }
        if (input.whiteRows > 0) {
            // Rebuilt at its old length and fed as often as it was counted, so the row position
            // moves as it did the first time.
            row.assign(input.rowBytes, 0xFF);
            for (std::uint32_t i = 0; i < input.whiteRows; ++i) FilterGraphics(row);
        } else {
            // A kept row may lie across two chunks: the core gets it whole.
            row.clear();
            rows.ForRange(rowAt, rowAt + input.rowBytes, [&row](std::span<const std::uint8_t> part) {
                row.insert(row.end(), part.begin(), part.end());
            });
            rowAt += input.rowBytes;
            FilterGraphics(row);
        }
        return !writeFailed_;
    });
    if (done) return true;
    if (pageFailed) return false;
    return Fail(error, "The printer stream could not be written.");
}

bool RenderJob::StartPage(const cups_page_header2_t& page, std::string* error) {
    IPC_Block& b = pdev_.block;
    // Kept before anything can fail or return early, so a replay sees every page the job was
    // given.
    if (ahead_) KeepPage(page);
    CommandCallbacks(ReadRasterSettings(page.cupsInteger));
    pdev_.geometry = GeometryOfHeader(page);
    pdev_.pageHeight = pdev_.geometry.physicalHeight;
    // Joined pages go on counting rows without a restart, so the limit grows with them: two pages
    // of 3300 rows take rows up to 6600.
    pdev_.rowLimit += pdev_.pageHeight;
    // Joined pages: every page after the first extends the first one in the imaging core.
    if (b.Paper_Size_Code != 0 && pdev_.paperMode == kPaperModeJoined) return true;

    const PageGeometry& g = pdev_.geometry;
    b.Paper_Size_Code = PaperSizeCode(pdev_.paperMode);
    b.Media_Source_Code = MediaSourceCode(pdev_.mediaSource);
    b.Media_Type_Code = MediaTypeCode(pdev_.mediaType);
    b.Inkset_Code =
        InkSetCode(CartridgeClass(pdev_.leftCartridge, pdev_.rightCartridge), pdev_.settings.monochrome);
    b.X_Start_Pos = 0;
    b.Y_Start_Pos = 0;
    // The raster comes already turned to the page, so the portrait margins always apply.
    b.Top_Margin = g.offsetY;
    b.Left_Margin = g.offsetX;
    b.Bottom_Margin = g.printableHeight;
    b.Right_Margin = g.physicalWidth;

    // Created with the first page, when the block holds the page values set above, and only once
    // per job.
    if (!pdev_.jobCreated) {
        if (!core_.createJob(&b)) {
            std::string text = "The imaging core could not start the job.";
            if (auto fault = FirmwareBlockFault(FormatterFirmwareBlockPath())) text += " " + *fault;
            return Fail(error, std::move(text));
        }
        pdev_.jobCreated = true;
    }
    // Ends the page before this one, if there was one to end, and books its ink.
    if (core_.endPage(&b)) {
        SettingsCall used{.kind = SettingsCall::Kind::InkUsed,
                          .inkSet = b.Inkset_Code,
                          .left = pdev_.leftCartridge,
                          .right = pdev_.rightCartridge};
        // Copied, as the call may be held while the core goes on to use the block for later pages.
        std::copy_n(b.Ink_Usage, used.usage.size(), used.usage.begin());
        Call(used);
    }
    if (!setup_.queue.networkPort) Call({.kind = SettingsCall::Kind::InkLowCheck});
    if (!core_.startPage(&b)) return Fail(error, "The imaging core could not start the page.");
    pdev_.pageOpen = true;
    return true;
}

RowResult RenderJob::FilterGraphics(std::span<const std::uint8_t> row) {
    IPC_Block& b = pdev_.block;
    // An empty row counts as white as well.
    const bool white = std::all_of(row.begin(), row.end(), [](std::uint8_t v) { return v == 0xFF; });
    // Kept before the row limit is tested: a replay has to get the same input and judge it again.
    if (ahead_) KeepRow(row, white);
    if (b.Y_Start_Pos >= pdev_.rowLimit) return RowResult::Ignored;
    // The core is not called for a white row; moving the position is enough to leave the gap.
    if (white) {
        ++b.Y_Start_Pos;
        return RowResult::Blank;
    }
    b.Color_Format_Code = pdev_.colourFormat;
    // One row per call: 8505 bytes are 2835 pixels of three bytes, without padding.
    b.Height = 1;
    b.Length = static_cast<std::uint32_t>(row.size() / 3);
    b.Padded_Row_Length = static_cast<std::uint32_t>(row.size());
    const std::uint8_t* data = row.data();
    if (pdev_.mediaType == 258) {
        // Iron-on transfers print mirrored: the pixels right to left.
        if (pdev_.mirror.size() < row.size()) pdev_.mirror.resize(row.size());
        // Whole pixels change places while the three bytes of each keep their order: A, B, C
        // becomes C, B, A.
        const std::size_t pixels = row.size() / 3;
        for (std::size_t i = 0; i < pixels; ++i)
            std::copy_n(row.data() + 3 * (pixels - 1 - i), 3, pdev_.mirror.data() + 3 * i);
        data = pdev_.mirror.data();
    }
    // Points into the caller's row or the mirror buffer, so it is good only for this call.
    b.Image_Data = data;
    const bool sent = core_.sendRgbImage(&b);
    // Moves on after a failed row too, so the rows that follow keep their place on the page.
    ++b.Y_Start_Pos;
    return sent ? RowResult::Sent : RowResult::Failed;
}

// Does nothing without a core printer, so a second call is harmless. No ink is booked here, unlike
// in EndJob.
void RenderJob::EndCore() {
    if (!pdev_.printerCreated) return;
    IPC_Block& b = pdev_.block;
    core_.endPage(&b);
    core_.endJob(&b);
    core_.destroyPrinter(&b);
    pdev_.printerCreated = false;
}

bool RenderJob::EndJob(bool aborted, std::string* error) {
    IPC_Block& b = pdev_.block;
    // A job that ends before it settled (it failed or was cancelled while rendering ahead)
    // settles first: after checks that let it print, its stream goes out as it would have.
    std::string stopped;
    // The result is not needed: a job that is stopped here discards its output, and the core is
    // still ended in order below.
    Settle(&stopped);
    // Tells the destructor that the core has been dealt with.
    ended_ = true;
    if (pdev_.printerCreated) {
        // Set before the page and the job are ended, so the core sees it in both calls.
        if (aborted) b.Job_Aborted = 1;
        // Goes straight to the hook, as nothing is held any more after the settle.
        if (core_.endPage(&b) && !setup_.queue.bidi && !discarding_)
            hooks_.UpdateInkLevels(std::span<const std::uint32_t, 6>(b.Ink_Usage), b.Inkset_Code,
                                   pdev_.leftCartridge, pdev_.rightCartridge);
        core_.endJob(&b);
        core_.destroyPrinter(&b);
        pdev_.printerCreated = false;
    }
    // A local bidi queue and a local network port without bidi get no end packet in the stream; a
    // remote queue gets one in every case.
    if (setup_.queue.remote || (!setup_.queue.bidi && !setup_.queue.networkPort)) {
        const BidiPacket end = JobEndPacket(false);
        WriteStream(end.bytes());
    }
    if (aborted && !setup_.queue.bidi) WriteStream(AbortBlock());
    // Also reports a write that failed earlier in the job, since the mark is never cleared.
    if (writeFailed_) return Fail(error, "The printer stream could not be written.");
    return true;
}

}  // namespace brisquel::driver
