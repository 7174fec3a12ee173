// Labels printed as users print them, on a private scheduler whose queue has the printer's
// description: `lp` of a PDF (the system's filters rasterise it) and the designer's raster job
// (straight into the filter). rastertoqovas makes the command stream, our backend hands it to
// the qovaslm daemon and the daemon to the virtual printer, whose decoded print is compared
// with the label rendered directly.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <string_view>
#include <thread>

#include "driver/plugins/common/PrinterChannel.h"
#include "driver/plugins/common/PrinterSettings.h"
#include "driver/plugins/common/StatusPackets.h"
#include "driver/plugins/monitor/JobServer.h"
#include "platform/settings/KeyFile.h"
#include "sim/printer/decoder/PrintSimulator.h"
#include "sim/printer/picture/PageRenderer.h"
#include "sim/printer/socket/SocketPrinter.h"
#include "sim/printer/status/StatusPrinter.h"
#include "tests/driver/plugins/monitor/ChildRun.h"
#include "tests/driver/plugins/monitor/JobStreams.h"
#include "tests/driver/plugins/render/RasterFixture.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TempRoot.h"
#include "tools/qovas-print/Export_Driver.h"

namespace brisquel::driver {
namespace {

using monitor::testing::ChildRun;
using namespace std::chrono_literals;

constexpr const char* kQueue = "Disc";
constexpr unsigned kDpi = 300;

bool Eventually(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

int RunTool(const std::string& tool, const std::vector<std::string>& args, const std::filesystem::path& log) {
    ChildRun child(brisquel::test::BuildDir() / "bin" / tool, args, {}, -1, log);
    return child.Started() ? child.Wait(120) : -1;
}

// The box that holds every pixel darker than near-white, and the mean colour of each cell of
// a grid laid over it: a print and its source compare by their layout and colours, not by
// the halftone's single dots.
struct Layout {
    int left = 0, top = 0, right = -1, bottom = -1;
    std::vector<std::array<double, 3>> cells;
};

constexpr int kGrid = 8;

Layout LayoutOf(unsigned width, unsigned height, const std::function<std::array<int, 3>(int, int)>& pixel) {
    Layout out;
    out.left = static_cast<int>(width);
    out.top = static_cast<int>(height);
    for (int y = 0; y < static_cast<int>(height); ++y)
        for (int x = 0; x < static_cast<int>(width); ++x) {
            const auto p = pixel(x, y);
            if (p[0] + p[1] + p[2] > 3 * 240) continue;
            out.left = std::min(out.left, x);
            out.right = std::max(out.right, x);
            out.top = std::min(out.top, y);
            out.bottom = std::max(out.bottom, y);
        }
    if (out.right < out.left) return out;
    out.cells.assign(kGrid * kGrid, {0, 0, 0});
    std::vector<int> counts(kGrid * kGrid, 0);
    const int w = out.right - out.left + 1, h = out.bottom - out.top + 1;
    for (int y = out.top; y <= out.bottom; ++y)
        for (int x = out.left; x <= out.right; ++x) {
            const int cell = (y - out.top) * kGrid / h * kGrid + (x - out.left) * kGrid / w;
            const auto p = pixel(x, y);
            for (int c = 0; c < 3; ++c) out.cells[cell][c] += p[c];
            ++counts[cell];
        }
    for (int i = 0; i < kGrid * kGrid; ++i)
        for (int c = 0; c < 3; ++c) out.cells[i][c] /= std::max(1, counts[i]);
    return out;
}

Layout LayoutOfPrint(const RenderedPage& print) {
    return LayoutOf(print.width, print.height, [&](int x, int y) {
        const std::uint8_t* p = print.rgb.data() + (static_cast<std::size_t>(y) * print.width + x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    });
}

// How far the cells' colours of two layouts lie apart: on average and at most.
struct Distance {
    double mean = 0, worst = 0;
};
Distance Difference(const Layout& a, const Layout& b) {
    Distance d;
    for (std::size_t i = 0; i < a.cells.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const double one = std::abs(a.cells[i][c] - b.cells[i][c]);
            d.worst = std::max(d.worst, one);
            d.mean += one;
        }
    d.mean /= static_cast<double>(a.cells.size() * 3);
    return d;
}

class EndToEnd : public ::testing::Test {
protected:
    std::string JobLog() const {
        std::string out;
        std::ifstream in(cupsd_.folder() / "log" / "error_log");
        for (std::string line; std::getline(in, line);)
            if (line.find("[Job ") != std::string::npos) out += line + "\n";
        return out + FileText(root_ / "qovaslm.err");
    }

    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        if (!cupsd_.Running()) GTEST_SKIP() << cupsd_.error();
        ::setenv("CUPS_SERVER", cupsd_.Server().c_str(), 1);  // for the daemon
        port_ = "qovas:" + (root_ / "p").string();
        const auto ppd = brisquel::test::BuildDir() / "share/ppd/brisquel/qovas.ppd";
        ASSERT_TRUE(std::filesystem::exists(ppd)) << ppd;
        ASSERT_TRUE(cupsd_.AddPrinter(kQueue, port_, brisquel::test::PrivateCupsd::Queue::Started, ppd))
            << cupsd_.error();
        daemon_ = std::make_unique<ChildRun>(brisquel::test::BuildDir() / "bin" / "qovaslm",
                                             std::vector<std::string>{}, std::vector<std::string>{}, -1,
                                             root_ / "qovaslm.err");
        ASSERT_TRUE(daemon_->Started());
        ASSERT_TRUE(
            Eventually([&] { return std::filesystem::exists(monitor::JobServer::SocketPath(port_)); }, 30s))
            << FileText(root_ / "qovaslm.err");
    }
    void TearDown() override {
        if (daemon_) {
            daemon_->Signal(SIGTERM);
            daemon_->Wait(60);
        }
    }

    // Submits a file as `lp` does (its type found by its content); the job id, or 0.
    // With `raw`, the file goes to the printer as it is (no filter); with `held`, the job
    // waits at the scheduler until Release.
    int Print(const std::filesystem::path& file, int copies = 1, bool raw = false, bool held = false) {
        http_t* http = httpConnect2(cupsd_.Server().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                    5000, nullptr);
        if (http == nullptr) return 0;
        cups_option_t* options = nullptr;
        int count = cupsAddOption("copies", std::to_string(copies).c_str(), 0, &options);
        if (raw) count = cupsAddOption("raw", "", count, &options);
        if (held) count = cupsAddOption("job-hold-until", "indefinite", count, &options);
        const int job = cupsPrintFile2(http, kQueue, file.c_str(), "label", count, options);
        cupsFreeOptions(count, options);
        httpClose(http);
        return job;
    }
    // Lets a held job go to its backend, as `lp -H resume` does.
    bool Release(int job) {
        http_t* http = httpConnect2(cupsd_.Server().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                                    5000, nullptr);
        if (http == nullptr) return false;
        ipp_t* request = ippNewRequest(IPP_OP_RELEASE_JOB);
        const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippDelete(cupsDoRequest(http, request, "/jobs"));
        httpClose(http);
        return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    }

    brisquel::test::TempRoot root_;
    brisquel::test::PrivateCupsd cupsd_{{.backends = {brisquel::test::BuildDir() / "bin" / "qovas"},
                                         .filters = {brisquel::test::BuildDir() / "bin" / "rastertoqovas"}}};
    std::string port_;
    std::unique_ptr<ChildRun> daemon_;
};

TEST_F(EndToEnd, ALabelPdfPrintsAsTheLabelLooksAndTheInkCountersGrow) {
    // The demo label, rendered directly, on the two pages of a PDF the size of the disc.
    ASSERT_EQ(RunTool("mkdemolabel", {(root_ / "label.qlb").string()}, root_ / "tool.err"), 0);
    ASSERT_EQ(RunTool("glimmerpad-render",
                      {"--dpi", std::to_string(kDpi), (root_ / "label.qlb").string(),
                       (root_ / "label.png").string()},
                      root_ / "tool.err"),
              0)
        << FileText(root_ / "tool.err");
    const QImage label =
        QImage(QString::fromStdString((root_ / "label.png").string())).convertToFormat(QImage::Format_RGB888);
    ASSERT_FALSE(label.isNull());
    {
        QPdfWriter pdf(QString::fromStdString((root_ / "label.pdf").string()));
        pdf.setPageSize(QPageSize(QSizeF(120, 120), QPageSize::Millimeter));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(static_cast<int>(kDpi));
        QPainter painter(&pdf);
        const QRect page(0, 0, pdf.width(), pdf.height());
        painter.drawImage(page, label);
        pdf.newPage();
        painter.drawImage(page, label);
    }

    sim::StatusPrinter printer;
    monitor::testing::KeptStream kept;
    sim::SocketPrinter socketPrinter(printer, kept.Handlers());
    ASSERT_TRUE(socketPrinter.Listen(root_ / "p"));
    socketPrinter.Start();

    const PrinterSettings settings(kQueue);
    InkCounters before{};
    settings.ReadInkCounters(before);  // no key yet: the filter sets it up with the first job

    const int job = Print(root_ / "label.pdf");
    ASSERT_GT(job, 0) << cupsLastErrorString();
    ASSERT_EQ(cupsd_.WaitForJobEnd(job, 120), IPP_JSTATE_COMPLETED) << JobLog();

    const auto stream = kept.Bytes();
    sim::printer::PrintSimulator decoder({});
    std::string error;
    ASSERT_TRUE(decoder.Run(stream, &error)) << error << " after " << stream.size() << " bytes";
    ASSERT_EQ(decoder.Pages().size(), 2u);
    EXPECT_TRUE(decoder.JobEnded());

    const Layout printed = LayoutOfPrint(RenderPage(decoder.Pages()[0], kDpi));
    const Layout source = LayoutOf(label.width(), label.height(), [&](int x, int y) {
        const QRgb p = label.pixel(x, y);
        return std::array<int, 3>{qRed(p), qGreen(p), qBlue(p)};
    });
    ASSERT_FALSE(printed.cells.empty());
    ASSERT_FALSE(source.cells.empty());
    // The same size on the disc within a millimetre or so ...
    EXPECT_NEAR(printed.right - printed.left, source.right - source.left, kDpi / 20);
    EXPECT_NEAR(printed.bottom - printed.top, source.bottom - source.top, kDpi / 20);
    // ... and the same colours where they are, within what halftoning and the inks change.
    const Distance distance = Difference(printed, source);
    EXPECT_LT(distance.mean, 15.0);
    EXPECT_LT(distance.worst, 50.0);

    InkCounters after{};
    ASSERT_TRUE(settings.ReadInkCounters(after));
    EXPECT_NE(after, before);
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_GE(after[i], before[i]) << i;

    // The filter and the backend ran as a system's scheduler runs them: the filter as an
    // unprivileged user (lp when the test is root), the backend as root (the daemon takes job
    // starts from root only), and the printer's key holds what the filter stored under its
    // user: the alignment record synchronised with the printer and the counters of the job.
    for (const char* program : {"rastertoqovas", "qovas"}) {
        const auto ran = cupsd_.RanAs(program);
        ASSERT_FALSE(ran.empty()) << program;
        const uid_t expected = std::string_view(program) == "qovas" ? ::geteuid() : cupsd_.ChildUid();
        for (const uid_t uid : ran) EXPECT_EQ(uid, expected) << program;
    }
    if (::geteuid() == 0) {
        EXPECT_NE(cupsd_.ChildUid(), 0u);
    }
    std::vector<std::uint32_t> align;
    std::uint32_t cls = kClassInvalid;
    ASSERT_TRUE(settings.ReadAlignValues(align, &cls));
    EXPECT_FALSE(align.empty());
    std::uint32_t alignNeed = 99;
    EXPECT_TRUE(settings.ReadAlignNeed(&alignNeed));
    const auto key = settings.OpenSettingsKey();
    ASSERT_TRUE(key);
    struct stat info {};
    ASSERT_EQ(::stat((key->folder() / std::string(settings::keyfile::kValuesFileName)).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, cupsd_.ChildUid());
    EXPECT_EQ(JobLog().find("could not be stored"), std::string::npos) << JobLog();
}

// The designer's print path: its raster job goes straight into the filter (the printer
// description's filter line takes raster; no conversion runs in between), its copies are
// printed once each, and the print is the imaging core's own print of the same pixels.
TEST_F(EndToEnd, ARasterJobGoesStraightIntoTheFilterWithItsCopies) {
    test::RasterPage page;
    page.height = 200;
    page.pixel = [](unsigned x, unsigned y) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(x % 256), 40,
                                           static_cast<std::uint8_t>(y)};
    };
    test::WriteRaster(root_ / "label.ras", {page});

    sim::StatusPrinter printer;
    monitor::testing::KeptStream kept;
    sim::SocketPrinter socketPrinter(printer, kept.Handlers());
    ASSERT_TRUE(socketPrinter.Listen(root_ / "p"));
    socketPrinter.Start();
    const int job = Print(root_ / "label.ras", 2);
    ASSERT_GT(job, 0) << cupsLastErrorString();
    ASSERT_EQ(cupsd_.WaitForJobEnd(job, 120), IPP_JSTATE_COMPLETED) << JobLog();
    sim::printer::PrintSimulator decoder({});
    std::string error;
    const auto stream = kept.Bytes();
    ASSERT_TRUE(decoder.Run(stream, &error)) << error;
    ASSERT_EQ(decoder.Pages().size(), 2u);

    Rgb_Picture picture;
    picture.width = page.width;
    picture.height = page.height;
    for (unsigned y = 0; y < page.height; ++y)
        for (unsigned x = 0; x < page.width; ++x) {
            const auto rgb = page.pixel(x, y);
            picture.rgb.insert(picture.rgb.end(), rgb.begin(), rgb.end());
        }
    Print_Settings settings;
    settings.quality = 2;  // 600 dpi with the quality item on Normal
    settings.inkset = 2;   // the default cartridges: CMYK
    settings.tables = (brisquel::test::BuildDir() / "share/brisquel/clr1.ctb").string();
    std::FILE* out = std::fopen((root_ / "core.prn").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(Print_Picture(picture, settings, out, nullptr, &error)) << error;
    std::fclose(out);
    sim::printer::PrintSimulator core({});
    ASSERT_TRUE(core.Run(test::ReadFile(root_ / "core.prn"), &error)) << error;
    ASSERT_EQ(core.Pages().size(), 1u);
    // The queue's own alignment values may move the dots by a row: the same print within that.
    const Layout expected = LayoutOfPrint(RenderPage(core.Pages()[0], kDpi));
    ASSERT_FALSE(expected.cells.empty());
    for (const auto& printed : decoder.Pages()) {
        const Layout got = LayoutOfPrint(RenderPage(printed, kDpi));
        ASSERT_FALSE(got.cells.empty());
        EXPECT_NEAR(got.right - got.left, expected.right - expected.left, 2);
        EXPECT_NEAR(got.bottom - got.top, expected.bottom - expected.top, 2);
        EXPECT_LT(Difference(got, expected).mean, 3.0);
    }
}

// The scheduler starts the filters and the backend of a job together: the filter's job-start
// transaction, which names its job, may reach the monitor before the backend's job has started
// on the port, and is answered after that start, before a byte of the job's data, which
// reaches the printer whole. The job is the scheduler's own (the daemon starts no job the
// scheduler does not run), a printer-ready file its backend streams as root as soon as its
// start is answered. The job waits at the scheduler until the monitor holds the transaction:
// the test does not race the job's start, however loaded the machine is.
TEST_F(EndToEnd, TheJobStartTransactionIsAnsweredWhileTheBackendStartsTheJob) {
    sim::StatusPrinter printer;
    monitor::testing::KeptStream kept;
    sim::SocketPrinter socketPrinter(printer, kept.Handlers());
    ASSERT_TRUE(socketPrinter.Listen(root_ / "p"));
    socketPrinter.Start();
    const auto stream = monitor::testing::CommandStream(8 << 20);
    const auto file = root_ / "job.prn";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    const int job = Print(file, 1, true, true);
    ASSERT_GT(job, 0) << cupsLastErrorString();

    // The filter's transaction, as the filter sends it: naming its job.
    PrinterChannel channel(kQueue, port_);
    channel.SetJobId(static_cast<std::uint32_t>(job));
    auto transaction = std::async(std::launch::async, [&] { return channel.Transact(JobStartPacket(true)); });
    const std::string waits = "a transaction of job " + std::to_string(job) + " came before the job's start";
    ASSERT_TRUE(
        Eventually([&] { return FileText(root_ / "qovaslm.err").find(waits) != std::string::npos; }, 60s))
        << JobLog();
    ASSERT_TRUE(Release(job)) << cupsLastErrorString();

    const PrinterChannel::Reply reply = transaction.get();
    EXPECT_TRUE(reply.answered) << reply.pipeResult << "\n" << JobLog();
    ASSERT_EQ(cupsd_.WaitForJobEnd(job, 120), IPP_JSTATE_COMPLETED) << JobLog();
    const auto got = kept.Bytes();
    std::size_t same = 0;
    while (same < std::min(got.size(), stream.size()) && got[same] == stream[same]) ++same;
    EXPECT_TRUE(got == stream) << "the printer kept " << got.size() << " bytes of the file's "
                               << stream.size() << ", the first " << same << " of them the same";
}

}  // namespace
}  // namespace brisquel::driver
