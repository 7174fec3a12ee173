// The filter's job path file to file: a raster written with libcups goes through the real
// imaging core and formatter; the calls into the core are recorded on the way and the
// stream is decoded by the printer simulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/render/RasterFilter.h"
#include "driver/plugins/render/RenderJob.h"
#include "sim/printer/decoder/PrintSimulator.h"
#include "tests/driver/plugins/render/RasterFixture.h"
#include "tests/support/TempRoot.h"

namespace brisquel::driver {
namespace {

using test::RasterPage;

// What the job path asked of the imaging core.
struct Recording {
    std::vector<std::string> calls;
    std::vector<std::uint32_t> sentRows;  // Y_Start_Pos of each row sent
    std::vector<std::uint32_t> paperSizes;
    std::vector<std::array<std::uint8_t, 3>> firstPixels;
    std::atomic<bool>* cancelAfter = nullptr;
    std::size_t cancelRows = 0;
};
Recording* g_recording = nullptr;

// The rows sent to the core so far, for another thread to wait on.
struct RowsSent {
    std::mutex mutex;
    std::condition_variable sent;
    std::size_t count = 0;

    void Reset() {
        std::lock_guard lock(mutex);
        count = 0;
    }
};
RowsSent g_rowsSent;

template <bool (*Real)(IPC_Block*)>
bool Record(const char* name, IPC_Block* b) {
    g_recording->calls.emplace_back(name);
    return Real(b);
}

CoreCalls RecordingCore() {
    CoreCalls c;
    c.createPrinter = [](IPC_Block* b) { return Record<&IPCcreate_printer>("create_printer", b); };
    c.createJob = [](IPC_Block* b) { return Record<&IPCcreate_job>("create_job", b); };
    c.startPage = [](IPC_Block* b) {
        g_recording->paperSizes.push_back(b->Paper_Size_Code);
        return Record<&IPCstart_page>("start_page", b);
    };
    c.sendRgbImage = [](IPC_Block* b) {
        Recording& r = *g_recording;
        r.sentRows.push_back(b->Y_Start_Pos);
        r.firstPixels.push_back({b->Image_Data[0], b->Image_Data[1], b->Image_Data[2]});
        if (r.cancelAfter && r.sentRows.size() == r.cancelRows) *r.cancelAfter = true;
        {
            std::lock_guard lock(g_rowsSent.mutex);
            ++g_rowsSent.count;
        }
        g_rowsSent.sent.notify_all();
        return IPCsend_rgb_image(b);
    };
    c.endPage = [](IPC_Block* b) { return Record<&IPCend_page>("end_page", b); };
    c.endJob = [](IPC_Block* b) { return Record<&IPCend_job>("end_job", b); };
    c.destroyPrinter = [](IPC_Block* b) {
        g_recording->calls.emplace_back("destroy_printer");
        IPCdestroy_printer(b);
    };
    return c;
}

class CountingHooks : public RenderHooks {
public:
    bool SendJobStartTransaction() override {
        ++transactions;
        return true;
    }
    void UpdateInkLevels(std::span<const std::uint32_t, 6> usage, std::uint32_t inkSet, std::uint32_t left,
                         std::uint32_t right) override {
        (void)inkSet;
        EXPECT_EQ(left, 7u);
        EXPECT_EQ(right, 6u);
        ++inkUpdates;
        for (std::uint32_t u : usage) inkDots += u;
    }
    int transactions = 0, inkUpdates = 0;
    std::uint64_t inkDots = 0;
};

struct JobRun {
    RasterJobResult result;
    std::vector<std::uint8_t> stream;
    IPC_Block block{};
    std::uint32_t rowLimit = 0;
};

class RenderJobTest : public ::testing::Test {
protected:
    // A job on `queue` with the built colour table, writing to `outputFd`.
    static RenderJobSetup SetupFor(QueueKind queue, int outputFd) {
        RenderJobSetup setup;
        setup.queue = queue;
        setup.colorDataPath = (brisquel::test::BuildDir() / "share/brisquel/clr1.ctb").string();
        setup.outputFd = outputFd;
        return setup;
    }

    void SetUp() override { g_recording = &recording; }
    void TearDown() override { g_recording = nullptr; }

    JobRun Run(const std::vector<RasterPage>& pages, QueueKind queue = {}, RenderHooks* jobHooks = nullptr) {
        test::WriteRaster(root / "job.ras", pages);
        JobRun run;
        const int in = ::open((root / "job.ras").c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open((root / "job.prn").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        cups_raster_t* raster = cupsRasterOpen(in, CUPS_RASTER_READ);
        {
            const RenderJobSetup setup = SetupFor(queue, out);
            RenderJob job(setup, jobHooks != nullptr ? *jobHooks : hooks, RecordingCore());
            run.result = RunRasterJob(raster, job, cancel, messages);
            run.block = job.pdev().block;
            run.rowLimit = job.pdev().rowLimit;
        }
        cupsRasterClose(raster);
        ::close(in);
        ::close(out);
        run.stream = test::ReadFile(root / "job.prn");
        return run;
    }

    static sim::printer::PrintSimulator Decode(const std::vector<std::uint8_t>& stream) {
        sim::printer::PrintSimulator printer({});
        std::string error;
        EXPECT_TRUE(printer.Run(stream, &error)) << error;
        return printer;
    }

    std::size_t Count(const std::string& call) const {
        return static_cast<std::size_t>(std::count(recording.calls.begin(), recording.calls.end(), call));
    }

    std::filesystem::path Output() const { return root / "job.prn"; }

    // Run, with what the job said to the scheduler in `said`.
    JobRun RunSaying(const std::vector<RasterPage>& pages, QueueKind queue, RenderHooks* jobHooks,
                     std::string* said) {
        char* text = nullptr;
        std::size_t size = 0;
        messages = open_memstream(&text, &size);
        const JobRun run = Run(pages, queue, jobHooks);
        std::fclose(messages);
        messages = nullptr;
        said->assign(text, size);
        std::free(text);
        return run;
    }

    brisquel::test::TempRoot root;
    Recording recording;
    CountingHooks hooks;
    std::atomic<bool> cancel{false};
    std::FILE* messages = nullptr;
};

auto Band(unsigned from, unsigned to) {
    return [from, to](unsigned, unsigned y) {
        return y >= from && y < to ? std::array<std::uint8_t, 3>{0, 0, 0}
                                   : std::array<std::uint8_t, 3>{255, 255, 255};
    };
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> head) {
    return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}
bool EndsWith(const std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> tail) {
    return bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - tail.size());
}

TEST_F(RenderJobTest, AWhitePageSendsNoRowsButItsRowsStillCount) {
    RasterPage page;
    page.height = 40;
    const JobRun run = Run({page});
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.result.pages, 1u);
    EXPECT_TRUE(recording.sentRows.empty());
    EXPECT_EQ(run.block.Y_Start_Pos, 40u);
    EXPECT_EQ(Count("start_page"), 1u);
}

TEST_F(RenderJobTest, RowsPastTheRowLimitAreAcceptedAndIgnored) {
    RasterPage page;
    page.height = 10;
    const cups_page_header2_t header = test::HeaderOf(page);
    const RenderJobSetup setup =
        SetupFor({}, ::open((root / "out.prn").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    RenderJob job(setup, hooks, RecordingCore());
    std::string error;
    ASSERT_TRUE(job.StartJob(header, &error)) << error;
    ASSERT_TRUE(job.StartPage(header, &error)) << error;
    std::vector<std::uint8_t> black(page.width * 3, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(job.FilterGraphics(black), RowResult::Sent);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(job.FilterGraphics(black), RowResult::Ignored);
    EXPECT_EQ(recording.sentRows.size(), 10u);
    EXPECT_EQ(job.pdev().block.Y_Start_Pos, 10u);
    EXPECT_TRUE(job.EndJob(false, &error)) << error;
    ::close(setup.outputFd);
}

TEST_F(RenderJobTest, JoinedPagesBecomeOneCorePageWithRowsNumberedOn) {
    std::vector<RasterPage> pages(3);
    for (auto& p : pages) {
        p.paperMode = 257;
        p.height = 30;
        p.pixel = Band(10, 20);
    }
    const JobRun run = Run(pages);
    ASSERT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.result.pages, 3u);
    EXPECT_EQ(Count("create_job"), 1u);
    EXPECT_EQ(Count("start_page"), 1u);
    EXPECT_EQ(recording.paperSizes, std::vector<std::uint32_t>{33});
    ASSERT_EQ(recording.sentRows.size(), 30u);
    EXPECT_EQ(recording.sentRows.front(), 10u);
    EXPECT_EQ(recording.sentRows[10], 40u);
    EXPECT_EQ(recording.sentRows.back(), 79u);
    EXPECT_EQ(run.rowLimit, 90u);
    EXPECT_EQ(Decode(run.stream).Pages().size(), 1u);
}

TEST_F(RenderJobTest, ColourOnlyPagesAreEachAPageOfPaperSize32) {
    std::vector<RasterPage> pages(3);
    for (auto& p : pages) {
        p.paperMode = 258;
        p.height = 30;
        p.pixel = Band(5, 25);
    }
    const JobRun run = Run(pages);
    ASSERT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(Count("start_page"), 3u);
    // The first end_page ends nothing; then one per page.
    EXPECT_EQ(Count("end_page"), 4u);
    EXPECT_EQ(recording.paperSizes, (std::vector<std::uint32_t>{32, 32, 32}));
    EXPECT_EQ(Decode(run.stream).Pages().size(), 3u);
}

TEST_F(RenderJobTest, StatusPacketsFrameTheStreamOnlyWithoutBidi) {
    RasterPage page;
    page.pixel = Band(0, 30);
    const BidiPacket wake = WakePacket(false), start = JobStartPacket(false), end = JobEndPacket(false);

    const JobRun plain = Run({page});
    ASSERT_EQ(plain.result.exitCode, 0);
    EXPECT_TRUE(StartsWith(plain.stream, wake.bytes()));
    std::vector<std::uint8_t> afterWake(
        plain.stream.begin() + static_cast<std::ptrdiff_t>(wake.bytes().size()), plain.stream.end());
    EXPECT_TRUE(StartsWith(afterWake, start.bytes()));
    EXPECT_TRUE(EndsWith(plain.stream, end.bytes()));
    EXPECT_EQ(hooks.transactions, 0);
    EXPECT_EQ(hooks.inkUpdates, 1);
    EXPECT_GT(hooks.inkDots, 0u);

    const JobRun bidi = Run({page}, QueueKind{.bidi = true});
    ASSERT_EQ(bidi.result.exitCode, 0);
    EXPECT_FALSE(StartsWith(bidi.stream, wake.bytes()));
    EXPECT_FALSE(EndsWith(bidi.stream, end.bytes()));
    EXPECT_EQ(hooks.transactions, 1);
    // With bidi the counters come from the printer at the next job.
    EXPECT_EQ(hooks.inkUpdates, 1);
    // The same picture either way.
    EXPECT_EQ(Decode(bidi.stream).Pages().size(), 1u);

    // A remote queue writes the packets into the stream.
    const JobRun remote = Run({page}, QueueKind{.bidi = true, .remote = true});
    EXPECT_TRUE(StartsWith(remote.stream, wake.bytes()));
    EXPECT_TRUE(EndsWith(remote.stream, end.bytes()));
}

TEST_F(RenderJobTest, IronOnTransfersPrintMirrored) {
    // A dark block in the left quarter of the page.
    RasterPage page;
    page.height = 40;
    page.pixel = [](unsigned x, unsigned) {
        return x < 150 ? std::array<std::uint8_t, 3>{0, 0, 0} : std::array<std::uint8_t, 3>{255, 255, 255};
    };
    const JobRun plain = Run({page});
    ASSERT_FALSE(recording.firstPixels.empty());
    EXPECT_EQ(recording.firstPixels.front(), (std::array<std::uint8_t, 3>{0, 0, 0}));
    recording = {};
    page.mediaType = 258;
    const JobRun mirrored = Run({page});
    ASSERT_FALSE(recording.firstPixels.empty());
    EXPECT_EQ(recording.firstPixels.front(), (std::array<std::uint8_t, 3>{255, 255, 255}));

    auto columns = [](const std::vector<std::uint8_t>& stream) {
        sim::printer::PrintSimulator printer = Decode(stream);
        EXPECT_EQ(printer.Pages().size(), 1u);
        const auto& p = printer.Pages().front();
        const double perInch = sim::printer::HorizontalResolution(p.modeCode);
        const auto bounds = p.dots.Bounds();
        return std::pair{bounds.firstColumn / perInch, bounds.lastColumn / perInch};
    };
    const auto [plainFirst, plainLast] = columns(plain.stream);
    const auto [mirrorFirst, mirrorLast] = columns(mirrored.stream);
    // The page is one inch wide: the block moves from the left quarter to the right one.
    EXPECT_NEAR(plainLast - plainFirst, 0.25, 0.05);
    EXPECT_NEAR(mirrorLast - mirrorFirst, 0.25, 0.05);
    EXPECT_NEAR(mirrorFirst - plainFirst, 0.75, 0.05);
}

TEST_F(RenderJobTest, ACancelledJobWithoutBidiEndsWithTheAbortBlock) {
    std::vector<RasterPage> pages(2);
    for (auto& p : pages) p.pixel = Band(0, 60);
    recording.cancelAfter = &cancel;
    recording.cancelRows = 20;
    const JobRun run = Run(pages);
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_TRUE(run.result.aborted);
    EXPECT_EQ(run.result.pages, 0u);
    EXPECT_EQ(recording.sentRows.size(), 20u);
    EXPECT_EQ(run.block.Job_Aborted, 1u);
    const std::vector<std::uint8_t> abort = AbortBlock();
    ASSERT_EQ(abort.size(), 65536u);
    EXPECT_TRUE(std::all_of(abort.begin(), abort.end() - 8, [](std::uint8_t v) { return v == 0; }));
    EXPECT_EQ(std::vector<std::uint8_t>(abort.end() - 8, abort.end()),
              (std::vector<std::uint8_t>{0x1B, 0x22, 0x80, 0x41, 0xA0, 0x00, 0x00, 0x83}));
    EXPECT_TRUE(EndsWith(run.stream, abort));
    EXPECT_EQ(Count("destroy_printer"), 1u);
}

TEST_F(RenderJobTest, ABadHeaderEndsTheJobBeforeAnyCoreCall) {
    RasterPage page;
    page.dpi = 1200;
    const JobRun run = Run({page});
    EXPECT_EQ(run.result.exitCode, 1);
    EXPECT_TRUE(recording.calls.empty());
    EXPECT_TRUE(run.stream.empty());

    // A bad later page ends the job that is under way.
    recording = {};
    RasterPage good;
    good.pixel = Band(0, 10);
    const JobRun second = Run({good, page});
    EXPECT_EQ(second.result.exitCode, 1);
    EXPECT_EQ(second.result.pages, 1u);
    EXPECT_EQ(Count("destroy_printer"), 1u);
}

TEST_F(RenderJobTest, AJobWithoutPagesIsAnError) {
    const JobRun run = Run({});
    EXPECT_EQ(run.result.exitCode, 1);
    EXPECT_TRUE(recording.calls.empty());
}

// The hooks of a local bidi queue whose checks wait for the printer: they end only once the
// job has sent `waitRows` rows to the imaging core, and may change the cartridges or stop the
// job. Every call is noted in order with the bytes the stream had by then.
class AheadHooks : public RenderHooks {
public:
    explicit AheadHooks(std::filesystem::path output) : output_(std::move(output)) {}

    bool RunPrePrintChecks() override {
        std::unique_lock lock(g_rowsSent.mutex);
        g_rowsSent.sent.wait_for(lock, std::chrono::seconds(30),
                                 [this] { return g_rowsSent.count >= waitRows; });
        rowsAtChecksEnd = g_rowsSent.count;
        lock.unlock();
        Note("checks");
        if (changeTo) cartridges = *changeTo;
        return pass;
    }
    bool LoadAlignmentBytes(std::array<std::uint8_t, 7>& record) override {
        record = {7, 7, 7, 7, 7, 7, 0};
        return true;
    }
    void ReadCartridges(std::uint32_t* left, std::uint32_t* right) override {
        *left = cartridges.first;
        *right = cartridges.second;
    }
    bool SendJobStartTransaction() override {
        Note("job start");
        return startTaken;
    }
    void UpdateInkLevels(std::span<const std::uint32_t, 6>, std::uint32_t, std::uint32_t left,
                         std::uint32_t right) override {
        Note("ink " + std::to_string(left) + "/" + std::to_string(right));
    }
    void InkLowCheck() override { Note("ink low"); }

    std::size_t waitRows = 0;
    std::pair<std::uint32_t, std::uint32_t> cartridges{7, 6};
    std::optional<std::pair<std::uint32_t, std::uint32_t>> changeTo;
    bool pass = true, startTaken = true;
    std::size_t rowsAtChecksEnd = 0;
    std::vector<std::string> calls;  // "name@bytes written"

private:
    void Note(const std::string& name) {
        std::error_code ec;
        const auto written = std::filesystem::file_size(output_, ec);
        calls.push_back(name + "@" + std::to_string(ec ? 0 : written));
    }
    std::filesystem::path output_;
};

std::vector<RasterPage> TwoInkedPages() {
    std::vector<RasterPage> pages(2);
    pages[0].pixel = Band(0, 60);
    pages[1].pixel = Band(10, 50);
    return pages;
}

// The stream of a queue without bidi less its status packets: what the imaging core made.
std::vector<std::uint8_t> CoreBytes(const std::vector<std::uint8_t>& plain) {
    const std::size_t head = WakePacket(false).bytes().size() + JobStartPacket(false).bytes().size();
    const std::size_t tail = JobEndPacket(false).bytes().size();
    if (plain.size() < head + tail) return {};
    return {plain.begin() + static_cast<std::ptrdiff_t>(head),
            plain.end() - static_cast<std::ptrdiff_t>(tail)};
}

TEST_F(RenderJobTest, ABidiJobRendersWhileItsChecksWaitAndSendsTheSameStreamAfterTheJobStart) {
    const JobRun plain = Run(TwoInkedPages());
    ASSERT_EQ(plain.result.exitCode, 0);
    recording.sentRows.clear();

    AheadHooks ahead(Output());
    ahead.waitRows = 60 + 40;  // every inked row of both pages
    g_rowsSent.Reset();
    std::string said;
    const JobRun bidi = RunSaying(TwoInkedPages(), QueueKind{.bidi = true}, &ahead, &said);

    ASSERT_EQ(bidi.result.exitCode, 0);
    EXPECT_EQ(bidi.result.pages, 2u);
    EXPECT_EQ(ahead.rowsAtChecksEnd, 100u);
    EXPECT_EQ(bidi.stream, CoreBytes(plain.stream));
    // Nothing went out before the job start; the calls held back come after it, in order
    // with the stream: the first page's ink (counted at the second page's start) and the
    // second page's ink-low check follow the first page's bytes. (With bidi the last page's
    // ink comes from the printer.)
    ASSERT_EQ(ahead.calls.size(), 5u) << ::testing::PrintToString(ahead.calls);
    EXPECT_EQ(ahead.calls[0], "checks@0");
    EXPECT_EQ(ahead.calls[1], "job start@0");
    EXPECT_EQ(ahead.calls[2], "ink low@0");
    EXPECT_TRUE(ahead.calls[3].starts_with("ink 7/6@")) << ahead.calls[3];
    EXPECT_NE(ahead.calls[3], "ink 7/6@0");
    EXPECT_EQ(ahead.calls[4], "ink low@" + ahead.calls[3].substr(8));
    EXPECT_NE(said.find("PAGE: 2 1"), std::string::npos) << said;
}

TEST_F(RenderJobTest, ChecksThatChangeTheCartridgesHaveTheKeptRowsRenderedAgainWithTheNewOnes) {
    AheadHooks old(Output()), now(Output()), changed(Output());
    now.cartridges = {2, 7};
    changed.changeTo = std::pair<std::uint32_t, std::uint32_t>{2, 7};
    changed.waitRows = 100;
    const JobRun withOld = Run(TwoInkedPages(), QueueKind{.bidi = true}, &old);
    const JobRun withNew = Run(TwoInkedPages(), QueueKind{.bidi = true}, &now);
    g_rowsSent.Reset();
    const JobRun run = Run(TwoInkedPages(), QueueKind{.bidi = true}, &changed);
    ASSERT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(changed.rowsAtChecksEnd, 100u);
    ASSERT_NE(withOld.stream, withNew.stream);
    EXPECT_EQ(run.stream, withNew.stream);
    // The first page's ink is counted once, on the new cartridges.
    EXPECT_EQ(std::count_if(changed.calls.begin(), changed.calls.end(),
                            [](const std::string& c) { return c.starts_with("ink 2/7@"); }),
              1);
    EXPECT_EQ(std::count_if(changed.calls.begin(), changed.calls.end(),
                            [](const std::string& c) { return c.starts_with("ink 7/6@"); }),
              0);
}

TEST_F(RenderJobTest, AJobItsChecksStopWhileItRendersAheadWritesAndReportsNothing) {
    struct Case {
        bool pass, startTaken;
        int exitCode;
        const char* says;
    };
    for (const Case& c : {Case{false, true, 0, "INFO: The job was not printed."},
                          Case{true, false, 1, "ERROR: The printer did not take the job start."}}) {
        AheadHooks ahead(Output());
        ahead.pass = c.pass;
        ahead.startTaken = c.startTaken;
        std::string said;
        const JobRun run = RunSaying(TwoInkedPages(), QueueKind{.bidi = true}, &ahead, &said);
        EXPECT_EQ(run.result.exitCode, c.exitCode);
        EXPECT_TRUE(run.stream.empty());
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(said.find("PAGE:"), std::string::npos) << said;
        for (const std::string& call : ahead.calls) EXPECT_FALSE(call.starts_with("ink")) << call;
    }
}

// Checks that last until the test lets them end.
class HeldChecks : public RenderHooks {
public:
    ~HeldChecks() override { Release(); }
    bool RunPrePrintChecks() override {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return open_; });
        return true;
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

// The heap in use, as the allocator sees it (0 where another allocator stands in).
std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// A mostly white label printed in many copies keeps its job waiting for its checks without
// growing: white rows are kept as counts, and all that is kept is counted toward the bound.
TEST_F(RenderJobTest, HeldWhitePagesKeepNextToNothingAndAllThatIsKeptIsCounted) {
    RasterPage label;
    label.height = 2800;  // a 4.7-inch disc at 600 dpi
    const cups_page_header2_t header = test::HeaderOf(label);
    const int out = ::open(Output().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    HeldChecks checks;
    const RenderJobSetup setup = SetupFor(QueueKind{.bidi = true}, out);
    RenderJob job(setup, checks, RecordingCore());
    std::string error;
    ASSERT_TRUE(job.StartJob(header, &error)) << error;
    ASSERT_TRUE(job.RendersAhead());

    const std::vector<std::uint8_t> white(header.cupsBytesPerLine, 0xFF);
    const auto feed = [&](int pages) {
        for (int p = 0; p < pages; ++p) {
            ASSERT_TRUE(job.StartPage(header, &error)) << error;
            for (unsigned y = 0; y < header.cupsHeight; ++y)
                ASSERT_EQ(job.FilterGraphics(white), RowResult::Blank);
        }
    };
    feed(5);
    const std::size_t kept5 = job.AheadBytes(), heap5 = HeapInUse();
    feed(55);
    const std::size_t kept60 = job.AheadBytes(), heap60 = HeapInUse();

    EXPECT_FALSE(job.ShouldSettle());
    // 55 pages of 2,800 white rows add a little for each page (its start, its held calls and
    // stream bytes), nothing for each row.
    EXPECT_LT(kept60 - kept5, std::size_t{55} * 1024) << kept5 << " -> " << kept60;
    // What the job holds in memory is what it counts.
    EXPECT_LE(heap60 - std::min(heap60, heap5), kept60 - kept5 + std::size_t{64} * 1024)
        << heap5 << " -> " << heap60 << ", counted " << kept5 << " -> " << kept60;

    checks.Release();
    ASSERT_TRUE(job.Settle(&error)) << error;
    EXPECT_EQ(job.AheadBytes(), 0u);
    ASSERT_TRUE(job.EndJob(false, &error)) << error;
    ::close(out);
    EXPECT_EQ(Decode(test::ReadFile(Output())).Pages().size(), 60u);
}

// Labels inked on every k-th row, rendered ahead of checks that do not end: whatever the mix of
// kept rows, white runs and stream, the job settles once it holds its bound, and holds no more
// than the bound plus what one row or page start adds (a row, a chunk of the stream, a chunk
// of the records). The heap grows by what the job counts.
TEST_F(RenderJobTest, RenderingAheadStopsWithinItsBoundWhateverShareOfTheRowsIsInked) {
    constexpr std::size_t kBound = std::size_t{12} << 20;
    constexpr std::size_t kOneStep = std::size_t{2} << 20;
    RasterPage label;
    label.width = 2800;
    label.height = 2800;  // a 4.7-inch disc at 600 dpi
    const cups_page_header2_t header = test::HeaderOf(label);
    const std::vector<std::uint8_t> white(header.cupsBytesPerLine, 0xFF);
    std::vector<std::uint8_t> inked(header.cupsBytesPerLine);
    for (std::size_t i = 0; i < inked.size(); ++i) inked[i] = static_cast<std::uint8_t>((i * 7) % 251);

    for (unsigned k = 1; k <= 12; ++k) {
        SCOPED_TRACE("inked every " + std::to_string(k) + " rows");
        const int out = ::open(Output().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        HeldChecks checks;
        RenderJobSetup setup = SetupFor(QueueKind{.bidi = true}, out);
        setup.aheadBytes = kBound;
        RenderJob job(setup, checks, RecordingCore());
        std::string error;
        ASSERT_TRUE(job.StartJob(header, &error)) << error;
        ASSERT_TRUE(job.RendersAhead());
        std::size_t heapAtStart = 0;
        std::size_t keptAtStart = 0;
        std::size_t largestStep = 0;
        const auto step = [&](const std::function<void()>& feed) {
            const std::size_t before = job.AheadBytes();
            feed();
            largestStep = std::max(largestStep, job.AheadBytes() - std::min(job.AheadBytes(), before));
            return job.ShouldSettle();
        };
        bool settles = false;
        for (int page = 0; page < 100 && !settles; ++page) {
            settles = step([&] { ASSERT_TRUE(job.StartPage(header, &error)) << error; });
            for (unsigned y = 0; y < header.cupsHeight && !settles; ++y) {
                settles = step([&] { job.FilterGraphics(y % k == 0 ? inked : white); });
                // The imaging core has its page's buffers once it has a row; from here on the
                // heap grows only by what is held.
                if (page == 0 && y == 0) {
                    heapAtStart = HeapInUse();
                    keptAtStart = job.AheadBytes();
                }
            }
        }
        ASSERT_TRUE(settles);
        const std::size_t kept = job.AheadBytes();
        const std::size_t heap = HeapInUse();
        EXPECT_LE(largestStep, kOneStep);
        EXPECT_LE(kept, kBound + std::min(largestStep, kOneStep));
        EXPECT_LE(heap - std::min(heap, heapAtStart), kept - keptAtStart + (std::size_t{1} << 20))
            << "counted " << kept;

        checks.Release();
        ASSERT_TRUE(job.Settle(&error)) << error;
        EXPECT_EQ(job.AheadBytes(), 0u);
        ASSERT_TRUE(job.EndJob(false, &error)) << error;
        ::close(out);
    }
}

}  // namespace
}  // namespace brisquel::driver
