/*
 * Moves values between the job panel and a job record in both directions. The job mode decides
 * which record field the panel's single file text stands for, and whether the DVD-video texts take
 * part. Fields belonging to other modes are left alone in the record.
 */
#include "jobmanager/jobs/JobPanelValues.h"

#include "jobmanager/jobs/JobTypes.h"

namespace brisquel::jobmanager {
namespace {

// The field of the job that the file field edits in this mode; none for print only.
template <typename Job>
auto FileFieldOf(Job& job) -> decltype(&job.BurnFile) {
    // Modes that share a field also share its text: a change from disc-to-image to streaming still
    // finds the same ImageFolder.
    switch (job.JobMode) {
        case kJobDataBurn:
        case kJobDataProjectBurn:
            return &job.BurnFile;
        case kJobAudioBurn:
            return &job.AudioProject;
        case kJobMixedBurn:
            return &job.MixedProject;
        case kJobDvdVideoBurn:
            return &job.VideoTsFolder;
        case kJobDiscToImage:
        case kJobDiscToDisc:
        case kJobStreaming:
            return &job.ImageFolder;
        case kJobAutoInsert:
            return &job.ExternalCommand;
        default:
            return nullptr;
    }
}

}  // namespace

void ScreenToJob(const JobPanelValues& panel, bool advanced, JobRecord* job) {
    // The mode must be set before the file text is stored, because FileFieldOf picks the field
    // from the job's mode.
    job->JobMode = ConvertToMode(panel.jobTypePosition, advanced);
    job->SourceDrive = panel.sourceDrive;
    if (std::string* field = FileFieldOf(*job)) *field = panel.fileText;
    if (job->JobMode == kJobDvdVideoBurn) {
        job->VolumeLabel = panel.volumeLabel;
        job->Publisher = panel.publisher;
        job->Application = panel.application;
    }
    job->LabelFile = panel.labelFile;
    job->Quantity = panel.quantity;
    job->UntilEmpty = panel.untilEmpty ? 1 : 0;
    job->RipFormat = panel.ripFormat;
    job->ExecuteOncePer = panel.executeOncePer;
    job->Media = panel.media;
}

void JobToScreen(const JobRecord& job, bool advanced, JobPanelValues* panel) {
    panel->jobTypePosition = ConvertToJobType(job.JobMode, advanced);
    panel->sourceDrive = job.SourceDrive;
    const std::string* field = FileFieldOf(job);
    // A mode without a file field clears the text, so the previous job's path does not linger.
    panel->fileText = field ? *field : std::string();
    if (job.JobMode == kJobDvdVideoBurn) {
        panel->volumeLabel = job.VolumeLabel;
        panel->publisher = job.Publisher;
        panel->application = job.Application;
    }
    panel->labelFile = job.LabelFile;
    // A stored 0 shows as 1 and 100000 as 99999; the job itself is not altered.
    panel->quantity = ClampQuantity(job.Quantity);
    panel->untilEmpty = job.UntilEmpty != 0;
    panel->ripFormat = job.RipFormat;
    panel->executeOncePer = job.ExecuteOncePer;
    panel->media = job.Media;
}

}  // namespace brisquel::jobmanager
