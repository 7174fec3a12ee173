// mkqueue: writes a queue file (.vkq) holding one burn-and-print job of a data project
// (.vkd) or a disc image, an audio project (.vka), a mixed project (.vkm) or a VIDEO_TS
// folder, one print-only job or one auto-insert job (whose command a queue file does not
// hold), as the job manager's File › Save Queue would after the user filled the job panel.
// For the demo and the end-to-end runs.
//
//   mkqueue (--burn FILE | --audio FILE.vka | --mixed FILE.vkm | --dvd-video FOLDER
//            | --print-only | --auto-insert) --label FILE [--volume-label TEXT] [--quantity N |
//            --until-empty]
//           [--failed-burn 0-3] [--failed-burn-prn FILE] [--failed-other 0-3]
//           [--failed-other-prn FILE] OUT.vkq
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/NumberArgument.h"
#include "common/ToolUsage.h"
#include "jobmanager/jobs/JobFileFormat.h"
#include "jobmanager/jobs/JobRecord.h"

namespace {

constexpr brisquel::ToolUsage kUsage(
    "mkqueue",
    "usage: mkqueue (--burn FILE | --audio FILE.vka | --mixed FILE.vkm | --dvd-video FOLDER\n"
    "                | --print-only | --auto-insert) --label FILE [--volume-label TEXT] [--quantity N | "
    "--until-empty]\n"
    "               [--failed-burn 0-3] [--failed-burn-prn FILE] [--failed-other 0-3]\n"
    "               [--failed-other-prn FILE] OUT.vkq\n");

std::string Absolute(const char* path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
    if (kUsage.Asked(argc, argv)) return 0;
    using namespace brisquel::jobmanager;
    JobRecord job = NewJobRecord();
    std::string out;
    bool printOnly = false;
    bool autoInsert = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--print-only") {
            printOnly = true;
            continue;
        }
        if (arg == "--auto-insert") {
            autoInsert = true;
            continue;
        }
        if (arg == "--until-empty") {
            job.UntilEmpty = 1;
            continue;
        }
        if (arg[0] != '-') {
            if (!out.empty()) return kUsage.Refuse();
            out = arg;
            continue;
        }
        if (i + 1 >= argc) return kUsage.Refuse();
        const char* value = argv[++i];
        if (arg == "--burn")
            job.BurnFile = Absolute(value);
        else if (arg == "--audio")
            job.AudioProject = Absolute(value);
        else if (arg == "--mixed")
            job.MixedProject = Absolute(value);
        else if (arg == "--dvd-video")
            job.VideoTsFolder = Absolute(value);
        else if (arg == "--volume-label")
            job.VolumeLabel = value;
        else if (arg == "--label")
            job.LabelFile = Absolute(value);
        else if (arg == "--quantity" && brisquel::NumberArgument(value, 1, 9999, job.Quantity)) {
        } else if (arg == "--failed-burn" && brisquel::NumberArgument(value, 0, 3, job.FailedBurn)) {
        } else if (arg == "--failed-other" && brisquel::NumberArgument(value, 0, 3, job.FailedOther)) {
        } else if (arg == "--failed-burn-prn")
            job.FailedBurnPRN = Absolute(value);
        else if (arg == "--failed-other-prn")
            job.FailedOtherPRN = Absolute(value);
        else
            return kUsage.Refuse();
    }
    const int kinds = (printOnly ? 1 : 0) + (autoInsert ? 1 : 0) + !job.BurnFile.empty() +
                      !job.AudioProject.empty() + !job.MixedProject.empty() + !job.VideoTsFolder.empty();
    if (out.empty() || kinds != 1) return kUsage.Refuse();
    if (printOnly) {
        job.JobMode = kJobPrintOnly;
    } else if (autoInsert) {
        job.JobMode = kJobAutoInsert;
    } else if (!job.AudioProject.empty()) {
        job.JobMode = kJobAudioBurn;
    } else if (!job.MixedProject.empty()) {
        job.JobMode = kJobMixedBurn;
    } else if (!job.VideoTsFolder.empty()) {
        job.JobMode = kJobDvdVideoBurn;
    } else {
        // The data job type: a data project (.vkd) is burned as its file tree, anything else
        // as a disc image.
        std::string extension = std::filesystem::path(job.BurnFile).extension().string();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        job.JobMode = extension == ".vkd" ? kJobDataProjectBurn : kJobDataBurn;
    }
    std::string error;
    const JobRecord jobs[] = {job};
    if (!SaveQueue(out, jobs, &error)) {
        std::fprintf(stderr, "mkqueue: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
