// Rendering a busy label to a 300 dpi page bitmap, and the Gaussian blur at its strongest.
// Peak memory is the process's high-water mark (kB) after the runs. And a disc label with a
// photo over the whole disc at 600 dpi: through the render tool in a process of its own (its
// time and peak memory, for each format it writes), and its page and PNG file alone in this
// one.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QPainter>

#include "designer/document/BitmapBlur.h"
#include "designer/document/DataField.h"
#include "designer/document/DrawDoc.h"
#include "designer/document/DrawPoly.h"
#include "designer/document/DrawRect.h"
#include "designer/document/DrawText.h"
#include "designer/document/ImageEncoder.h"
#include "designer/document/TemplateFile.h"
#include "tests/designer/document/DiscPhotoLabel.h"

extern char** environ;

namespace {

using namespace brisquel::designer;

double PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss);
}

// The label's profile reads and its picture stay in a folder of their own.
struct ScratchRoot {
    std::filesystem::path path;
    ScratchRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench_render.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
        for (const char* name :
             {"BRISQUEL_ROOT", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            setenv(name, path.c_str(), 1);
    }
    ~ScratchRoot() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// A disc printer page of 5 x 5 inches holding a 4.7 inch disc and twenty objects.
struct BusyLabel {
    ScratchRoot root;
    std::vector<CTemplateFile> templates;
    CDrawDoc doc;

    BusyLabel() {
        CTemplateFile t;
        t.kind = CTemplateFile::Printer;
        t.areaCount = 1;
        t.pageWidth = t.pageHeight = 5;
        CTemplateFile::CTemplateObject disc;
        disc.areaNumber = 1;
        disc.x = disc.y = 2.5;
        disc.widthOrDiameter = 4.7;
        disc.heightOrHoleDiameter = 1.5;
        disc.bandHeight = 4.72;
        t.objects.push_back(disc);
        templates.push_back(t);
        doc.SetTemplates(&templates);
        doc.SetPrinterName("bench");
        doc.OnNewDocument();

        QImage picture(400, 300, QImage::Format_ARGB32);
        QPainter p(&picture);
        for (int i = 0; i < 10; ++i) p.fillRect(i * 40, 0, 40, 300, QColor::fromHsv(i * 36, 200, 230));
        p.end();
        const std::string picturePath = (root / "picture.png").string();
        picture.save(QString::fromStdString(picturePath));

        DATAFIELD field = NewDataField(TheDataFieldList());
        field.kind = DFT_SERIAL;
        TheDataFieldList().push_back(field);

        for (int i = 0; i < 6; ++i) {
            auto text = std::make_unique<CDrawText>(
                LabelRect{-650 + 40 * i, 650 - 40 * i, 650 - 40 * i, -650 + 40 * i});
            text->fontName = "Liberation Sans";
            text->fontSize = 14 + i;
            text->pathStyle = 1 + (i % 2);
            text->rotation = 60.0f * i;
            text->text =
                i == 0 ? "Serial " + field.label : "Text on an arc with a glow, number " + std::to_string(i);
            text->edgeStyle = 4;
            text->edgeColour = 0xFFFF8000;
            text->edgeSize = 3;
            text->edgeBlur = 48;
            doc.AddObject(std::move(text));
        }
        for (int i = 0; i < 8; ++i) {
            auto shape = std::make_unique<CDrawRect>(LabelRect{-400 + 100 * i, 300, -300 + 100 * i, 150});
            shape->shape = static_cast<std::uint32_t>(i % 5);
            shape->fillKind = i % 2 == 0 ? 3 : 4;
            shape->fillColour = 0xFFFF0000;
            shape->fillColour2 = 0xFF0000FF;
            doc.AddObject(std::move(shape));
        }
        auto pictureRect = std::make_unique<CDrawRect>(LabelRect{-200, -100, 200, -400});
        pictureRect->fillKind = 2;
        pictureRect->picturePath = picturePath;
        doc.AddObject(std::move(pictureRect));
        for (int i = 0; i < 3; ++i) {
            auto poly = std::make_unique<CDrawPoly>(LabelRect{});
            poly->polyShape = 3;
            poly->fillKind = 1;
            poly->hatchStyle = 10 * i;
            for (const LabelPoint q : {LabelPoint{300, -100}, LabelPoint{500, 0}, LabelPoint{450, -300}})
                poly->AddPoint({q.x, q.y - 120 * i});
            doc.AddObject(std::move(poly));
        }
        auto straight = std::make_unique<CDrawText>(LabelRect{-300, 0, 300, -60});
        straight->fontName = "Liberation Sans";
        straight->text = "A straight text with a soft shadow";
        straight->shadow = 1;
        straight->shadowX = 8;
        straight->shadowY = 8;
        straight->shadowBlur = 64;
        doc.AddObject(std::move(straight));
        doc.SetBackgroundColor(0xE0F0FF);
    }
};

void BM_RenderBusyLabel300Dpi(benchmark::State& state) {
    BusyLabel label;
    for (auto _ : state) {
        QImage page = label.doc.RenderToBitmap(300, 300, true, true);
        benchmark::DoNotOptimize(page.constBits());
    }
    state.counters["peak_kB"] = PeakKilobytes();
}
BENCHMARK(BM_RenderBusyLabel300Dpi)->Unit(benchmark::kMillisecond);

void BM_BlurSetting255PerMegapixel(benchmark::State& state) {
    QImage image(1000, 1000, QImage::Format_ARGB32);
    image.fill(0);
    QPainter p(&image);
    p.fillRect(300, 300, 400, 400, QColor(255, 128, 0, 200));
    p.end();
    CBitmapBlur blur;
    for (auto _ : state) {
        QImage out = blur.Blur(image, 255.0f / 32.0f);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
    state.counters["peak_kB"] = PeakKilobytes();
}
BENCHMARK(BM_BlurSetting255PerMegapixel)->Unit(benchmark::kMillisecond);

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

// The disc label with its photo, saved as a label file for the render tool and open here.
struct DiscPhotoLabel {
    ScratchRoot root;
    std::vector<CTemplateFile> templates;
    CDrawDoc doc;
    std::filesystem::path file = root / "disc.qlb";
    bool ready = false;

    DiscPhotoLabel() {
        templates = LoadTemplates(ProgramFolder() / ".." / "share" / "brisquel" / "Templates",
                                  [](const std::string&) {});
        const auto photo = root / "photo.jpg";
        if (templates.empty() || !fixture::WriteDiscPhoto(photo)) return;
        doc.SetTemplates(&templates);
        doc.OnNewDocument();
        fixture::AddDiscPhotoLabel(doc, photo.string());
        ready = doc.OnSaveDocument(file);
    }
};

// The peak resident memory (kB) of a program run to its end with status 0; nullopt when it
// could not be run or failed. A child's own high-water mark from wait4 is not the program's:
// a child starts in its parent's memory, and that mark counts the parent's resident pages
// (this benchmark's, tens of megabytes after the others have run). So the program is traced
// and its memory's high-water mark (VmHWM) read at its exit, before the memory goes.
std::optional<long> RunToEndPeakKilobytes(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    long peak = -1;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return std::nullopt;
        if (WIFEXITED(status))
            return WEXITSTATUS(status) == 0 && peak >= 0 ? std::optional(peak) : std::nullopt;
        if (WIFSIGNALED(status)) return std::nullopt;
        int forward = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            std::ifstream in("/proc/" + std::to_string(pid) + "/status");
            for (std::string line; std::getline(in, line);)
                if (line.rfind("VmHWM:", 0) == 0) peak = std::strtol(line.c_str() + 6, nullptr, 10);
        } else if (WSTOPSIG(status) == SIGTRAP && peak < 0) {
            // Stopped at the program's start: stop it again at its exit.
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
        } else {
            forward = WSTOPSIG(status);
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(forward)));
    }
}

// The picture formats the render tool writes, by the benchmark's argument.
constexpr const char* kToolFormats[] = {"png", "bmp", "jpg", "tif"};

// `glimmerpad-render --dpi 600` in a process of its own, from start to the picture written, in
// each format it writes: the program's peak memory (its high-water resident size) is the
// figure to hold against.
void BM_DiscPhotoLabel600DpiRenderTool(benchmark::State& state) {
    DiscPhotoLabel label;
    const std::string format = kToolFormats[state.range(0)];
    state.SetLabel(format);
    const std::string tool = (ProgramFolder() / "glimmerpad-render").string();
    const std::string out = (label.root / ("disc." + format)).string();
    if (!label.ready || access(tool.c_str(), X_OK) != 0) {
        state.SkipWithError("no label or no glimmerpad-render beside the benchmark");
        return;
    }
    long peakKilobytes = 0;
    for (auto _ : state) {
        const auto peak = RunToEndPeakKilobytes({tool, "--dpi", "600", label.file.string(), out});
        if (!peak) {
            state.SkipWithError("glimmerpad-render failed");
            return;
        }
        peakKilobytes = std::max(peakKilobytes, *peak);
    }
    state.counters["peak_MiB"] = static_cast<double>(peakKilobytes) / 1024.0;
    std::error_code ec;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(out, ec)) / 1e6;
}
BENCHMARK(BM_DiscPhotoLabel600DpiRenderTool)
    ->ArgName("format")
    ->DenseRange(0, static_cast<int>(std::size(kToolFormats)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The page bitmap alone, in this process. The first render decodes the photo and builds the
// objects' layers, several times the work of any later one: it is made before the timing and
// reported apart (first_ms), and a fixed number of renders is timed, so the figure is one
// render of the open document whatever Google Benchmark would have chosen.
void BM_DiscPhotoLabel600DpiPage(benchmark::State& state) {
    DiscPhotoLabel label;
    if (!label.ready) {
        state.SkipWithError("no label");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(label.doc.RenderToBitmap(600, 600, true, true).constBits());
    const std::chrono::duration<double, std::milli> first = std::chrono::steady_clock::now() - start;
    for (auto _ : state) {
        QImage page = label.doc.RenderToBitmap(600, 600, true, true);
        benchmark::DoNotOptimize(page.constBits());
    }
    state.counters["first_ms"] = first.count();
}
BENCHMARK(BM_DiscPhotoLabel600DpiPage)->Iterations(20)->Unit(benchmark::kMillisecond);

// The PNG file of that page as the render tool writes it.
void BM_DiscPhotoLabel600DpiPng(benchmark::State& state) {
    DiscPhotoLabel label;
    const QImage page = label.ready ? label.doc.RenderToBitmap(600, 600, true, true) : QImage();
    if (page.isNull()) {
        state.SkipWithError("no page");
        return;
    }
    const std::string out = (label.root / "page.png").string();
    const CImageEncoder encoder(out);
    for (auto _ : state)
        if (encoder.Save(page, out) != CImageEncoder::Ok) {
            state.SkipWithError("cannot write the PNG");
            return;
        }
    std::error_code ec;
    state.counters["png_MB"] = static_cast<double>(std::filesystem::file_size(out, ec)) / 1e6;
}
BENCHMARK(BM_DiscPhotoLabel600DpiPng)->Unit(benchmark::kMillisecond);

}  // namespace

// The application lives in main() and ends there, before the program's static objects: one
// held in a static ended after Qt's own and crashed the program at exit.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
