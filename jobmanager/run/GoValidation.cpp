#include "jobmanager/run/GoValidation.h"

#include "jobmanager/projects/CAudioProjectFile.h"
#include "jobmanager/projects/CDataProjectFile.h"
#include "jobmanager/projects/CMixedProjectFile.h"
#include "jobmanager/projects/ProjectSources.h"
#include "jobmanager/run/FileChecks.h"
#include "jobmanager/run/QueueRefresh.h"
#include "jobmanager/run/UnitQueue.h"

namespace brisquel::jobmanager {
namespace {

const char* Pick(bool queueMode, const char* queueText, const char* singleText) {
    return queueMode ? queueText : singleText;
}

std::optional<std::string> CheckRow(JobRecord& job, bool queueMode) {
    switch (job.JobMode) {
        case kJobDataBurn:
        case kJobDataProjectBurn:
            if (!job.BurnFile.empty()) {
                const bool project = RunJobMode(job) == kJobDataProjectBurn;
                if (project) job.JobMode = kJobDataProjectBurn;
                // Only a project is read: a disc image (often gigabytes) only has to open.
                bool readable = project ? CDataProjectFile::ReadFile(job.BurnFile, nullptr)
                                        : IsReadableFile(job.BurnFile);
                if (!readable)
                    return Pick(queueMode, "One of the selected Data Burn Project Files is invalid.",
                                "The Data Burn Project File is invalid.");
            }
            break;
        case kJobAudioBurn:
            if (!job.AudioProject.empty() && !CAudioProjectFile().ReadFile(job.AudioProject))
                return Pick(queueMode, "One of the selected Audio Burn Project Files is invalid.",
                            "The Audio Burn Project File is invalid.");
            break;
        case kJobMixedBurn:
            if (!job.MixedProject.empty() && !CMixedProjectFile().ReadFile(job.MixedProject, nullptr))
                return Pick(queueMode, "One of the selected Mixed Burn Project Files is invalid.",
                            "The Mixed Burn Project File is invalid.");
            break;
        case kJobDvdVideoBurn:
            if (job.VideoTsFolder.empty() || !IsReadableFolder(job.VideoTsFolder))
                return std::string("One of the selected DVDVideo burn jobs is invalid.");
            break;
        case kJobDiscToImage:
            if (job.ImageFolder.empty())
                return std::string("One of the selected Disc to Image jobs is invalid.");
            if (!IsValidFolder(job.ImageFolder))
                return std::string("One of the selected Disc to Image job folders is invalid.");
            break;
        case kJobDiscToDisc:
        case kJobStreaming:
            if (!job.ImageFolder.empty() && !IsValidFolder(job.ImageFolder))
                return std::string("One of the selected Disc to Image job folders is invalid.");
            break;
        default:
            break;
    }
    const std::string* project = job.JobMode == kJobDataProjectBurn ? &job.BurnFile
                                 : job.JobMode == kJobAudioBurn     ? &job.AudioProject
                                 : job.JobMode == kJobMixedBurn     ? &job.MixedProject
                                                                    : nullptr;
    if (project && !project->empty()) {
        if (const auto missing = FirstMissingSource(*project)) {
            job.Invalid = 1;
            return std::string(Pick(queueMode,
                                    "One of the selected jobs names a file that does not exist:\r\n",
                                    "The job names a file that does not exist:\r\n")) +
                   *missing;
        }
    }
    // The row's flag is as its last refresh found it: a file restored since then would keep
    // the row from running, so a flagged row is checked again as it stands now. The check runs
    // on a copy: GO changes nothing else in the row here.
    if (job.Invalid) {
        JobRecord now = job;
        UpdateQueue(0, &now, true, false, nullptr);
        job.Invalid = now.Invalid;
    }
    if (job.Invalid)
        return Pick(queueMode, "One of the selected jobs is invalid.", "The current jobs is invalid.");
    return std::nullopt;
}

}  // namespace

std::int32_t RunJobMode(const JobRecord& job) {
    const bool dataBurn = job.JobMode == kJobDataBurn || job.JobMode == kJobDataProjectBurn;
    return dataBurn && EndsWithNoCase(job.BurnFile, ".vkd") ? kJobDataProjectBurn : job.JobMode;
}

std::optional<std::string> ValidateForGo(UnitQueue& queue, bool queueMode) {
    for (int row = 0; row < queue.RowCount(); ++row) {
        if (!queue.GetCheck(row)) continue;
        JobRecord* job = queue.GetRowData(row);
        if (!job) continue;
        if (auto message = CheckRow(*job, queueMode)) return message;
    }
    return std::nullopt;
}

}  // namespace brisquel::jobmanager
