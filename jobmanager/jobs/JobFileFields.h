#pragma once

#include "jobmanager/jobs/JobFileFormat.h"
#include "jobmanager/jobs/JobRecord.h"

#include <string_view>

namespace brisquel::jobmanager {

// Calls `number(name, field)` or `text(name, field)` for each stored field of a job in file
// order; `job` may be const. The one list that the writer, the reader and the dump tool
// share, so they cannot drift apart.
template <typename Job, typename Number, typename Text>
void VisitStoredFields(Job& job, JobFileVersion version, Number number, Text text) {
    number("AmplifyWeakSectors", job.AmplifyWeakSectors);
    number("SourceDrive", job.SourceDrive);
    text("BurnFile", job.BurnFile);
    text("AudioProject", job.AudioProject);
    text("MixedProject", job.MixedProject);
    number("FinalizeDisc", job.FinalizeDisc);
    number("VerifyAfterBurn", job.VerifyAfterBurn);
    number("VerifyOnly", job.VerifyOnly);
    number("CheckDiscCapacity", job.CheckDiscCapacity);
    number("CdromXa", job.CdromXa);
    number("Joliet", job.Joliet);
    number("Iso9660Level2", job.Iso9660Level2);
    number("Media", job.Media);
    number("JobMode", job.JobMode);
    text("LabelFile", job.LabelFile);
    number("Quantity", job.Quantity);
    number("UntilEmpty", job.UntilEmpty);
    number("RawSubManualLeadin", job.RawSubManualLeadin);
    number("RipFormat", job.RipFormat);
    number("SubChannelRepair", job.SubChannelRepair);
    number("TestWrite", job.TestWrite);
    number("ExecuteOncePer", job.ExecuteOncePer);
    number("FailedBurn", job.FailedBurn);
    text("FailedBurnPRN", job.FailedBurnPRN);
    number("FailedOther", job.FailedOther);
    text("FailedOtherPRN", job.FailedOtherPRN);
    if (version == JobFileVersion::k11) {
        text("VideoTsFolder", job.VideoTsFolder);
        text("VolumeLabel", job.VolumeLabel);
        text("Publisher", job.Publisher);
        text("Application", job.Application);
    }
}

}  // namespace brisquel::jobmanager
