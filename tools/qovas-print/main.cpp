// qovas-print IN.png OUT.prn [--quality 1-4] [--inks black|cmy|cmyk|cmykcm] [--media 1-6]
//                           [--tables FILE.ctb]
// Prints a picture (pixels at the quality's input resolution: 300 dpi for Draft, 600 dpi
// otherwise) through the imaging core and the command formatter into a printer command
// stream, driving the exports as the rendering plug-in does.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/Paths.h"
#include "common/SafeSave.h"
#include "common/ToolUsage.h"
#include "tools/qovas-print/Export_Driver.h"

namespace {

constexpr brisquel::ToolUsage kUsage(
    "qovas-print",
    "usage: qovas-print IN.png OUT.prn [--quality 1-4] [--inks black|cmy|cmyk|cmykcm] "
    "[--media 1-6] [--tables FILE.ctb]\n");

bool Number(const char* text, uint32_t low, uint32_t high, uint32_t& value) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool Inkset(const std::string& name, uint32_t& value) {
    const char* names[] = {"black", "cmy", "cmyk", "cmykcm"};
    for (uint32_t i = 0; i < 4; ++i)
        if (name == names[i]) {
            value = i;
            return true;
        }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (kUsage.Asked(argc, argv)) return 0;
    std::string in, out;
    Print_Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--quality" && hasValue) {
            if (!Number(argv[++i], 1, 4, settings.quality)) return kUsage.Refuse();
        } else if (a == "--inks" && hasValue) {
            if (!Inkset(argv[++i], settings.inkset)) return kUsage.Refuse();
        } else if (a == "--media" && hasValue) {
            if (!Number(argv[++i], 1, 6, settings.media)) return kUsage.Refuse();
        } else if (a == "--tables" && hasValue) {
            settings.tables = argv[++i];
        } else if (!brisquel::IsOption(a) && in.empty()) {
            in = a;
        } else if (!brisquel::IsOption(a) && out.empty()) {
            out = a;
        } else {
            return kUsage.Refuse();
        }
    }
    if (in.empty() || out.empty()) return kUsage.Refuse();
    if (settings.tables.empty())
        settings.tables = (brisquel::paths::InstalledDataFolder() / "clr1.ctb").string();

    Rgb_Picture picture;
    std::string error;
    if (!Read_Png(in, picture, &error)) {
        std::fprintf(stderr, "qovas-print: %s\n", error.c_str());
        return 1;
    }
    // The stream goes to a temporary file of an unguessable name as it is made, and takes the
    // output's name only once it is whole: a failed print leaves no half stream, and no fixed
    // name is written.
    brisquel::AtomicFileWriter file(out);
    if (!file.Ok()) {
        std::fprintf(stderr, "qovas-print: %s\n", file.Error().c_str());
        return 1;
    }
    Print_Result result;
    if (!Print_Picture(picture, settings, file.Stream(), &result, &error)) {
        std::fprintf(stderr, "qovas-print: %s\n", error.c_str());
        return 1;
    }
    if (!file.Commit(&error)) {
        std::fprintf(stderr, "qovas-print: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %u x %u pixels, %llu bytes; ink usage C %u M %u Y %u K %u lm %u lc %u\n", out.c_str(),
                picture.width, picture.height, static_cast<unsigned long long>(result.streamBytes),
                result.inkUsage[0], result.inkUsage[1], result.inkUsage[2], result.inkUsage[3],
                result.inkUsage[4], result.inkUsage[5]);
    return 0;
}
