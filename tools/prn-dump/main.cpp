// prn-dump FILE [--png OUT.png] [--mode N] [--model N] [--dpi N]
// Prints the tokens of a printer command stream, one per line; with --png it also renders
// the dots the stream prints as a picture of the page. The print mode of each page is worked
// out from the stream unless --mode names one for all pages.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/ToolUsage.h"
#include "sim/printer/decoder/PrintSimulator.h"
#include "sim/printer/decoder/StreamTokenizer.h"
#include "sim/printer/decoder/TokenText.h"
#include "sim/printer/picture/PageRenderer.h"
#include "sim/printer/picture/PngWriter.h"

using namespace brisquel::sim::printer;

namespace {
constexpr brisquel::ToolUsage kUsage(
    "prn-dump", "usage: prn-dump FILE [--png OUT.png] [--mode 0|1|2|4|9|10] [--model 0|1|2] [--dpi N]\n");
bool Number(const char* text, unsigned max, unsigned& value) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || v > max) return false;
    value = static_cast<unsigned>(v);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    if (kUsage.Asked(argc, argv)) return 0;
    std::string file, png;
    std::optional<unsigned> mode;
    unsigned model = 0, dpi = 150;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--png" && hasValue)
            png = argv[++i];
        else if (a == "--mode" && hasValue) {
            unsigned code = 0;
            if (!Number(argv[++i], 10, code) || (code > 2 && code != 4 && code != 9 && code != 10))
                return kUsage.Refuse();
            mode = code;
        } else if (a == "--model" && hasValue) {
            if (!Number(argv[++i], 2, model)) return kUsage.Refuse();
        } else if (a == "--dpi" && hasValue) {
            if (!Number(argv[++i], 1200, dpi) || dpi == 0) return kUsage.Refuse();
        } else if (file.empty() && !brisquel::IsOption(a))
            file = a;
        else
            return kUsage.Refuse();
    }
    if (file.empty()) return kUsage.Refuse();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "prn-dump: cannot read %s\n", file.c_str());
        return 1;
    }
    const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const TokenizeResult tokens = TokenizeStream(stream);
    for (const StreamToken& t : tokens.tokens) std::printf("%s\n", DescribeToken(t).c_str());
    int status = 0;
    if (!tokens.error.empty()) {
        std::fprintf(stderr, "prn-dump: %s at offset %zu\n", tokens.error.c_str(), tokens.errorOffset);
        status = 1;
    }
    if (!png.empty()) {
        PrintParams params;
        params.modeCode = mode;
        params.model = model;
        PrintSimulator printer(params);
        std::string error;
        if (!printer.Run(stream, &error)) {
            std::fprintf(stderr, "prn-dump: %s\n", error.c_str());
            status = 1;
        }
        if (printer.Pages().empty()) {
            std::fprintf(stderr, "prn-dump: no page to render\n");
            return 1;
        }
        // Pages are rendered one below the other.
        const RenderedPage picture = RenderPages(printer.Pages(), dpi);
        if (!WritePng(png, picture.width, picture.height, picture.rgb)) {
            std::fprintf(stderr, "prn-dump: cannot write %s\n", png.c_str());
            return 1;
        }
    }
    return status;
}
