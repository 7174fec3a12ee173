// A label print from process start to the job queued in a private scheduler, at 600 dpi, for a
// label with a photo, texts on arcs with effects and a serial field; and its phases one by
// one: start-up, render, raster encoding, spool.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>

#include "designer/document/DataField.h"
#include "designer/document/DrawDoc.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"
#include "designer/editor/print/CupsPrintBackend.h"
#include "designer/editor/print/RasterPageWriter.h"
#include "platform/spooler/CupsSpooler.h"
#include "tests/support/PrivateCupsd.h"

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
        for (const char* name :
             {"BRISQUEL_ROOT", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            setenv(name, root.c_str(), 1);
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

    int RunProgram(const std::string& printer) const {
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.start(
            QString::fromStdString((BuildDir() / "bin" / "glimmerpad").string()),
            {"-PRINTER", QString::fromStdString(printer), "-PRINT", QString::fromStdString(label.string())});
        process.waitForFinished(60000);
        return process.exitCode();
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_ProcessStartToJobQueued(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ready) return state.SkipWithError("no private scheduler or no templates");
    for (auto _ : state)
        if (s.RunProgram(kQueue) != 0) return state.SkipWithError("the print failed");
}
BENCHMARK(BM_ProcessStartToJobQueued)->Unit(benchmark::kMillisecond)->UseRealTime();

// Start-up alone: the run ends at the printer lookup (no such queue).
void BM_PhaseStartUp(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ready) return state.SkipWithError("no private scheduler or no templates");
    for (auto _ : state) benchmark::DoNotOptimize(s.RunProgram("No_Such_Queue"));
}
BENCHMARK(BM_PhaseStartUp)->Unit(benchmark::kMillisecond)->UseRealTime();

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
