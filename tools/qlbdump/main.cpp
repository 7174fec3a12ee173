// qlbdump FILE.qlb: prints a label file as JSON (document, papers, objects, data fields).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ToolUsage.h"
#include "tools/qlbdump/LabelJson.h"

namespace {

constexpr brisquel::ToolUsage kUsage("qlbdump", "usage: qlbdump FILE.qlb\n");

}  // namespace

int main(int argc, char** argv) {
    if (kUsage.Asked(argc, argv)) return 0;
    if (const int status = kUsage.RefuseAnyOption(argc, argv)) return status;
    if (argc != 2) return kUsage.Refuse();
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qlbdump: cannot open %s\n", argv[1]);
        return 1;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    brisquel::designer::LabelContent content;
    std::string error;
    // A foreign tag is dumped anyway: the tool only looks.
    const auto result = brisquel::designer::ReadLabelFile(
        bytes, [](const std::string&) { return true; }, content, &error);
    if (result == brisquel::designer::LabelReadResult::Failed) {
        std::fprintf(stderr, "qlbdump: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::fputs(brisquel::tools::LabelToJson(content).c_str(), stdout);
    return 0;
}
