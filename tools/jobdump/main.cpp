// jobdump FILE: prints a job manager file (job, queue, audio, data or mixed project) as text.
// Exit status: 0 printed, 1 unreadable or not a job manager file, 2 wrong use (the usage on
// standard error, as every tool gives it), 3 damaged file.

#include "tools/jobdump/JobDump.h"

#include "common/ToolUsage.h"

#include <iostream>

namespace {

constexpr brisquel::ToolUsage kUsage("jobdump",
                                     "usage: jobdump FILE   (FILE: .vkj, .vkq, .vka, .vkd or .vkm)\n");

}  // namespace

int main(int argc, char** argv) {
    using brisquel::jobmanager::DumpResult;
    if (kUsage.Asked(argc, argv)) return 0;
    if (const int status = kUsage.RefuseAnyOption(argc, argv)) return status;
    if (argc != 2) return kUsage.Refuse();
    std::string error;
    switch (brisquel::jobmanager::DumpFile(argv[1], std::cout, &error)) {
        case DumpResult::kOk:
            return 0;
        case DumpResult::kUnknownType:
        case DumpResult::kCannotRead:
            std::cerr << "jobdump: " << error << '\n';
            return 1;
        case DumpResult::kMalformed:
            return 3;
    }
    return 3;
}
