// mkrobotimage: writes a synthetic robot firmware image.
//
//   mkrobotimage OUTPUT SECTION...
//
// SECTION is ADDRESS=FILE (the file's bytes at that address) or ADDRESS+SIZE[@SEED]
// (synthetic code bytes). Numbers may be decimal or 0x-hex. Example, a program of 11 KB
// and a loader utility:
//
//   mkrobotimage robot16000.img 0x400+11264
//   mkrobotimage robot16001.img 0xF780+1920@7

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "common/ToolUsage.h"
#include "tools/mkrobotimage/RobotImageWriter.h"

namespace {

// Base 0 lets strtoul read the prefix, so 0x400 gives 1024 and 11264 stays decimal, while a
// leading 0 means octal. The whole text must be used up, which turns away "12k".
bool Number(const std::string& text, unsigned long* value) {
    // Without this test an empty text would pass as 0, since strtoul would leave end on the
    // terminator.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but never clears it, so an old error would otherwise look
    // like a bad number.
    errno = 0;
    *value = std::strtoul(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0';
}

bool ParseSection(const std::string& arg, brisquel::tools::RobotImageSection* section) {
    const auto eq = arg.find('=');
    const auto plus = arg.find('+');
    unsigned long address = 0;
    // The equals sign is looked for first, so a file name may itself hold a plus: 0x400=a+b.bin
    // reads a file.
    if (eq != std::string::npos) {
        if (!Number(arg.substr(0, eq), &address) || address > 0xFFFF) return false;
        std::ifstream in(arg.substr(eq + 1), std::ios::binary);
        if (!in) return false;
        section->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (plus != std::string::npos) {
        if (!Number(arg.substr(0, plus), &address) || address > 0xFFFF) return false;
        // For 0xF780+1920@7 rest is "1920@7", which splits into seed 7 and size 1920. Without the
        // @ part the seed stays 1.
        std::string rest = arg.substr(plus + 1);
        unsigned long seed = 1, size = 0;
        const auto at = rest.find('@');
        if (at != std::string::npos) {
            if (!Number(rest.substr(at + 1), &seed)) return false;
            rest = rest.substr(0, at);
        }
        if (!Number(rest, &size) || size > 0xFFFF) return false;
        section->bytes = brisquel::tools::SyntheticCode(size, static_cast<std::uint32_t>(seed));
    } else {
        return false;
    }
    section->address = static_cast<std::uint32_t>(address);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr brisquel::ToolUsage usage("mkrobotimage",
                                        "usage: mkrobotimage OUTPUT ADDRESS=FILE|ADDRESS+SIZE[@SEED]...\n");
    if (usage.Asked(argc, argv)) return 0;
    if (const int status = usage.RefuseAnyOption(argc, argv)) return status;
    if (argc < 3) return usage.Refuse();
    std::vector<brisquel::tools::RobotImageSection> sections;
    // All sections are parsed before the output is opened, so a bad one ends with status 2 and
    // leaves an existing image as it was.
    for (int i = 2; i < argc; ++i) {
        brisquel::tools::RobotImageSection section;
        if (!ParseSection(argv[i], &section)) {
            std::fprintf(stderr, "mkrobotimage: bad section: %s\n", argv[i]);
            return 2;
        }
        sections.push_back(std::move(section));
    }
    const auto image = brisquel::tools::WriteRobotImage(sections);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // A failed open or write leaves the stream in a failed state, so this one test covers both as
    // well as the flush itself.
    if (!out.flush()) {
        std::fprintf(stderr, "mkrobotimage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
