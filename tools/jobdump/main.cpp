// jobdump FILE: prints a job manager file (job, queue, audio, data or mixed project) as text.
// Exit status: 0 printed, 1 wrong use or unknown file type, 2 unreadable, 3 damaged file.

#include "tools/jobdump/JobDump.h"

#include <iostream>

int main(int argc, char** argv) {
    using brisquel::jobmanager::DumpResult;
    if (argc != 2) {
        std::cerr << "usage: jobdump FILE   (FILE: .vkj, .vkq, .vka, .vkd or .vkm)\n";
        return 1;
    }
    std::string error;
    switch (brisquel::jobmanager::DumpFile(argv[1], std::cout, &error)) {
        case DumpResult::kOk:
            return 0;
        case DumpResult::kUnknownType:
            std::cerr << "jobdump: " << error << '\n';
            return 1;
        case DumpResult::kCannotRead:
            std::cerr << "jobdump: " << error << '\n';
            return 2;
        case DumpResult::kMalformed:
            return 3;
    }
    return 3;
}
