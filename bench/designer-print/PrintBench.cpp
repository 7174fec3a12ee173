// A label print from process start to the job queued in a private scheduler, at 600 dpi, for a
// label with a photo, texts on arcs with effects and a serial field (median of the runs, and
// the process's peak memory); and its phases one by one: start-up, render (the page in bands on
// every core, as printing does, and the one-thread page bitmap), raster encoding, spool.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QPainter>

#include "designer/document/DataField.h"
#include "designer/document/DrawDoc.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"
#include "designer/editor/print/BandedPage.h"
#include "designer/editor/print/CupsPrintBackend.h"
#include "designer/editor/print/RasterPageWriter.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/support/PrivateCupsd.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace brisquel::designer;

constexpr const char* kQueue = "Bench";

fs::path BuildDir() {
    return BRISQUEL_BUILD_DIR;
}

// Everything the runs write (profile, data folder, scheduler) stays in one scratch folder.
struct Setup {
    fs::path root;
    std::unique_ptr<brisquel::test::PrivateCupsd> cupsd;
    std::vector<CTemplateFile> templates;
    CDrawDoc doc;
    fs::path label;
    bool ready = false;

    Setup() {
        std::string pattern = (fs::temp_directory_path() / "bench_designer_print.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) root = pattern;
        for (const char* name : {"BRISQUEL_ROOT", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            setenv(name, root.c_str(), 1);
        // The scheduler's folder below makes the root passable for others; the runtime folder
        // is the user's alone, as Qt wants it.
        const fs::path runtime = root / "runtime";
        std::error_code ec;
        fs::create_directory(runtime, ec);
        fs::permissions(runtime, fs::perms::owner_all, ec);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        cupsd = std::make_unique<brisquel::test::PrivateCupsd>();
        if (!cupsd->Running() || !cupsd->AddPrinter(kQueue)) return;
        // libcups reads the server once per process, before its first call.
        setenv("CUPS_SERVER", cupsd->Server().c_str(), 1);
        static int argc = 1;
        static char name[] = "bench_designer_print";
        static char* argv[] = {name, nullptr};
        if (QGuiApplication::instance() == nullptr) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            new QGuiApplication(argc, argv);  // lives for the process
        }
        templates = LoadTemplates(BuildDir() / "share" / "brisquel" / "Templates", {});
        if (templates.empty()) return;
        doc.SetTemplates(&templates);
        doc.OnNewDocument();
        Fill();
        label = root / "bench label.qlb";
        ready = doc.OnSaveDocument(label);
    }
    ~Setup() {
        cupsd.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void Fill() {
        QImage photo(1200, 900, QImage::Format_RGB32);
        QPainter p(&photo);
        for (int y = 0; y < 900; y += 30)
            for (int x = 0; x < 1200; x += 40)
                p.fillRect(x, y, 40, 30, QColor::fromHsv((x + y) % 360, 180, 220));
        p.end();
        const std::string photoPath = (root / "photo.jpg").string();
        photo.save(QString::fromStdString(photoPath));
        doc.SetPicturePath(photoPath);

        DATAFIELD field = NewDataField(TheDataFieldList());
        field.kind = DFT_SERIAL;
        field.serial = 1000;
        TheDataFieldList() = {field};
        for (int i = 0; i < 4; ++i) {
            auto text = std::make_unique<CDrawText>(
                LabelRect{-650 + 50 * i, 650 - 50 * i, 650 - 50 * i, -650 + 50 * i});
            text->fontName = "Liberation Sans";
            text->fontSize = 16 + 2 * i;
            text->pathStyle = 1 + (i % 2);
            text->rotation = 90.0f * i;
            text->text =
                i == 0 ? "Disc No. " + field.label : "Text on an arc with a glow " + std::to_string(i);
            text->edgeStyle = 4;
            text->edgeColour = 0xFFFFFFFF;
            text->edgeSize = 3;
            text->edgeBlur = 32;
            text->shadow = 1;
            text->shadowX = 6;
            text->shadowY = 6;
            text->shadowBlur = 32;
            doc.AddObject(std::move(text));
        }
    }

    // Runs the designer in print mode with no display; its exit status (-1 when it did not
    // run), and its peak resident memory in `peakKiB`.
    int RunProgram(const std::string& printer, long* peakKiB = nullptr) const {
        std::vector<std::string> args = {(BuildDir() / "bin" / "glimmerpad").string(), "-PRINTER", printer,
                                         "-PRINT", label.string()};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
                entry.starts_with("QT_QPA_PLATFORM="))
                continue;
            env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0) return -1;
        int status = 0;
        rusage usage{};
        while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        if (peakKiB != nullptr) *peakKiB = usage.ru_maxrss;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_ProcessStartToJobQueued(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ready) return state.SkipWithError("no private scheduler or no templates");
    long peak = 0;
    for (auto _ : state) {
        long kib = 0;
        if (s.RunProgram(kQueue, &kib) != 0) return state.SkipWithError("the print failed");
        peak = std::max(peak, kib);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_ProcessStartToJobQueued)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Start-up alone: the run ends at the printer lookup (no such queue).
void BM_PhaseStartUp(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ready) return state.SkipWithError("no private scheduler or no templates");
    for (auto _ : state) benchmark::DoNotOptimize(s.RunProgram("No_Such_Queue"));
}
BENCHMARK(BM_PhaseStartUp)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The page as printing makes it: in bands on every core, laid on white, RGB.
void BM_PhaseRender600DpiInBands(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ready) return state.SkipWithError("no private scheduler or no templates");
    const PixelSize size = s.doc.GetPageSize(600, 600);
    for (auto _ : state) {
        QImage page = RenderLabelPageInBands(s.doc, size, {0, 0}, 600, 600);
        benchmark::DoNotOptimize(page.constBits());
    }
}
BENCHMARK(BM_PhaseRender600DpiInBands)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page bitmap on one thread (the screen's and the picture print's way).
void BM_PhaseRender600Dpi(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ready) return state.SkipWithError("no private scheduler or no templates");
    for (auto _ : state) {
        QImage page = s.doc.RenderPrintedPage(600, 600, true);
        benchmark::DoNotOptimize(page.constBits());
    }
}
BENCHMARK(BM_PhaseRender600Dpi)->Unit(benchmark::kMillisecond);

ssize_t Discard(void*, unsigned char*, std::size_t length) {
    return static_cast<ssize_t>(length);
}

void BM_PhaseRasterEncoding(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ready) return state.SkipWithError("no private scheduler or no templates");
    QImage page(s.doc.RenderPrintedPage(600, 600, true).size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        p.drawImage(0, 0, s.doc.RenderPrintedPage(600, 600, true));
    }
    for (auto _ : state) {
        RasterPageWriter writer(Discard, nullptr, PlainRasterHeader());
        benchmark::DoNotOptimize(writer.WritePage(page, 600, 600, nullptr));
    }
}
BENCHMARK(BM_PhaseRasterEncoding)->Unit(benchmark::kMillisecond);

void BM_PhaseSpool(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ready) return state.SkipWithError("no private scheduler or no templates");
    brisquel::spooler::CupsSpooler spooler(s.cupsd->Server());
    QImage page(2832, 2832, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        p.drawImage(0, 0, s.doc.RenderPrintedPage(600, 600, true));
    }
    for (auto _ : state) {
        CupsPrintBackend backend(spooler);
        const auto device = backend.OpenPrinter(kQueue, nullptr);
        if (!device || backend.StartDocument(*device, {"bench", 4.72, 4.72}, nullptr) <= 0 ||
            !backend.WritePage(page, nullptr) || !backend.EndDocument(nullptr))
            return state.SkipWithError("the spooler refused the job");
    }
}
BENCHMARK(BM_PhaseSpool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
