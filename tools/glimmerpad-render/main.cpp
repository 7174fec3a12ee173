// glimmerpad-render [--dpi N] [--templates DIR] [--advance N] LABEL.qlb OUT
// Renders a label's page bitmap (every printable shape of its template with its area's
// design) and writes it in the format OUT's extension names (PNG, BMP, JPEG or TIFF), a band
// of rows at a time as it is painted, so the page is never held whole. Needs no display. --advance
// renders the label as it prints after N earlier prints (serial numbers, disc numbers and
// data-file lines moved on N times); the label file is not changed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "common/ToolUsage.h"
#include "designer/document/DataField.h"
#include "designer/document/DrawDoc.h"
#include "designer/document/DrawText.h"
#include "designer/document/ImageEncoder.h"
#include "designer/document/PageRowWriter.h"
#include "designer/document/TemplateFile.h"

namespace {

constexpr brisquel::ToolUsage kUsage(
    "glimmerpad-render",
    "usage: glimmerpad-render [--dpi N] [--templates DIR] [--advance N] LABEL.qlb OUT\n"
    "OUT's extension names the picture's format: .png, .bmp (.dib, .rle), .jpg (.jpeg, .jpe,\n"
    ".jfif) or .tif (.tiff)\n");

// Rows of the page painted and written at a time: a few megabytes at 600 dpi.
constexpr int kBandRows = 256;

std::filesystem::path DefaultTemplates(const char* argv0) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const auto base = ec ? std::filesystem::path(argv0).parent_path() : exe.parent_path();
    return base / ".." / "share" / "brisquel" / "Templates";
}

}  // namespace

int main(int argc, char** argv) {
    if (kUsage.Asked(argc, argv)) return 0;
    double dpi = 300;
    long advance = 0;
    std::filesystem::path templatesDir;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dpi" && i + 1 < argc) {
            char* end = nullptr;
            dpi = std::strtod(argv[++i], &end);
            if (end == nullptr || *end != '\0' || !(dpi >= 10 && dpi <= 1200)) {
                std::fprintf(stderr, "glimmerpad-render: --dpi takes a number from 10 to 1200\n");
                return 2;
            }
        } else if (arg == "--advance" && i + 1 < argc) {
            char* end = nullptr;
            advance = std::strtol(argv[++i], &end, 10);
            if (end == nullptr || *end != '\0' || advance < 0 || advance > 1000000) {
                std::fprintf(stderr, "glimmerpad-render: --advance takes a number from 0 to 1000000\n");
                return 2;
            }
        } else if (arg == "--templates" && i + 1 < argc) {
            templatesDir = argv[++i];
        } else if (brisquel::IsOption(arg)) {
            return kUsage.Refuse();
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) return kUsage.Refuse();
    if (templatesDir.empty()) templatesDir = DefaultTemplates(argv[0]);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    using namespace brisquel::designer;
    const CImageEncoder encoder(files[1]);
    if (!CanWriteInRows(encoder))
        return kUsage.Refuse(files[1] + ": not a picture format it writes (PNG, BMP, JPEG or TIFF)");
    const std::vector<CTemplateFile> templates = LoadTemplates(
        templatesDir, [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); });
    if (templates.empty()) {
        std::fprintf(stderr, "glimmerpad-render: no templates in %s\n", templatesDir.c_str());
        return 1;
    }
    // Opening a label makes its folder the working folder: fix the output path first.
    const std::string out = std::filesystem::absolute(files[1]).string();
    CDrawDoc doc;
    doc.SetTemplates(&templates);
    doc.OnNewDocument();
    std::string error;
    if (!doc.OnOpenDocument(std::filesystem::absolute(files[0]), &error)) {
        std::fprintf(stderr, "glimmerpad-render: %s: %s\n", files[0].c_str(), error.c_str());
        return 1;
    }
    if (advance > 0) {
        for (long k = 0; k < advance; ++k) AdvanceDataFields(TheDataFieldList());
        // Texts lay out their data fields' values when loaded: lay them out again.
        for (int area = 0; area < kAreaCount; ++area)
            for (auto& object : doc.Objects(area))
                if (auto* text = dynamic_cast<CDrawText*>(object.get())) text->RecalcPath();
    }
    // The picture says its resolution, so a viewer or a printer sizes it as the label.
    const int dotsPerMeter = static_cast<int>(dpi / 0.0254 + 0.5);
    // Written as it is painted, a band of rows at a time: the page is never held whole.
    const PixelSize size = doc.GetPageSize(dpi, dpi);
    if (size.width <= 0 || size.height <= 0) {
        std::fprintf(stderr, "glimmerpad-render: the template gives no page\n");
        return 1;
    }
    const auto writer = OpenPageRowWriter(encoder, out, size.width, size.height, dotsPerMeter);
    if (!writer->Ok()) {
        std::fprintf(stderr, "glimmerpad-render: cannot write %s\n", files[1].c_str());
        return 1;
    }
    const bool rendered = doc.RenderInBands(dpi, dpi, true, true, kBandRows,
                                            [&](int, const QImage& rows) { return writer->WriteRows(rows); });
    if (!rendered || !writer->Finish()) {
        // The file was opened here: no half picture is left behind under the name asked for.
        std::error_code ec;
        std::filesystem::remove(out, ec);
        std::fprintf(stderr,
                     writer->Ok() ? "glimmerpad-render: the template gives no page\n"
                                  : "glimmerpad-render: cannot write %s\n",
                     files[1].c_str());
        return 1;
    }
    return 0;
}
